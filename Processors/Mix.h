// Mixing by weights and alpha compositing.
#pragma once

#include "Common/Frame.h"
#include "Platform/ipp/ippdefs.h"
#include "Processors/VideoSample.h"

namespace Processors {

// dst = weight1 * src1 + weight2 * src2, every channel, over the common size.
class CMix {
public:
    bool Process(CFrame* src1, CFrame* src2, CFrame* dst, float weight1, float weight2);
    // Steps in pixels (elements).
    bool Process(VideoSample* src1, VideoSample* src2, VideoSample* dst, unsigned width, unsigned height, float weight1,
                 float weight2, int step1, int step2, int step3);
    bool Process(VideoSampleFloat* src1, VideoSampleFloat* src2, VideoSampleFloat* dst, unsigned width, unsigned height,
                 float weight1, float weight2, int step1, int step2, int step3);
    bool Process(unsigned char* src1, unsigned char* src2, unsigned char* dst, unsigned width, unsigned height, float weight1,
                 float weight2, int step1, int step2, int step3);
    bool Process(float* src1, float* src2, float* dst, unsigned width, unsigned height, float weight1, float weight2,
                 int step1, int step2, int step3);

    // One row of samples with the frame form's arithmetic, for a caller
    // that has the row at hand. `stream` writes it with streaming stores
    // (the same values), for rows of a frame too large for the caches.
    static void Row(const float* a, const float* b, float* d, int samples, float weight1, float weight2, bool stream);
    static void Row(const unsigned char* a, const unsigned char* b, unsigned char* d, int samples, float weight1,
                    float weight2);
};

// dst += src, or the weighted dst = src * weightSrc / 255 + dst * weightDst / 255.
// The weighted form scales the source frame in place too.
class CAdd {
public:
    bool Process(CFrame* src, CFrame* dst);
    bool Process(CFrame* src, CFrame* dst, int weightSrc, int weightDst);
    // Four-channel rows; steps in bytes.
    bool Process(unsigned char* src, unsigned char* dst, int weightSrc, int weightDst, int srcStep, int dstStep, IppiSize size);
    bool Process(float* src, float* dst, int weightSrc, int weightDst, int srcStep, int dstStep, IppiSize size);
    IppStatus MulCScale_32f_C4IR(const float* factors, float* data, int step, IppiSize size);
};

// src1 OVER src2 into dst. The result colour is premultiplied (it is not
// divided by the result alpha), as the 8-bit BGRA compositing primitive gives it.
class CAlphaBlend {
public:
    bool Process(CFrame* src1, CFrame* src2, CFrame* dst, bool premultiplied);
    bool Process(const FrameParams& src1, const FrameParams& src2, FrameParams& dst, bool premultiplied);
    // Steps in pixels.
    bool Process(VideoSample* src1, VideoSample* src2, VideoSample* dst, unsigned width, unsigned height, bool premultiplied,
                 int step1, int step2, int step3);
    bool Process(VideoSampleSwapped* src1, VideoSampleSwapped* src2, VideoSampleSwapped* dst, unsigned width, unsigned height,
                 bool premultiplied, int step1, int step2, int step3);
    bool Process(VideoSampleFloat* src1, VideoSampleFloat* src2, VideoSampleFloat* dst, unsigned width, unsigned height,
                 bool premultiplied, int step1, int step2, int step3);
    bool Process(VideoSampleSwappedFloat* src1, VideoSampleSwappedFloat* src2, VideoSampleSwappedFloat* dst, unsigned width,
                 unsigned height, bool premultiplied, int step1, int step2, int step3);
};

// Colour times alpha from src into dst; dst's alpha is not written.
class CAlphaPremul {
public:
    bool Process(CFrame& src, CFrame& dst);
    // Steps in bytes.
    bool Process(VideoSample* src, VideoSample* dst, unsigned width, unsigned height, int srcStep, int dstStep);
    bool Process(VideoSampleSwapped* src, VideoSampleSwapped* dst, unsigned width, unsigned height, int srcStep, int dstStep);
    bool Process(VideoSampleFloat* src, VideoSampleFloat* dst, unsigned width, unsigned height, int srcStep, int dstStep);
    bool Process(VideoSampleSwappedFloat* src, VideoSampleSwappedFloat* dst, unsigned width, unsigned height, int srcStep,
                 int dstStep);
};

// Alpha scaled by amount / 256 (8-bit) or amount / 255 (float), colours
// premultiplied by the new alpha.
class CAlphaFade {
public:
    bool Process(CFrame* src, CFrame* dst, int amount);
};

// The smaller value per element of two single-channel frames.
class CBlendMin {
public:
    bool Process(CFrame* src1, CFrame* src2, CFrame* dst);
};

// The cross-fade curve: on entry fade holds the window width and position the
// progress 0..1; on return fade is the position inside the centred window and
// position (also returned) the eased triangle 1 - (1 - t)^(3 tempo + 1).
class CTempoAndCrossFade {
public:
    float Process(float& position, float& fade, float tempo);
};

}  // namespace Processors
