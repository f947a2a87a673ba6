// Tone Wash: tints the picture towards a chosen colour. Each colour channel
// is lifted or cut by a curve whose direction and size come from how far the
// colour's channel lies from the middle and from the Tint strength;
// saturation, a brightness gamma curve and an S-shaped film contrast curve
// complete it.
#pragma once

#include "Effects/EffectBase.h"

class CTint : public EffectBase<CTint> {
public:
    enum Param : unsigned { kColor = 0, kTint, kSaturation, kBrightness, kFilmGamma, kParamCount };

    static EffectDescription const& Description();

    bool ProcessCPU(EffectCPUArgs& args);
    bool ProcessGL(EffectGLArgs& args);

    // The steps of a CPU render, as the plain loops: each works over the
    // common size in memory order and copies alpha. s is the signed
    // saturation 2 Saturation - 1; the tint tables and amounts come from
    // CreateTintTable and the colour.
    static bool ProcessBGRA8Saturation(CFrame* src, CFrame* dst, float s);
    static bool ProcessARGB8Saturation(CFrame* src, CFrame* dst, float s);
    static bool ProcessBGRA32Saturation(CFrame* src, CFrame* dst, float s);
    static bool ProcessARGB32Saturation(CFrame* src, CFrame* dst, float s);
    static bool ProcessBGRA8Tint(CFrame* src, CFrame* dst, unsigned char (&red)[256], unsigned char (&green)[256],
                                 unsigned char (&blue)[256]);
    static bool ProcessARGB8Tint(CFrame* src, CFrame* dst, unsigned char (&red)[256], unsigned char (&green)[256],
                                 unsigned char (&blue)[256]);
    static bool ProcessBGRA32Tint(CFrame* src, CFrame* dst, float tR, float tG, float tB);
    static bool ProcessARGB32Tint(CFrame* src, CFrame* dst, float tR, float tG, float tB);
    // The gamma and film curve of Film Gamma k and Brightness b.
    static bool Contrast(CFrame* src, CFrame* dst, float k, float b);

    // The curves as tables and for one value.
    static void CreateTintTable(float t, unsigned char* table);
    static float TintValue(float t, float v);
    static void createGammaTable(float k, float b, unsigned char* table);
    static float GetGammaFloat(float v, float k, float b);
    static int Clamp_S32_to_U8(int v) { return v <= 0 ? 0 : v >= 255 ? 255 : v; }
    static float Clamp32f(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

private:
    static bool FusedSteps(EffectCPUArgs& a, unsigned char const* red, unsigned char const* green,
                           unsigned char const* blue);
};
