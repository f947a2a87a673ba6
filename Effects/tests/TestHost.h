// A test host for effects: the GL test host that can also offer a host
// allocator, and an allocator for fault injection.
#pragma once

#include "Common/Frame.h"
#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"

#include <cstdlib>

namespace effecttest {

// A host allocator for fault injection: pictures from the heap, every
// allocation from the failFrom-th on refused (0: none), the live ones counted.
class TestAllocator : public IMemoryAllocator {
public:
    void FailFrom(int n) { m_failFrom = n; }
    int Allocations() const { return m_allocations; }
    int Live() const { return m_live; }

    HRESULT QueryInterface(_GUID const&, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT AllocateBlock(void** out, unsigned long size, int) override
    {
        *out = Refused() ? nullptr : std::malloc(size);
        m_live += *out ? 1 : 0;
        return *out ? S_OK : E_FAIL;
    }
    void FreeBlock(void* block) override
    {
        m_live -= block ? 1 : 0;
        std::free(block);
    }
    HRESULT AllocatePicture(unsigned char** out, int width, int height, int bytesPerPixel, int* stride) override
    {
        *stride = (width * bytesPerPixel + 63) / 64 * 64;
        *out = Refused() ? nullptr
                         : static_cast<unsigned char*>(std::aligned_alloc(64, static_cast<std::size_t>(*stride) * height));
        m_live += *out ? 1 : 0;
        return *out ? S_OK : E_FAIL;
    }
    void FreePicture(void* picture) override { FreeBlock(picture); }

private:
    bool Refused() { return ++m_allocations >= m_failFrom && m_failFrom > 0; }

    int m_failFrom = 0;
    int m_allocations = 0;
    int m_live = 0;
};

// The test host, offering a host allocator when given one.
class TestHost : public gltest::GLTestHost {
public:
    void SetAllocator(IMemoryAllocator* allocator) { m_allocator = allocator; }
    HRESULT QueryInterface(_GUID const& id, void** out) override
    {
        if (out && m_allocator && IsEqualGUID(id, IID_MemoryAllocator)) {
            *out = m_allocator;
            return S_OK;
        }
        return GLTestHost::QueryInterface(id, out);
    }

private:
    IMemoryAllocator* m_allocator = nullptr;
};

}  // namespace effecttest
