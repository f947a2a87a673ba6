#include "Installer/ChooseInstallationPane.h"

#include "Common/Mac/RegistryHelper.h"
#include "Installer/FxPickerNames.h"

using namespace fxpicker;

namespace {

std::string FullCollectionTitle() { return std::string(LIBRARY_NAME) + " (full collection)"; }

// Every effect recorded as installed ("1"), keeping the "2"s of an earlier
// record, so that no "0" from an earlier single-effect pass keeps an effect
// of the full collection hidden.
void RecordFullCollection()
{
    const auto old = RegistryHelper::GetRegistrySubkeyValues(VKString(LIBRARY_NAME), VKString(kInstalledEffects));
    for (char const* name : effects) {
        auto const found = old.find(VKString(name));
        const bool kept = found != old.end() && found->second == VKString("2");
        RegistryHelper::SetRegistrySubkeyAtPath(LIBRARY_NAME, kInstalledEffects, name, kept ? "2" : "1",
                                                kSubkeyFolder);
    }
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

void ChooseInstallationPane::willExitPane(installer::InstallerSectionDirection direction)
{
    if (direction != installer::InstallerDirectionForward)
        return;
    const long index = menu.indexOfSelectedItem();
    if (index >= 1 && index <= effectsNumber) {
        RegistryHelper::SetRegistryKeyAtPath(LIBRARY_NAME, kInstallationType, effects[index - 1], kKeyFolder);
        return;
    }
    RegistryHelper::SetRegistryKeyAtPath(LIBRARY_NAME, kInstallationType, kFullCollection, kKeyFolder);
    RecordFullCollection();
}
