// The installer's record of the effects chosen at installation, as the list
// of effects to show.
#pragma once

#include "Common/VKString.h"
#include "Include/Vector.h"

class InstalledEffectsReader {
public:
    // The subkey of the product's registry key that the installer writes.
    static char const* const effectsKey;

    // The names whose value reads as a number above 0 ("1" chosen, "2" kept
    // from an earlier record), longer names first; empty without a record.
    static Vector<VKString> GetInstalledEffects(VKString const& productKey);
    // Whether the installer recorded a choice of effects for the product.
    static bool IsSupportSingleEffectInstall(VKString const& productKey);
};
