// Lookups in the effect tables for one effect, and the few facts the tables
// do not hold (capabilities, preset count, the private-identifier wish),
// asked from a fresh engine effect each time.
#pragma once

#include "MCHostLib/EffectTables.h"

class CMCEffectInfo {
public:
    explicit CMCEffectInfo(int index);
    explicit CMCEffectInfo(acfUID const& classId);

    // An effect without parameter rows is not valid.
    bool IsValid() const { return m_nEffect != -1 && m_nFirstParam != -1; }
    int GetEffectIndex() const { return m_nEffect; }
    unsigned GetParamCount() const { return m_nParamCount; }

    // The effect's row; an empty row for an object that is not valid.
    EffectDescription const& GetInfo() const;
    acfUID GetEffectId() const;
    acfUID GetParameterId(int i) const;
    acfUID GetPresetGUID(int preset) const;
    acfUID GetChoiceItemGUID(int param, int item) const;

    static int FindEffectIndex(acfUID const& classId);
    static bool DoesEffectExist(acfUID const& classId);
    static CMCEffectInfo GetEffectByParamUpdate(acfUID const& classId);

    unsigned GetCaps() const;
    bool IsTransition() const;
    bool UsesAlpha() const;
    bool NeedsTimeAccess() const;
    unsigned GetPresetCount() const;
    bool IsNeedUniqueId() const;

private:
    int m_nEffect = -1;
    int m_nFirstParam = -1;
    unsigned m_nParamCount = 0;
};
