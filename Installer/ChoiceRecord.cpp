#include "Installer/ChoiceRecord.h"

#include "Common/Mac/RegistryHelper.h"
#include "Installer/FxPickerNames.h"
#include "Platform/ui/Alert.h"

#include <string>

namespace fxpicker {

namespace {

bool WriteType(char const* type)
{
    bool const tmp = RegistryHelper::SetRegistryKeyAtPath(LIBRARY_NAME, kInstallationType, type, kKeyFolder);
    bool const user = RegistryHelper::SetRegistryKey(LIBRARY_NAME, kInstallationType, type, kUserDomain);
    return tmp || user;
}

bool WriteEffects(cf::PlistDict const& effects)
{
    bool const tmp = RegistryHelper::SetRegistrySubkeysAtPath(LIBRARY_NAME, kInstalledEffects, effects, kSubkeyFolder);
    bool const user = RegistryHelper::SetRegistrySubkeys(LIBRARY_NAME, kInstalledEffects, effects, kUserDomain);
    return tmp || user;
}

// Whether the lookup that the readers use finds the entries as recorded.
bool Found(char const* type, cf::PlistDict const& effects)
{
    if (type && RegistryHelper::GetRegistryKey(VKString(LIBRARY_NAME), VKString(kInstallationType)) != VKString(type))
        return false;
    if (effects.Empty())
        return true;
    auto const found = RegistryHelper::GetRegistrySubkeyValues(VKString(LIBRARY_NAME), VKString(kInstalledEffects));
    for (cf::PlistDict::Entry const& entry : effects.Entries()) {
        auto const it = found.find(VKString(entry.name.c_str()));
        if (it == found.end() || it->second != VKString(entry.value.String().c_str()))
            return false;
    }
    return true;
}

std::string RecordName() { return RegistryHelper::FileName(LIBRARY_NAME); }

// The user domain's Preferences folder, made or not.
std::string UserFolder() { return HomeFolder() + "/Library/Preferences"; }

void TellNotRecorded(bool written)
{
    ui::AlertRequest alert;
    alert.title = "Your choice could not be recorded";
    if (written)
        alert.message = std::string(LIBRARY_NAME) + " recorded your choice in " + UserFolder() + "/" + RecordName() +
                        ", but the record /tmp/" + RecordName() +
                        " is read before it. Remove that file, then choose Continue again.";
    else
        alert.message = std::string(LIBRARY_NAME) + " could not write your choice to /tmp/" + RecordName() +
                        " or to " + UserFolder() + "/" + RecordName() +
                        ". Make sure that your Preferences folder can be written, then choose Continue again.";
    ui::RunAlert(alert);
}

}  // namespace

bool RecordChoice(char const* type, cf::PlistDict const& effects)
{
    bool written = true;
    if (type)
        written = WriteType(type);
    if (!effects.Empty())
        written = WriteEffects(effects) && written;
    if (written && Found(type, effects))
        return true;
    TellNotRecorded(written);
    return false;
}

}  // namespace fxpicker
