/*
 * Forwards an effect's usage to EffectCommon unless an AllowUsageStatistics override declines.
 */
#include "Effects/BaseEffectHelper.h"

#include "Effects/EffectBase.h"

void CBaseEffectHelper::AddUsageStatistics(char const* name, FrameParams* frame)
{
    if (AllowUsageStatistics())
        EffectCommon::UpdateUsageStatistics(name, frame);
}
