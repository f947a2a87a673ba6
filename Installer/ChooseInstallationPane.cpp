#include "Installer/ChooseInstallationPane.h"

#include "Common/Mac/RegistryHelper.h"
#include "Installer/ChoiceRecord.h"
#include "Installer/FxPickerNames.h"

using namespace fxpicker;

namespace {

std::string FullCollectionTitle() { return std::string(LIBRARY_NAME) + " (full collection)"; }

// Every effect recorded as installed ("1"), keeping the "2"s of an earlier
// record, so that no "0" from an earlier single-effect pass keeps an effect
// of the full collection hidden.
cf::PlistDict FullCollection()
{
    const auto old = RegistryHelper::GetRegistrySubkeyValues(VKString(LIBRARY_NAME), VKString(kInstalledEffects));
    cf::PlistDict installed;
    for (char const* name : effects) {
        auto const found = old.find(VKString(name));
        const bool kept = found != old.end() && found->second == VKString("2");
        installed.SetString(name, kept ? "2" : "1");
    }
    return installed;
}

}  // namespace

ChooseInstallationPane::ChooseInstallationPane() { FillMenu(); }

void ChooseInstallationPane::FillMenu()
{
    menu.removeAllItems();
    menu.addItemWithTitle(FullCollectionTitle());
    for (char const* name : effects)
        menu.addItemWithTitle(name);
}

void ChooseInstallationPane::willEnterPane(installer::InstallerSectionDirection direction)
{
    FillMenu();
    if (direction == installer::InstallerDirectionForward)
        return;
    const VKString type = RegistryHelper::GetRegistryKey(VKString(LIBRARY_NAME), VKString(kInstallationType));
    if (type.IsEmpty() || type == VKString(kFullCollection)) {
        menu.selectItemAtIndex(0);
        return;
    }
    menu.selectItemWithTitle(std::string(type.ConstData(), type.Size()));
    // A stale or unknown name selects the full collection, never nothing.
    if (menu.indexOfSelectedItem() < 0)
        menu.selectItemAtIndex(0);
}

bool ChooseInstallationPane::shouldExitPane(installer::InstallerSectionDirection direction)
{
    if (direction != installer::InstallerDirectionForward)
        return true;
    const long index = menu.indexOfSelectedItem();
    if (index >= 1 && index <= effectsNumber)
        return RecordChoice(effects[index - 1], cf::PlistDict());
    return RecordChoice(kFullCollection, FullCollection());
}
