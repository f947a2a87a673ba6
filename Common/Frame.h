// Frames: the boundary record FrameParams, the CFrame view/owner, and the
// allocators that draw frame memory from the host or the image primitives.
#pragma once

#include "Common/IUnknown.h"
#include "Common/WinTypes.h"

#include <cstdint>

class IVideoHost;

enum PixelFormat : int32_t {
    PixelFormatBGRA8 = 0,       // 8-bit B, G, R, A
    PixelFormatARGB8 = 1,       // 8-bit A, R, G, B
    PixelFormatBGRA32F = 3,     // float B, G, R, A
    PixelFormatARGB32F = 4,     // float A, R, G, B
    PixelFormatGray8 = 6,       // one 8-bit channel
    PixelFormatGray32F = 7,     // one float channel
    PixelFormatGPUAlphaLast = 8,
    PixelFormatGPUAlphaFirst = 9,
};

// The frame record that crosses the engine boundary. A negative stride means
// row 0 is the highest-addressed row.
struct FrameParams {
    unsigned char* data;
    int width;
    int height;
    int stride;
    int depth;
    int hostValue1;  // owned by the host; never interpreted here
    int hostValue2;
    PixelFormat format;
    bool flipped;
};

inline constexpr _GUID IID_MemoryAllocator = {0x9F635B81, 0x506A, 0x4DEE, {0x9D, 0xC7, 0x9E, 0x0B, 0xAB, 0xA2, 0xD5, 0xA2}};

// The host's allocator, asked from IVideoHost with IID_MemoryAllocator.
class IMemoryAllocator : public IUnknown {
public:
    virtual HRESULT AllocateBlock(void** out, unsigned long size, int flags) = 0;
    virtual void FreeBlock(void* block) = 0;
    virtual HRESULT AllocatePicture(unsigned char** out, int width, int height, int bytesPerPixel, int* stride) = 0;
    virtual void FreePicture(void* picture) = 0;
};

class MemoryAllocator {
public:
    explicit MemoryAllocator(IVideoHost* host);
    virtual ~MemoryAllocator();
    MemoryAllocator(MemoryAllocator const&) = delete;
    MemoryAllocator& operator=(MemoryAllocator const&) = delete;

    void setVideoHost(IVideoHost* host);
    bool AllocatePicture(unsigned char** out, int width, int height, int bytesPerPixel, int* stride);

    IMemoryAllocator* GetHostAllocator() const { return m_pHostAllocator; }

private:
    IMemoryAllocator* m_pHostAllocator = nullptr;
};

// Untyped scratch blocks from the host allocator, else new[].
class MemoryAllocatorHelper {
public:
    bool Allocate(void** out, unsigned long size);
    void Free(void* p);

    MemoryAllocator* m_pAllocator = nullptr;
};

class CFrame {
public:
    CFrame() = default;
    CFrame(CFrame const& other);  // a view of the same pixels
    CFrame& operator=(CFrame const& other);
    ~CFrame();

    void Clear();

    // A view over a caller buffer. Always true; nothing is validated.
    bool Init(unsigned char* data, int width, int height, int stride, int depth, PixelFormat format, bool flipped);
    bool Init(tagBITMAPINFOHEADER* header, unsigned char* bits);
    bool Init(FrameParams const& params);
    bool Init(FrameParams const* params);
    // A view of a rectangle of another frame; false when the rectangle is not
    // inside the source or the source has no buffer.
    bool Init(CFrame* source, int x, int y, int width, int height, bool flipped);
    // An owning frame; its buffer comes from the allocator (when the
    // allocator is null or has no host allocator, from the engine's pool of
    // warm buffers over the image primitives' allocation).
    bool Init(int width, int height, int depth, MemoryAllocator* allocator, PixelFormat format, bool flipped);

    FrameParams GetFrameParams() const;
    int GetNumAlphaChannel() const;

    unsigned char* m_pBuffer = nullptr;  // the lowest-addressed row
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nByteSpan = 0;
    int m_nPixelSpan = 0;
    int m_nDepth = 0;
    bool m_bLocalAlloc = false;
    bool m_bFlipped = false;
    PixelFormat m_pfPixelFormat = PixelFormatBGRA8;
    MemoryAllocator* m_pMemoryAllocator = nullptr;
};
