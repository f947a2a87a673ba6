// A host that offers a counting allocator, so a test can check that every
// buffer goes back to the allocator that gave it.
#pragma once

#include "Effects/EffectInterfaces.h"

#include <gtest/gtest.h>

#include <set>

namespace frametest {

// Blocks and pictures are tracked in separate sets, so a buffer released twice, or through the
// call meant for the other kind, fails the test.
class CountingAllocator : public IMemoryAllocator {
public:
    HRESULT QueryInterface(_GUID const&, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Only counts: reaching zero deletes nothing, so the test owns the object and may keep it on
    // the stack.
    ULONG Release() override { return --refs; }
    HRESULT AllocateBlock(void** out, unsigned long size, int) override
    {
        *out = new unsigned char[size];
        blocks.insert(*out);
        return S_OK;
    }
    void FreeBlock(void* block) override
    {
        EXPECT_EQ(blocks.erase(block), 1u);
        delete[] static_cast<unsigned char*>(block);
    }
    // The eight extra bytes per row make this stride differ from a tightly packed one: 40 pixels
    // of 4 bytes give 168 instead of 160, which shows whether a frame took over the host's stride.
    HRESULT AllocatePicture(unsigned char** out, int width, int height, int bpp, int* stride) override
    {
        *stride = width * bpp + 8;
        *out = new unsigned char[static_cast<std::size_t>(*stride) * height];
        pictures.insert(*out);
        return S_OK;
    }
    void FreePicture(void* picture) override
    {
        EXPECT_EQ(pictures.erase(picture), 1u);
        delete[] static_cast<unsigned char*>(picture);
    }

    int refs = 0;
    std::set<void*> blocks;
    std::set<void*> pictures;
};

class TestHost : public IVideoHost {
public:
    explicit TestHost(IMemoryAllocator* allocator) : m_allocator(allocator) {}
    HRESULT QueryInterface(_GUID const& id, void** out) override
    {
        *out = nullptr;
        // With a null allocator the host answers E_NOINTERFACE, like one that offers none.
        if (m_allocator && IsEqualGUID(id, IID_MemoryAllocator)) {
            // The reference is counted before the pointer is handed out, so whoever asked owes a
            // Release.
            m_allocator->AddRef();
            *out = m_allocator;
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    void GetParam(unsigned, EffectParam*, ParamType) override {}
    void SetParam(unsigned, EffectParam*, bool) override {}
    void* GetFrame(RenderInfo*, FrameParams*) override { return nullptr; }
    void ReleaseFrame(void*, FrameParams*) override {}
    void OnCustomUIEvent(UICallbackParams*) override {}
    HostInfo GetHostInfo() override { return HostInfo{}; }

private:
    // Borrowed: the host neither counts a reference of its own nor frees it, so the allocator must
    // outlive the host.
    IMemoryAllocator* m_allocator;
};

}  // namespace frametest
