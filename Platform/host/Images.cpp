/*
 * Holds the editor's pictures and lends them to the plug-in through reference-counted interface
 * objects. An ImageInput asks its FrameSource for a picture on each request, notes the request in
 * the RequestLog and wraps the result in a new Image; an Output wraps the one picture it was
 * given. An Image shares the Picture and copies nothing, so whatever is written through
 * GetPixelAddress on an output's image lands in the picture the editor holds.
 */
#include "Platform/host/Images.h"

#include "Platform/host/Faults.h"

#include <cstring>

namespace avxhost {

// A size that cannot be used gives an empty picture with all sizes 0, not null. A width of 3 with
// a padding of 4 makes rows of 16 bytes, so two rows take 32. The row's bytes have to fit in an
// int.
std::shared_ptr<Picture> Picture::Make(int width, int height, int padding)
{
    auto picture = std::make_shared<Picture>();
    if (width <= 0 || height <= 0 || padding < 0)
        return picture;
    picture->width = width;
    picture->height = height;
    picture->rowBytes = width * 4 + padding;
    picture->pixels.assign(static_cast<std::size_t>(picture->rowBytes) * static_cast<std::size_t>(height), 0);
    return picture;
}

// Compared row by row because the two pictures may be padded differently; rowBytes need not match.
bool Picture::SamePixels(Picture const& other) const
{
    if (width != other.width || height != other.height)
        return false;
    for (int y = 0; y < height; ++y)
        if (std::memcmp(Row(y), other.Row(y), static_cast<std::size_t>(width) * 4) != 0)
            return false;
    return true;
}

void RequestLog::Add(FrameRequest request)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.push_back(request);
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on adding.
std::vector<FrameRequest> RequestLog::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

void RequestLog::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.clear();
}

// ---------------------------------------------------------------------------

ACFRESULT Image::GetWidth(acfSInt32* width)
{
    return Give("IAVXImage::GetWidth", width, m_picture->width);
}

ACFRESULT Image::GetHeight(acfSInt32* height)
{
    return Give("IAVXImage::GetHeight", height, m_picture->height);
}

ACFRESULT Image::GetProperty1(acfSInt32* value)
{
    return Give("IAVXImage::GetProperty1", value, m_picture->property1);
}

ACFRESULT Image::GetProperty2(acfSInt32* value)
{
    return Give("IAVXImage::GetProperty2", value, m_picture->property2);
}

ACFRESULT Image::GetFieldMode(_avx2FieldMode* mode)
{
    return Give("IAVXImage::GetFieldMode", mode, m_picture->fieldMode);
}

ACFRESULT Image::GetField(_avx2Field* field)
{
    return Give("IAVXImage::GetField", field, m_picture->field);
}

ACFRESULT Image::GetPixelAspectRatio(double* ratio)
{
    return Give("IAVXImage::GetPixelAspectRatio", ratio, m_picture->pixelAspect);
}

ACFRESULT Image::GetRowBytes(acfUInt32 plane, acfSInt32* rowBytes)
{
    AVXHOST_FAULT("IAVXImage::GetRowBytes");
    if (!rowBytes)
        return ACF_E_POINTER;
    // The four channels are interleaved in one plane, so 0 is the only index there is.
    if (plane != 0)
        return ACF_E_INVALIDARG;
    *rowBytes = m_picture->rowBytes;
    return ACF_OK;
}

ACFRESULT Image::GetPixelAddress(acfUInt32 plane, acfSInt32 x, acfSInt32 y, void** address)
{
    AVXHOST_FAULT("IAVXImage::GetPixelAddress");
    if (!address)
        return ACF_E_POINTER;
    // With a width of 4, x may be 0 to 3. The corner 0, 0 passes even for a picture without
    // pixels, which then answers a null address and ACF_OK.
    if (plane != 0 || x < 0 || y < 0 || (x >= m_picture->width && x > 0) || (y >= m_picture->height && y > 0))
        return ACF_E_INVALIDARG;
    *address = m_picture->pixels.empty() ? nullptr : m_picture->Pixel(x, y);
    return ACF_OK;
}

ACFRESULT Image::GetBufferSize(acfUInt32* size)
{
    // The size counted from the pixels includes the row padding; a reportedBufferSize other than 0
    // replaces it.
    return Give("IAVXImage::GetBufferSize", size,
                m_picture->reportedBufferSize ? m_picture->reportedBufferSize : m_picture->pixels.size());
}

// The cast to the interface comes before the conversion to void*, so the caller gets the address
// of that base and can use it as such.
void* Image::Answer(acfIID const& iid) { return iid == IID_IAVXImage ? static_cast<IAVXImage*>(this) : nullptr; }

// ---------------------------------------------------------------------------

ACFRESULT ImageInput::GetImage(acfSInt32 frame, _avx2Field field, _avx2FieldMode mode, IAVXImage** out)
{
    AVXHOST_FAULT_OBJECT("IAVXImageInput::GetImage", out);
    if (!out)
        return ACF_E_POINTER;
    *out = nullptr;
    // An input without a source behaves like one whose frame is missing.
    std::shared_ptr<Picture> picture = m_source ? m_source(frame, field, mode) : nullptr;
    // Logged before the failure returns, so the log also shows the frames that were asked for and
    // not answered.
    if (m_log)
        m_log->Add({m_index, frame, field, mode, picture != nullptr});
    if (!picture)
        return ACF_E_FAIL;
    *out = new Image(std::move(picture));
    return ACF_OK;
}

void* ImageInput::Answer(acfIID const& iid)
{
    return iid == IID_IAVXImageInput ? static_cast<IAVXImageInput*>(this) : nullptr;
}

ACFRESULT Output::GetImage(acfUInt32 index, acfUID const& outputType, acfIID const& iid, void** out)
{
    AVXHOST_FAULT_OBJECT("IAVXOutput::GetImage", out);
    if (!out)
        return ACF_E_POINTER;
    *out = nullptr;
    if (index != 0 || outputType != AVXOutputTypeID_Image || !m_picture)
        return ACF_E_INVALIDARG;
    Image* image = new Image(m_picture);
    // The new object is released only after QueryInterface has taken the caller's reference. When
    // the interface is refused, that release leaves nobody holding the object.
    ACFRESULT const result = image->QueryInterface(iid, out);
    image->Release();
    return result;
}

void* Output::Answer(acfIID const& iid) { return iid == IID_IAVXOutput ? static_cast<IAVXOutput*>(this) : nullptr; }

}  // namespace avxhost
