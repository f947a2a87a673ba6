/*
 * Builds the summary by reading the record back instead of asking the panes, so it shows what was
 * stored: the type first, then a line for each effect in index order.
 */
#include "Installer/FxPickerSection.h"

#include "Common/Mac/RegistryHelper.h"
#include "Installer/FxPickerNames.h"

using namespace fxpicker;

std::string FxPickerSection::summary() const
{
    const VKString type = RegistryHelper::GetRegistryKey(VKString(LIBRARY_NAME), VKString(kInstallationType));
    std::string text = std::string(kInstallationType) + ": ";
    text += type == VKString(kFullCollection) ? "full collection" : std::string(type.ConstData(), type.Size());
    text += "\n";
    const auto installed =
        RegistryHelper::GetRegistrySubkeyValues(VKString(LIBRARY_NAME), VKString(kInstalledEffects));
    for (char const* name : effects) {
        auto const found = installed.find(VKString(name));
        const VKString value = found != installed.end() ? found->second : VKString();
        // A missing or empty value shows as "-"; anything else but "0", such as "1" or "2", counts
        // as install.
        text += std::string(name) + ": " +
                (value == VKString("0") ? "skip" : value.IsEmpty() ? "-" : "install") + "\n";
    }
    return text;
}
