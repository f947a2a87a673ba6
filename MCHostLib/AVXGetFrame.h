// One input image fetched for an engine effect that asks for another frame
// of the clip, presented as FrameParams. An image whose two fields lie one
// above the other is interleaved once into a buffer of its own. The object
// is the frame handle the engine holds until it gives the frame back.
#pragma once

#include "Common/Frame.h"
#include "Platform/avx2/ACFPtr.h"
#include "Platform/avx2/AVX2.h"

#include <memory>

class CAVXGetFrame {
public:
    CAVXGetFrame(int frame, IAVXEffectContext* effectContext, IAVXRenderContext* renderContext,
                 _avx2FieldMode fieldMode, unsigned inputIndex);
    virtual ~CAVXGetFrame();
    CAVXGetFrame(CAVXGetFrame const&) = delete;
    CAVXGetFrame& operator=(CAVXGetFrame const&) = delete;

    bool IsFetched() const { return m_bFetched; }
    // Fetches the image of the frame (the clip's length asks for its last
    // frame); false on any host failure. Nothing is thrown.
    bool GetFrame(int frame);
    bool FillFrame(FrameParams* out);
    void FreeResources();

private:
    bool m_bFetched = false;
    ACFPtr<IAVXEffectContext> m_pEffectContext;
    ACFPtr<IAVXRenderContext> m_pRenderContext;
    ACFPtr<IAVXImageInput> m_pImageInput;
    ACFPtr<IAVXImage> m_pImage;
    _avx2FieldMode m_FieldMode;
    unsigned m_nInputIndex;
    std::unique_ptr<unsigned char[]> m_pFieldBuffer;
};
