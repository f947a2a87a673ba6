// Pictures as the editor holds them (8-bit BGRA, top row first, positive
// row bytes, optionally padded) and the image objects the plug-in reads.
#pragma once

#include "Platform/avx2/AVX2.h"
#include "Platform/host/HostObject.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace avxhost {

struct Picture {
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    std::vector<unsigned char> pixels;
    // What GetBufferSize reports; 0 reports the pixels' size.
    acfUInt32 reportedBufferSize = 0;
    double pixelAspect = 1.0;
    _avx2Field field = kAVXField_Both;
    _avx2FieldMode fieldMode = kAVXFieldMode_Progressive;
    acfSInt32 property1 = 0;
    acfSInt32 property2 = 0;

    // A black, transparent picture; each row padded by `padding` bytes.
    // Throws std::bad_alloc when its pixels cannot be had.
    static std::shared_ptr<Picture> Make(int width, int height, int padding = 0);
    unsigned char* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * rowBytes; }
    unsigned char const* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * rowBytes; }
    unsigned char* Pixel(int x, int y) { return Row(y) + 4 * x; }
    unsigned char const* Pixel(int x, int y) const { return Row(y) + 4 * x; }
    // The same pixels, same layout.
    std::shared_ptr<Picture> Clone() const { return std::make_shared<Picture>(*this); }
    // Whether the image region (padding excluded) equals the other's.
    bool SamePixels(Picture const& other) const;
};

// The picture of an input at a frame, field and field mode; null when the
// input has no such frame.
using FrameSource = std::function<std::shared_ptr<Picture>(int frame, _avx2Field field, _avx2FieldMode mode)>;

// One frame asked of an input (the render's own and the neighbours).
struct FrameRequest {
    unsigned input;
    int frame;
    _avx2Field field;
    _avx2FieldMode mode;
    bool answered;
};

class RequestLog {
public:
    void Add(FrameRequest request);
    std::vector<FrameRequest> Requests() const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::vector<FrameRequest> m_requests;
};

class Image final : public HostObject<IAVXImage> {
public:
    explicit Image(std::shared_ptr<Picture> picture) : HostObject("Image"), m_picture(std::move(picture)) {}

    ACFRESULT GetWidth(acfSInt32* width) override;
    ACFRESULT GetHeight(acfSInt32* height) override;
    ACFRESULT GetProperty1(acfSInt32* value) override;
    ACFRESULT GetProperty2(acfSInt32* value) override;
    ACFRESULT GetFieldMode(_avx2FieldMode* mode) override;
    ACFRESULT GetField(_avx2Field* field) override;
    ACFRESULT GetPixelAspectRatio(double* ratio) override;
    ACFRESULT GetRowBytes(acfUInt32 plane, acfSInt32* rowBytes) override;
    ACFRESULT GetPixelAddress(acfUInt32 plane, acfSInt32 x, acfSInt32 y, void** address) override;
    ACFRESULT GetBufferSize(acfUInt32* size) override;

protected:
    void* Answer(acfIID const& iid) override;

private:
    std::shared_ptr<Picture> m_picture;
};

class ImageInput final : public HostObject<IAVXImageInput> {
public:
    ImageInput(unsigned index, FrameSource source, std::shared_ptr<RequestLog> log)
        : HostObject("ImageInput"), m_index(index), m_source(std::move(source)), m_log(std::move(log))
    {
    }
    // A frame the source does not have fails with ACF_E_FAIL.
    ACFRESULT GetImage(acfSInt32 frame, _avx2Field field, _avx2FieldMode mode, IAVXImage** out) override;

protected:
    void* Answer(acfIID const& iid) override;

private:
    unsigned m_index;
    FrameSource m_source;
    std::shared_ptr<RequestLog> m_log;
};

class Output final : public HostObject<IAVXOutput> {
public:
    explicit Output(std::shared_ptr<Picture> picture) : HostObject("Output"), m_picture(std::move(picture)) {}
    ACFRESULT GetImage(acfUInt32 index, acfUID const& outputType, acfIID const& iid, void** out) override;

protected:
    void* Answer(acfIID const& iid) override;

private:
    std::shared_ptr<Picture> m_picture;
};

}  // namespace avxhost
