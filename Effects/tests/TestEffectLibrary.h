// A small effect library for tests of code that works through IEffectLibrary
// and IVideoEffect (preset files, the services' effect list): effects are
// described by tables of parameters; Render does nothing. It counts the live
// effects so tests can check that every created effect is released.
#pragma once

#include "Effects/EffectInterfaces.h"

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace testlib {

// Test code describes effects as tables of plain values, and a library object builds
// reference-counted stubs from them on request. CreateEffect looks up the index and gives the new
// effect its own copy of the description; the caller then reads parameters back through EnumParam
// and ends with Release. Construction and destruction adjust one shared counter, so a test can
// compare LiveEffects before and after the code it exercises. Names and choice items stay raw
// pointers throughout, so their strings must outlive every description and effect.
struct ParamDesc {
    const char* name;
    ParamType type;
    EffectParam value;  // the default
    std::vector<const char*> items;  // choice parameters
};

// Starts from a zeroed EffectParam, as the other helpers do, so nothing outside the chosen value
// and the type tag is left indeterminate.
inline EffectParam Float(float v)
{
    EffectParam p{};
    p.fValue = v;
    p.Type = ParamTypeFloat;
    return p;
}
inline EffectParam Point(float x, float y)
{
    EffectParam p{};
    p.fPoint[0] = x;
    p.fPoint[1] = y;
    p.Type = ParamTypePoint;
    return p;
}
inline EffectParam Color(uint32_t c)
{
    EffectParam p{};
    p.dwColor = c;
    p.Type = ParamTypeColor;
    return p;
}
inline EffectParam Choice(int32_t i)
{
    EffectParam p{};
    p.nChoice = i;
    p.Type = ParamTypeChoice;
    return p;
}
inline EffectParam Bool(bool b)
{
    EffectParam p{};
    p.bValue = b;
    p.Type = ParamTypeBool;
    return p;
}

struct EffectDesc {
    const char* name;
    std::vector<ParamDesc> params;
};

// Being an inline function with a static local, this yields one counter for the whole test
// program, even when several source files include the header. It is not reset between tests.
inline std::atomic<int>& LiveEffects()
{
    static std::atomic<int> count{0};
    return count;
}

// Must be created with new, since Release deletes the object; the private destructor keeps stack
// instances and outside deletes from compiling.
class TestEffect : public IVideoEffect {
public:
    explicit TestEffect(EffectDesc const& desc) : m_desc(desc) { ++LiveEffects(); }

    HRESULT QueryInterface(_GUID const& id, void** out) override
    {
        if (!out) return E_FAIL;
        *out = nullptr;
        if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, IID_VideoEffect)) {
            *out = static_cast<IVideoEffect*>(this);
            // The caller receives its own reference and owes one Release for it, besides the one
            // from creation.
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_ref); }
    ULONG Release() override
    {
        // The count is kept in a local because m_ref no longer exists once the object has deleted
        // itself.
        const int n = --m_ref;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    const char* GetName() override { return m_desc.name; }
    uint32_t GetCaps() override { return 0x3C1; }
    bool EnumParam(unsigned index, EffectParamSetup* setup) override
    {
        // An index equal to the parameter count is already refused, so a caller can count up from
        // 0 until false comes back.
        if (index >= m_desc.params.size() || !setup) return false;
        ParamDesc const& p = m_desc.params[index];
        setup->Param = p.value;
        // The table's type column overrides the tag inside the default value, so the two cannot
        // disagree in what the caller sees.
        setup->Param.Type = p.type;
        if (p.type == ParamTypeChoice) {
            setup->nItems = static_cast<int32_t>(p.items.size());
            // Copying stops at kMaxChoiceItems, while nItems reports the table's full length.
            for (std::size_t i = 0; i < p.items.size() && i < kMaxChoiceItems; ++i)
                std::strncpy(setup->szItems[i], p.items[i], kChoiceItemLength - 1);
        } else if (p.type == ParamTypeFloat) {
            setup->fMin = 0;
            setup->fMax = 100;
            setup->nFlag = 1;
        }
        // Shorter names are padded with zeros; one that fills all kParamNameLength - 1 characters
        // gets no terminator from this call.
        std::strncpy(setup->szName, p.name, kParamNameLength - 1);
        setup->bControlFlag = true;
        return true;
    }
    bool Render(IVideoHost*, FrameParams*, FrameParams*, FrameParams*, RenderInfo*) override { return false; }
    // Null for every index means the effect offers no presets.
    const char* EnumPreset(unsigned) override { return nullptr; }
    bool EnumPresetData(unsigned, unsigned, EffectParam*) override { return false; }

private:
    ~TestEffect() override { --LiveEffects(); }

    EffectDesc m_desc;
    // Starts at 1 for the creator: QueryInterface raises it to 2, and two Release calls then
    // destroy the effect.
    std::atomic<int> m_ref{1};
};

// A library whose effects sit at the given indices; other indices give null.
class TestLibrary : public IEffectLibrary {
public:
    TestLibrary(const char* name, std::map<unsigned, EffectDesc> effects) : m_name(name), m_effects(std::move(effects))
    {
    }

    HRESULT QueryInterface(_GUID const& id, void** out) override
    {
        if (!out) return E_FAIL;
        *out = nullptr;
        if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, IID_EffectLibrary)) {
            *out = static_cast<IEffectLibrary*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // Lives on the test's stack; the count only tells who still holds it.
    ULONG AddRef() override { return static_cast<ULONG>(++m_ref); }
    // Never deletes, unlike the effect's Release.
    ULONG Release() override { return static_cast<ULONG>(--m_ref); }
    // Reads 1 when every reference taken has been given back, because the count starts at 1 for
    // the owner.
    int RefCount() const { return m_ref; }

    const char* GetName() override { return m_name; }
    IVideoEffect* CreateEffect(unsigned index) override
    {
        // Uses find because operator[] would insert an empty description for an unknown index and
        // so create a nameless effect.
        auto it = m_effects.find(index);
        return it == m_effects.end() ? nullptr : new TestEffect(it->second);
    }
    void OpenHelp(OpaqueWindowPtr*, unsigned) override {}
    IEngineServices* GetEngineServices() override { return nullptr; }
    IFrameProcessor* GetFrameProcessor() override { return nullptr; }
    IPresetSaver* GetPresetSaver() override { return nullptr; }

private:
    const char* m_name;
    std::map<unsigned, EffectDesc> m_effects;
    std::atomic<int> m_ref{1};
};

// Effects with the parameters of the library's real ones where the tests
// lean on them; index 5 is a made-up effect that carries the remaining types.
inline std::map<unsigned, EffectDesc> ReelBasicsLike()
{
    // Indices 2 and 3 are absent, so CreateEffect returns null between valid entries; code that
    // lists effects meets a gap before 4, 5 and 6.
    return {
        {0,
         {"Color Mender",
          {{"Sample", ParamTypeColor, Color(0xFF8080), {}},
           {"Correction", ParamTypeFloat, Float(0.1f), {}},
           {"Saturation", ParamTypeFloat, Float(0.5f), {}},
           {"Brightness", ParamTypeFloat, Float(0.5f), {}},
           {"Film Gamma", ParamTypeFloat, Float(0.5f), {}}}}},
        {1,
         {"Edge Trim",
          {{"Horiz Crop", ParamTypeFloat, Float(0.75f), {}},
           {"Vert Crop", ParamTypeFloat, Float(0.75f), {}},
           {"Feather", ParamTypeFloat, Float(0.02f), {}},
           {"Crop Style", ParamTypeChoice, Choice(0), {"Scale", "Overlay", "Extend", "Transparent"}}}}},
        {4,
         {"Face Blocks",
          {{"Center", ParamTypePoint, Point(0.511628f, 0.465116f), {}},
           {"Width", ParamTypeFloat, Float(0.41f), {}},
           {"Height", ParamTypeFloat, Float(0.615f), {}},
           {"Block Size", ParamTypeFloat, Float(0.505f), {}}}}},
        {5,
         {"Switches",
          {{"On", ParamTypeBool, Bool(true), {}},
           {"Off", ParamTypeBool, Bool(false), {}},
           {"Tint", ParamTypeColor, Color(0x00123456), {}},
           {"Mode", ParamTypeChoice, Choice(2), {"A", "B", "C"}}}}},
        {6,
         {"Gentle Haze",
          {{"Blur", ParamTypeFloat, Float(0.755f), {}}, {"Mix", ParamTypeFloat, Float(1.0f), {}}}}},
    };
}

}  // namespace testlib
