/*
 * Turns the product's subkey of name and value pairs into a list of effect names; the yes-or-no
 * query builds that same list and tests it for emptiness.
 */
#include "EffectSelector/InstalledEffectsReader.h"

#include "Common/Mac/RegistryHelper.h"

char const* const InstalledEffectsReader::effectsKey = "Installed effects";

Vector<VKString> InstalledEffectsReader::GetInstalledEffects(VKString const& productKey)
{
    Vector<VKString> installed;
    // The map's own order: longer names first, then bytes.
    for (auto const& entry : RegistryHelper::GetRegistrySubkeyValues(productKey, VKString(effectsKey)))
        if (entry.second.GetLong(0) > 0)
            installed.push_back(entry.first);
    return installed;
}

// False too for a record whose values are all 0.
bool InstalledEffectsReader::IsSupportSingleEffectInstall(VKString const& productKey)
{
    return !GetInstalledEffects(productKey).empty();
}
