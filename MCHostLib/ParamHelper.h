// Conversions between the engine's normalised parameter values and the
// host's parameter values, wide texts for the host's definitions, and the
// trace hook (silent in this build).
#pragma once

#include "Platform/avx2/ACFTypes.h"

#include <cwchar>

class MCParamHelper {
public:
    // min + (max - min) * v: a normalised engine value in the display range.
    static float Scale(float v, float min, float max);
    // (v - min) / (max - min); min itself when the range is below 1e-5.
    static double Normalize(double v, double min, double max);
    // The packed colour's bytes as 0..255 doubles (red in bits 0-7).
    static _avx2RGB GetRgbNoNorm(unsigned colour);
    // The packed colour's bytes divided by 255.
    static _avx2RGB GetRgb(unsigned colour);
    // Each component clamped to 0..1, times 255, rounded: red in bits 0-7,
    // green 8-15, blue 16-23.
    static unsigned GetRgb(_avx2RGB const& rgb);
    // (x - 0.5, y - 0.5)
    static _avx2Point2D GetPos(float x, float y);
    // (2s * x - s, 2s * y - s)
    static _avx2Point2D GetPosScale(float x, float y, float s);
    // x = p.x + 0.5, y = p.y + 0.5
    static void GetPos(float& x, float& y, _avx2Point2D const& p);
    static bool GetFlag(_acfBool b) { return b == 1; }
    static int GetFlag(bool b) { return b ? 1 : 0; }
};

// An engine text widened for the host (malloc'd, null for an empty text).
class StringHelper {
public:
    explicit StringHelper(char const* text);
    ~StringHelper();
    StringHelper(StringHelper const&) = delete;
    StringHelper& operator=(StringHelper const&) = delete;

    operator wchar_t const*() const { return m_pBuffer; }
    StringHelper& Append(wchar_t const* more);

private:
    wchar_t* m_pBuffer = nullptr;
};

class Logger {
public:
    static void Print(char const*) {}
    static void PrintLogStart() {}
};
