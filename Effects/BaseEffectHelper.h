// First base of the effects whose class starts with it: the usage-statistics
// tail in an overridable form.
#pragma once

#include "Common/Frame.h"

class CBaseEffectHelper {
public:
    virtual bool AllowUsageStatistics() { return true; }
    // When allowed, the services' IEngineStatistics records the effect as
    // used; a services object that does not answer skips it.
    virtual void AddUsageStatistics(char const* name, FrameParams* frame);

protected:
    // Objects are destroyed through their interface part, never through this.
    ~CBaseEffectHelper() = default;
};
