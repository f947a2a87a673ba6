/*
 * Supplies picture memory and describes it as frames that either own their pixels or merely view
 * someone else's. An owning Init draws its buffer through MemoryAllocator, which prefers the
 * host's allocator, then the engine's pool, then the image primitives; Clear returns it by the
 * same order of choice. Since that choice is made again at free time, an allocator must outlive
 * its owning frames and keep its host meanwhile. Views free nothing, so the pixels they point to
 * must outlive them.
 */
#include "Common/Frame.h"

#include "Common/FramePool.h"
#include "Effects/EffectInterfaces.h"
#include "Platform/ipp/ippi_alloc.h"

#include <cstddef>
#include <new>

// ---------------------------------------------------------------------------
// MemoryAllocator

MemoryAllocator::MemoryAllocator(IVideoHost* host) { setVideoHost(host); }

MemoryAllocator::~MemoryAllocator() { setVideoHost(nullptr); }

// Drops the reference held on the old host allocator before asking the new host for one. The
// reference that QueryInterface hands over is kept until the next call or the destructor, which
// passes null for this purpose.
void MemoryAllocator::setVideoHost(IVideoHost* host)
{
    if (m_pHostAllocator) {
        m_pHostAllocator->Release();
        m_pHostAllocator = nullptr;
    }
    if (host) {
        void* out = nullptr;
        if (host->QueryInterface(IID_MemoryAllocator, &out) == S_OK)
            m_pHostAllocator = static_cast<IMemoryAllocator*>(out);
    }
}

bool MemoryAllocator::AllocatePicture(unsigned char** out, int width, int height, int bytesPerPixel, int* stride)
{
    if (!out || !stride || width < 1 || height < 1 || bytesPerPixel < 1)
        return false;
    *out = nullptr;
    // With a host allocator present there is no fallback when it fails: Clear would hand a pool
    // buffer to the host. Success is judged by the pointer, not the returned code.
    if (m_pHostAllocator) {
        m_pHostAllocator->AllocatePicture(out, width, height, bytesPerPixel, stride);
        return *out != nullptr;
    }
    if (FramePool* pool = FramePool::Engine()) {
        *out = pool->Take(width, height, bytesPerPixel, stride);
        return *out != nullptr;
    }
    switch (bytesPerPixel) {
    case 1: *out = ippiMalloc_8u_C1(width, height, stride); break;
    case 2: *out = ippiMalloc_8u_C2(width, height, stride); break;
    case 3: *out = ippiMalloc_8u_C3(width, height, stride); break;
    case 4: *out = ippiMalloc_8u_C4(width, height, stride); break;
    case 16: *out = reinterpret_cast<unsigned char*>(ippiMalloc_32f_C4(width, height, stride)); break;
    default: break;
    }
    return *out != nullptr;
}

// ---------------------------------------------------------------------------
// MemoryAllocatorHelper

bool MemoryAllocatorHelper::Allocate(void** out, unsigned long size)
{
    if (!out || size == 0)
        return false;
    *out = nullptr;
    if (m_pAllocator && m_pAllocator->GetHostAllocator())
        m_pAllocator->GetHostAllocator()->AllocateBlock(out, size, 0);
    else
        *out = new (std::nothrow) unsigned char[size];
    return *out != nullptr;
}

void MemoryAllocatorHelper::Free(void* p)
{
    if (!p)
        return;
    // Repeats the test made in Allocate, so m_pAllocator and its host must be the same as when the
    // block was obtained.
    if (m_pAllocator && m_pAllocator->GetHostAllocator())
        m_pAllocator->GetHostAllocator()->FreeBlock(p);
    else
        delete[] static_cast<unsigned char*>(p);
}

// ---------------------------------------------------------------------------
// CFrame

CFrame::CFrame(CFrame const& other)
    : m_pBuffer(other.m_pBuffer),
      m_nWidth(other.m_nWidth),
      m_nHeight(other.m_nHeight),
      m_nByteSpan(other.m_nByteSpan),
      m_nPixelSpan(other.m_nPixelSpan),
      m_nDepth(other.m_nDepth),
      m_bLocalAlloc(false),
      m_bFlipped(other.m_bFlipped),
      m_pfPixelFormat(other.m_pfPixelFormat),
      m_pMemoryAllocator(nullptr)
{
}

// Turns this frame into a view of the other's pixels. Clear has already reset the ownership flag
// and the allocator, which is why neither is copied. The other frame must not view pixels that
// this one owns, as they are freed first.
CFrame& CFrame::operator=(CFrame const& other)
{
    if (this == &other)
        return *this;  // an owner assigned to itself would free its own pixels
    Clear();
    m_pBuffer = other.m_pBuffer;
    m_nWidth = other.m_nWidth;
    m_nHeight = other.m_nHeight;
    m_nByteSpan = other.m_nByteSpan;
    m_nPixelSpan = other.m_nPixelSpan;
    m_nDepth = other.m_nDepth;
    m_bFlipped = other.m_bFlipped;
    m_pfPixelFormat = other.m_pfPixelFormat;
    return *this;
}

CFrame::~CFrame() { Clear(); }

void CFrame::Clear()
{
    if (m_bLocalAlloc && m_pBuffer) {
        IMemoryAllocator* host = m_pMemoryAllocator ? m_pMemoryAllocator->GetHostAllocator() : nullptr;
        if (host) {
            host->FreePicture(m_pBuffer);
        } else {
            FramePool* pool = FramePool::Engine();
            // Give refuses a buffer the pool does not track, such as one allocated after the pool
            // closed; that one goes back to the image primitives here.
            if (!pool || !pool->Give(m_pBuffer))
                ippiFree(m_pBuffer);
        }
    }
    m_pBuffer = nullptr;
    m_nWidth = m_nHeight = m_nByteSpan = m_nPixelSpan = m_nDepth = 0;
    m_bLocalAlloc = false;
    m_bFlipped = false;
    m_pfPixelFormat = PixelFormatBGRA8;
    m_pMemoryAllocator = nullptr;
}

bool CFrame::Init(unsigned char* data, int width, int height, int stride, int depth, PixelFormat format, bool flipped)
{
    Clear();
    m_nWidth = width;
    m_nHeight = height;
    m_nDepth = depth;
    m_pfPixelFormat = format;
    m_nByteSpan = stride < 0 ? -stride : stride;
    m_nPixelSpan = depth != 0 ? m_nByteSpan / depth : 0;
    // With 3 rows, a stride of -100 and data at offset 200, the buffer starts at 200 - 100 * 2 = 0
    // and the span is 100.
    if (stride < 0) {
        // Row 0 is the highest-addressed row: keep the lowest one and turn the
        // row-order flag over.
        m_pBuffer = data ? data + static_cast<std::ptrdiff_t>(stride) * (height - 1) : nullptr;
        m_bFlipped = !flipped;
    } else {
        m_pBuffer = data;
        m_bFlipped = flipped;
    }
    return true;
}

bool CFrame::Init(tagBITMAPINFOHEADER* header, unsigned char* bits)
{
    if (!header) {
        Clear();
        return false;
    }
    const int depth = header->biBitCount / 8;
    const int width = header->biWidth;
    const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    // A negative biHeight only sets the flag: -1080 becomes 1080 rows, flipped.
    return Init(bits, width, height, width * depth, depth, PixelFormatBGRA8, header->biHeight < 0);
}

bool CFrame::Init(FrameParams const& p)
{
    return Init(p.data, p.width, p.height, p.stride, p.depth, p.format, p.flipped);
}

bool CFrame::Init(FrameParams const* p)
{
    if (!p) {
        Clear();
        return false;
    }
    return Init(*p);
}

bool CFrame::Init(CFrame* source, int x, int y, int width, int height, bool flipped)
{
    // Clearing first would wipe the fields the rectangle is cut from, so this refusal leaves the
    // frame as it was; the later ones leave it empty.
    if (source == this)
        return false;
    Clear();
    // The sums are widened so that a large x plus width cannot overflow int and pass the check.
    if (!source || !source->m_pBuffer || x < 0 || y < 0 || width < 0 || height < 0
        || static_cast<long long>(x) + width > source->m_nWidth
        || static_cast<long long>(y) + height > source->m_nHeight)
        return false;
    // Rows count from the lowest address, whatever the source's flag says. At x = 10, y = 2, with
    // a span of 400 and depth 4, the offset is 800 + 40 = 840. The source's span is kept so that
    // stepping a row skips the pixels outside the rectangle.
    m_pBuffer = source->m_pBuffer + static_cast<std::ptrdiff_t>(y) * source->m_nByteSpan
                + static_cast<std::ptrdiff_t>(x) * source->m_nDepth;
    m_nWidth = width;
    m_nHeight = height;
    m_nByteSpan = source->m_nByteSpan;
    m_nDepth = source->m_nDepth;
    m_nPixelSpan = m_nDepth != 0 ? m_nByteSpan / m_nDepth : 0;
    m_pfPixelFormat = source->m_pfPixelFormat;
    m_bFlipped = flipped;
    return true;
}

bool CFrame::Init(int width, int height, int depth, MemoryAllocator* allocator, PixelFormat format, bool flipped)
{
    Clear();
    // Set before anything is allocated; Clear also tests the pointer, so a failed Init frees
    // nothing.
    m_bLocalAlloc = true;
    m_nWidth = width;
    m_nHeight = height;
    m_nDepth = depth;
    m_pMemoryAllocator = allocator;
    m_pfPixelFormat = depth == 1 ? PixelFormatGray8 : format;
    m_bFlipped = flipped;
    if (width < 1 || height < 1 || depth < 1)
        return false;

    bool ok;
    if (allocator) {
        ok = allocator->AllocatePicture(&m_pBuffer, width, height, depth, &m_nByteSpan);
    } else {
        // This allocator may die at once: it has no host, and m_pMemoryAllocator stays null, so
        // Clear takes the hostless path too.
        MemoryAllocator temporary(nullptr);
        ok = temporary.AllocatePicture(&m_pBuffer, width, height, depth, &m_nByteSpan);
    }
    if (!ok) {
        m_pBuffer = nullptr;
        m_nByteSpan = 0;
    }
    // Rounded down: a span of 64 bytes at depth 3 gives 21 pixels, so such rows must be stepped by
    // m_nByteSpan. After a failure the span is 0, and so is this.
    m_nPixelSpan = m_nByteSpan / depth;
    return ok;
}

FrameParams CFrame::GetFrameParams() const
{
    FrameParams p{};
    p.data = m_pBuffer;
    p.width = m_nWidth;
    p.height = m_nHeight;
    // A view made from a negative stride comes out in its normalised form, with a positive stride,
    // the lowest row and the turned flag; Init accepts that as the same picture.
    p.stride = m_nByteSpan;
    p.depth = m_nDepth;
    p.hostValue1 = 0;
    p.hostValue2 = 0;
    p.format = m_pfPixelFormat;
    p.flipped = m_bFlipped;
    return p;
}

// Returns the position of alpha within a pixel, not a count: 3 for B, G, R, A and 0 for A, R, G,
// B. Gray formats also get 0, so the result cannot tell whether alpha exists.
int CFrame::GetNumAlphaChannel() const
{
    switch (m_pfPixelFormat) {
    case PixelFormatBGRA8:
    case PixelFormatBGRA32F:
    case PixelFormatGPUAlphaLast:
        return 3;
    default:
        return 0;
    }
}
