// Color Mender: scales the colour channels so that a picked sample becomes
// grey, by a chosen strength, then adjusts saturation, brightness (a gain and
// a gamma curve) and an S-shaped film contrast curve.
#pragma once

#include "Effects/EffectBase.h"

class CColorbalance : public EffectBase<CColorbalance> {
public:
    enum Param : unsigned { kSample = 0, kCorrection, kSaturation, kBrightness, kFilmGamma, kParamCount };

    CColorbalance();

    static EffectDescription const& Description();

    bool ProcessCPU(EffectCPUArgs& args);
    bool ProcessGL(EffectGLArgs& args);

    // The 8-bit workers (formats 0 and 1) and the float worker (3 and 4).
    // brightness is the scaled value b, saturation the signed s.
    template <class Pixel>
    bool Process8u(CFrame* src, CFrame* dst, unsigned colour, float filmGamma, float correction, float brightness,
                   float saturation);
    bool ProcessFloatChannels(CFrame* src, CFrame* dst, unsigned colour, float filmGamma, float correction,
                              float brightness, float saturation);

    // Table and float forms of the curves the workers compute inline.
    void SetContrast(float filmGamma);
    static void createGammaTable(float filmGamma, float brightness, unsigned char* table);
    static float GetContrast(float filmGamma, float v);
    static float GetGammaFloat(float v, float filmGamma, float brightness);

    unsigned char const* ContrastTable() const { return m_Contrast; }

private:
    unsigned char m_Contrast[256];
    float m_fFilmGamma;  // the value m_Contrast was built for; 0 is the identity
};
