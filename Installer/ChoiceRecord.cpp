#include "Installer/ChoiceRecord.h"

#include "Common/Mac/RegistryHelper.h"
#include "Installer/FxPickerNames.h"
#include "Platform/ui/Alert.h"

#include <string>

namespace fxpicker {

namespace {

// Which of the two copies of the record took every write of the choice.
struct Copies {
    bool tmp = true;
    bool user = true;
};

void WriteType(char const* type, Copies& copies)
{
    copies.tmp = RegistryHelper::SetRegistryKeyAtPath(LIBRARY_NAME, kInstallationType, type, kKeyFolder) && copies.tmp;
    copies.user = RegistryHelper::SetRegistryKey(LIBRARY_NAME, kInstallationType, type, kUserDomain) && copies.user;
}

void WriteEffects(cf::PlistDict const& effects, Copies& copies)
{
    copies.tmp = RegistryHelper::SetRegistrySubkeysAtPath(LIBRARY_NAME, kInstalledEffects, effects, kSubkeyFolder) &&
                 copies.tmp;
    copies.user =
        RegistryHelper::SetRegistrySubkeys(LIBRARY_NAME, kInstalledEffects, effects, kUserDomain) && copies.user;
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

void TellNotRecorded(Copies const& copies)
{
    std::string const tmp = "/tmp/" + RecordName();
    std::string const user = UserFolder() + "/" + RecordName();
    ui::AlertRequest alert;
    alert.title = "Your choice could not be recorded";
    if (!copies.user && copies.tmp)
        alert.message = std::string(LIBRARY_NAME) + " recorded your choice in " + tmp +
                        " only, which is lost when /tmp is emptied: it could not write it to " + user +
                        ". Make sure that your Preferences folder can be written, then choose Continue again.";
    else if (!copies.user)
        alert.message = std::string(LIBRARY_NAME) + " could not write your choice to " + tmp + " or to " + user +
                        ". Make sure that your Preferences folder can be written, then choose Continue again.";
    else
        alert.message = std::string(LIBRARY_NAME) + " recorded your choice in " + user + ", but the record " + tmp +
                        " is read before it. Remove that file, then choose Continue again.";
    ui::RunAlert(alert);
}

}  // namespace

bool RecordChoice(char const* type, cf::PlistDict const& effects)
{
    Copies copies;
    if (type)
        WriteType(type, copies);
    if (!effects.Empty())
        WriteEffects(effects, copies);
    // The copy in "/tmp/" may be missing (another user may hold its name),
    // the user's own may not: it is the one that lasts.
    if (copies.user && Found(type, effects))
        return true;
    TellNotRecorded(copies);
    return false;
}

}  // namespace fxpicker
