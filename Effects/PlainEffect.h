// The shape shared by the engine's unregistered effect classes (Hue Accent,
// Contrast, Noise remover old, the median filters and UndistortRadial):
// complete CPU effects that the library object does not offer. CreateEffect
// never makes them; a build that wants one adds it there. Tests reach them
// directly.
//
// They are plainer than the registered effects: one IVideoEffect (slots
// QueryInterface, AddRef, Release, the two destructors, GetName, GetCaps,
// EnumParam, Render, EnumPreset, EnumPresetData) followed by the 32-bit
// reference count, which starts at 1. QueryInterface answers only
// IID_IUnknown and IID_VideoEffect. No tool tips, no GPU path, no usage
// statistics.
//
// A class derives from CPlainEffect and implements GetName, GetCaps,
// EnumParam (FillParamSetup over a PlainParam table) and Render. EnumPreset
// answers null and EnumPresetData false for every index unless the class
// overrides them. A render usually goes:
//
//     if (!host || !src || !dst || !src->data || !dst->data)
//         return false;
//     EffectCommon::SourceFallback fallback(src, dst);  // any failure: dst = src
//     MemoryAllocator allocator(host);
//     const float v = ReadFloat(host, 0, kDefault);
//     CFrame srcFrame, dstFrame; srcFrame.Init(src); dstFrame.Init(dst);
//     SourceAlphaPlane alpha;
//     if (!alpha.Save(&srcFrame, w, h, &allocator)) return true;
//     ... process into dstFrame, return true on a failed step ...
//     if (alpha.Restore(&dstFrame)) fallback.Dismiss();
//     return true;
#pragma once

#include "Common/Frame.h"
#include "Common/FramePool.h"
#include "Effects/EffectBase.h"
#include "Effects/EffectInterfaces.h"

#include <array>
#include <atomic>
#include <cstdint>

// ---------------------------------------------------------------------------
// Parameter tables. These classes set only the name, the type, the default and
// the display range or the items of a parameter (and the control width where
// one is given); the flag and the control position stay as the caller
// initialised them.

struct PlainParam {
    char const* szName;
    ParamType type;
    EffectValue defaultValue;
    float fMin;  // float parameters: display range
    float fMax;
    int32_t nItems;  // choice parameters
    char const* const* szItems;
    int32_t nWidth;  // control width; 0 leaves the field alone
};

constexpr PlainParam PlainFloat(char const* name, float def, float lo, float hi)
{
    return PlainParam{name, ParamTypeFloat, EffectValue::Float(def), lo, hi, 0, nullptr, 0};
}
constexpr PlainParam PlainChoice(char const* name, int32_t def, int32_t nItems, char const* const* items,
                                 int32_t width = 0)
{
    return PlainParam{name, ParamTypeChoice, EffectValue::Choice(def), 0, 0, nItems, items, width};
}
constexpr PlainParam PlainPoint(char const* name, float x, float y)
{
    return PlainParam{name, ParamTypePoint, EffectValue::Point(x, y), 0, 0, 0, nullptr, 0};
}

// Entry `index` of a table of `count` parameters into the setup; false for an
// index past the table or a null setup.
bool FillParamSetup(PlainParam const* table, unsigned count, unsigned index, EffectParamSetup* setup);

template <unsigned N>
bool FillParamSetup(PlainParam const (&table)[N], unsigned index, EffectParamSetup* setup)
{
    return FillParamSetup(table, N, index, setup);
}

// ---------------------------------------------------------------------------
// The object

class CPlainEffect : public IVideoEffect {
public:
    CPlainEffect(CPlainEffect const&) = delete;
    CPlainEffect& operator=(CPlainEffect const&) = delete;

    HRESULT QueryInterface(_GUID const& id, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    char const* EnumPreset(unsigned index) override;
    bool EnumPresetData(unsigned preset, unsigned param, EffectParam* out) override;

    // The current count, for tests.
    int32_t RefCount() const { return m_nRefCount.load(); }

protected:
    // A user of the engine's frame pool for its whole life, like the
    // library's effects.
    CPlainEffect() { FramePool::EngineUserArrives(); }
    ~CPlainEffect() override { FramePool::EngineUserLeaves(); }

    // Parameter reads through IVideoHost::GetParam. A float comes with type 2;
    // one that is not a number becomes `fallback`, and every float is held
    // to 0..1, since the arithmetic turns them into table indices.
    static float ReadFloat(IVideoHost* host, unsigned index, float fallback);
    // Every parameter of a table of floats, by index, each with its default
    // as the fallback.
    template <unsigned N>
    static std::array<float, N> ReadFloats(IVideoHost* host, PlainParam const (&table)[N])
    {
        std::array<float, N> values{};
        for (unsigned i = 0; i < N; ++i)
            values[i] = ReadFloat(host, i, table[i].defaultValue.f[0]);
        return values;
    }
    // A choice index (type 1), unchecked: the caller checks it against its items.
    static int32_t ReadChoice(IVideoHost* host, unsigned index);
    // A point (type 0), x then y, each held to 0..1 (not a number: 0.5).
    static void ReadPoint(IVideoHost* host, unsigned index, float* x, float* y);

private:
    std::atomic<int32_t> m_nRefCount{1};
};

// ---------------------------------------------------------------------------
// The common frame of a render

// A source's alpha set aside in a plane and put into the destination at the
// end: the renders convert whole working frames whose alpha is not the
// source's.
class SourceAlphaPlane {
public:
    // The source's alpha channel (0 for the alpha-first formats 1 and 4, 3
    // otherwise) over its top-left width x height into a plane of that size:
    // format 6 (one byte) for an 8-bit source, format 7 (a float) for a float
    // one. False for a source that is not a four-channel frame, a size past it,
    // or when the plane cannot be allocated.
    bool Save(CFrame* src, int width, int height, MemoryAllocator* allocator);
    // The plane into the destination's alpha channel (by the destination's own
    // layout) over their common size; the plane and the destination must both
    // be 8-bit or both float.
    bool Restore(CFrame* dst);

    CFrame& Plane() { return m_plane; }

private:
    CFrame m_plane;
    bool m_saved = false;
};
