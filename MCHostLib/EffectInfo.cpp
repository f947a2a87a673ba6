/*
 * Answers questions about one effect by scanning static tables whose rows carry the effect's
 * index, and by creating an engine effect where the tables have no answer. The constructor finds
 * the effect's parameter rows once, and later lookups rely on that range. The parameter, preset
 * and choice tables end at a row with effect index -1, while the effect table is bounded by
 * kEffectCount. Unknown effects give null identifiers, zero or false.
 */
#include "MCHostLib/EffectInfo.h"

#include "MCHostLib/EngineRef.h"
#include "MCHostLib/LibLink.h"
#include "MCHostLib/MCAssert.h"

namespace {

bool IndexInTables(int index) { return index >= 0 && static_cast<unsigned>(index) < kEffectCount; }

// The engine effect for a query, with the assertion lines when there is no
// engine or no such effect.
EngineRef<IVideoEffect> QueryEffect(int index, char const* function)
{
    MC_ASSERT_IN(EffectsLink.GetLink(), function);
    EngineRef<IVideoEffect> pEffect = CreateEngineEffect(index);
    // A missing library has its own line above, so the missing effect is reported just when a
    // library was there to create it.
    if (EffectsLink.GetLink())
        MC_ASSERT_IN(pEffect, function);
    return pEffect;
}

}  // namespace

EngineRef<IVideoEffect> CreateEngineEffect(int index)
{
    IEffectLibrary* library = EffectsLink.GetLink();
    // A negative index must stop here, because the cast below would turn -1 into 4294967295.
    if (!library || index < 0)
        return EngineRef<IVideoEffect>();
    return EngineRef<IVideoEffect>(library->CreateEffect(static_cast<unsigned>(index)));
}

CMCEffectInfo::CMCEffectInfo(int index) : m_nEffect(index)
{
    for (int row = 0; g_apdParams[row].nEffect != -1; ++row) {
        if (g_apdParams[row].nEffect != index)
            continue;
        // Just the first row and the count are kept, so an effect's rows must be contiguous. With
        // rows 10 to 13, the first is 10 and the count 4, and GetParameterId(2) reads row 12.
        if (m_nFirstParam == -1)
            m_nFirstParam = row;
        ++m_nParamCount;
    }
    // Index -1 and indexes outside the tables have no rows.
    if (!IndexInTables(index))
        m_nFirstParam = -1, m_nParamCount = 0;
}

CMCEffectInfo::CMCEffectInfo(acfUID const& classId) : CMCEffectInfo(FindEffectIndex(classId)) {}

EffectDescription const& CMCEffectInfo::GetInfo() const
{
    // Static, so that the reference returned for an invalid object outlives the call.
    static EffectDescription const s_empty{};
    MC_ASSERT_IN(IsValid(), "GetInfo");
    return IsValid() && IndexInTables(m_nEffect) ? g_aedEffects[m_nEffect] : s_empty;
}

// IsValid is enough of a bounds check here, since the constructor clears the first row for indexes
// outside the table.
acfUID CMCEffectInfo::GetEffectId() const { return IsValid() ? g_aedEffects[m_nEffect].clsidEffect : acfUID_NULL; }

acfUID CMCEffectInfo::GetParameterId(int i) const
{
    if (m_nParamCount == 0 || i < 0 || static_cast<unsigned>(i) >= m_nParamCount) {
        MC_ASSERT_IN(!"Can't find parameter", "GetParameterId");
        return acfUID_NULL;
    }
    return g_apdParams[m_nFirstParam + i].uidParam;
}

acfUID CMCEffectInfo::GetPresetGUID(int preset) const
{
    if (!IsValid())
        return acfUID_NULL;
    for (int row = 0; g_apgPresets[row].nEffect != -1; ++row)
        if (g_apgPresets[row].nEffect == m_nEffect && g_apgPresets[row].nPreset == preset)
            return g_apgPresets[row].uidPreset;
    return acfUID_NULL;
}

acfUID CMCEffectInfo::GetChoiceItemGUID(int param, int item) const
{
    // Index -1 needs no test of its own: the loop ends at the -1 row before it could match.
    for (int row = 0; g_aciChoiceItems[row].nEffect != -1; ++row) {
        ChoiceItemDescription const& d = g_aciChoiceItems[row];
        if (d.nEffect == m_nEffect && d.nParam == param && d.nItem == item)
            return d.uidItem;
    }
    return acfUID_NULL;
}

int CMCEffectInfo::FindEffectIndex(acfUID const& classId)
{
    for (unsigned i = 0; i < kEffectCount; ++i)
        if (g_aedEffects[i].clsidEffect == classId)
            return static_cast<int>(i);
    // A miss is reported here; DoesEffectExist is the silent way to ask.
    MC_ASSERT_IN(false && "Can't find effect by guid", "FindEffectIndex");
    return -1;
}

bool CMCEffectInfo::DoesEffectExist(acfUID const& classId)
{
    for (unsigned i = 0; i < kEffectCount; ++i)
        if (g_aedEffects[i].clsidEffect == classId)
            return true;
    return false;
}

CMCEffectInfo CMCEffectInfo::GetEffectByParamUpdate(acfUID const& classId)
{
    for (unsigned i = 0; i < kEffectCount; ++i)
        if (g_aedEffects[i].clsidUpdateParams == classId)
            return CMCEffectInfo(static_cast<int>(i));
    // A miss gives an object for which IsValid is false.
    return CMCEffectInfo(-1);
}

unsigned CMCEffectInfo::GetCaps() const
{
    MC_ASSERT_IN(IsValid(), "GetCaps");
    if (!IsValid())
        return 0;
    // Each call creates an engine effect, so callers asking for several capabilities pay for it
    // each time. Without one the result is 0, and the flag queries below then answer false.
    EngineRef<IVideoEffect> const effect = QueryEffect(m_nEffect, "GetCaps");
    return effect ? effect->GetCaps() : 0;
}

bool CMCEffectInfo::IsTransition() const
{
    MC_ASSERT_IN(IsValid(), "IsTransition");
    return (GetCaps() & kEffectCapsTransition) != 0;
}

bool CMCEffectInfo::UsesAlpha() const
{
    MC_ASSERT_IN(IsValid(), "UsesAlpha");
    return (GetCaps() & kEffectCapsUsesAlpha) != 0;
}

bool CMCEffectInfo::NeedsTimeAccess() const
{
    MC_ASSERT_IN(IsValid(), "NeedsTimeAccess");
    return (GetCaps() & kEffectCapsOtherFrames) != 0;
}

unsigned CMCEffectInfo::GetPresetCount() const
{
    if (!IsValid())
        return 0;
    EngineRef<IVideoEffect> const effect = QueryEffect(m_nEffect, "GetPresetCount");
    if (!effect)
        return 0;
    unsigned n = 0;
    // Presets are numbered from 0 without gaps. With three of them, the call for number 3 returns
    // null and leaves n at 3.
    while (effect->EnumPreset(n))
        ++n;
    return n;
}

bool CMCEffectInfo::IsNeedUniqueId() const
{
    if (!IsValid())
        return false;
    EngineRef<IVideoEffect> const effect = QueryEffect(m_nEffect, "IsNeedUniqueId");
    // Supporting the interface is itself the answer; nothing is called on it.
    return static_cast<bool>(QueryEngine<IEffectUniqueId>(effect.get(), IID_EffectUniqueId));
}
