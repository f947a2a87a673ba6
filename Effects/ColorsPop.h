// Hue Accent: strengthens lightness contrast and colour saturation through
// S-curves in Lab space, one for L (Light) and one for a and b (Color). Not
// offered by the library (see PlainEffect.h).
#pragma once

#include "Effects/PlainEffect.h"
#include "Effects/ToneCurve.h"

class CColorsPop : public CPlainEffect {
public:
    enum Param : unsigned { kLight = 0, kColor, kParamCount };

    CColorsPop() = default;

    char const* GetName() override { return "Hue Accent"; }
    uint32_t GetCaps() override { return 0x1C1; }
    bool EnumParam(unsigned index, EffectParamSetup* setup) override;
    // False (nothing done) for a null host, frame or buffer and for float
    // ARGB sources; otherwise true, with the source copied into the
    // destination when a step fails.
    bool Render(IVideoHost* host, FrameParams* src, FrameParams* src2, FrameParams* dst, RenderInfo* info) override;

    // One 256-entry table with the curve for strength x.
    static void CreateTables(float x, unsigned char* table);

    // How many tables the renders have built, for tests of the caching.
    int TableBuilds() const { return m_nTableBuilds; }

protected:
    ~CColorsPop() override = default;

private:
    bool Process(IVideoHost* host, CFrame* src, CFrame* dst, MemoryAllocator* allocator);
    void UpdateTables(float light, float color);

    unsigned char m_LightTable[kToneCurveSize] = {};
    unsigned char m_ColorTable[kToneCurveSize] = {};
    // The values the tables were built for; -1 until the first render.
    float m_fLight = -1.0f;
    float m_fColor = -1.0f;
    int m_nTableBuilds = 0;
};
