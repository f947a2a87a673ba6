/*
 * Backs the check box table with one state per row and turns those states into the recorded set of
 * installed effects. Entering the pane rebuilds the rows from the record, the table then edits
 * them in memory, and leaving forward writes them out. Edits made before going back are lost,
 * because the next entry rebuilds the rows.
 */
#include "Installer/EffectsListPane.h"

#include "Common/Mac/RegistryHelper.h"
#include "EffectSelector/InstalledEffectsReader.h"
#include "Installer/ChoiceRecord.h"
#include "Installer/FxPickerNames.h"

using namespace fxpicker;

EffectsListPane::EffectsListPane() : effectNames(effects, effects + effectsNumber), isEffectSelected(effectsNumber, kInstall)
{
}

installer::TableCell EffectsListPane::objectValue(std::string const& column, long row) const
{
    installer::TableCell cell;
    if (row < 0 || row >= numberOfRows())
        return cell;
    const int state = isEffectSelected[static_cast<size_t>(row)];
    if (column == "effect") {
        cell.kind = installer::TableCell::Switch;
        cell.title = effectNames[static_cast<size_t>(row)];
        cell.state = state;
        cell.enabled = state != kFixed;
    } else if (column == "action") {
        cell.kind = installer::TableCell::Text;
        // Tests against kSkip, so a fixed row (-1) reads "Install" just like a ticked one.
        cell.title = state != kSkip ? "Install" : "Skip";
        cell.dimmed = state == kSkip;
    }
    return cell;
}

void EffectsListPane::setObjectValue(std::string const& column, long row, int value)
{
    if (column != "effect" || row < 0 || row >= numberOfRows())
        return;
    int& state = isEffectSelected[static_cast<size_t>(row)];
    if (state != kFixed)
        state = value != 0 ? kInstall : kSkip;
}

void EffectsListPane::willEnterPane(installer::InstallerSectionDirection direction)
{
    const Vector<VKString> installed = InstalledEffectsReader::GetInstalledEffects(VKString(LIBRARY_NAME));
    for (size_t i = 0; i < effectNames.size(); ++i)
        isEffectSelected[i] = installed.has(VKString(effectNames[i].c_str())) ? kFixed : kInstall;

    const VKString type = RegistryHelper::GetRegistryKey(VKString(LIBRARY_NAME), VKString(kInstallationType));
    // The full collection leaves nothing to pick, so the pane passes itself over in the direction
    // of travel.
    if (type == VKString(kFullCollection)) {
        if (direction == installer::InstallerDirectionForward)
            gotoNextPane();
        else
            gotoPreviousPane();
        return;
    }
    // The effect chosen in the first pane is fixed even when it is not installed yet; a type that
    // matches no name fixes nothing.
    for (size_t i = 0; i < effectNames.size(); ++i)
        if (type == VKString(effectNames[i].c_str()))
            isEffectSelected[i] = kFixed;
}

bool EffectsListPane::shouldExitPane(installer::InstallerSectionDirection direction)
{
    if (direction != installer::InstallerDirectionForward)
        return true;
    const auto old = RegistryHelper::GetRegistrySubkeyValues(VKString(LIBRARY_NAME), VKString(kInstalledEffects));
    cf::PlistDict installed;
    for (size_t i = 0; i < effectNames.size(); ++i) {
        // A row that is not skipped keeps an earlier "2" and otherwise gets "1", so old "0" and
        // ticked gives "1", while old "2" and unticked gives "0".
        char const* value = "0";
        if (isEffectSelected[i] != kSkip) {
            auto const found = old.find(VKString(effectNames[i].c_str()));
            value = found != old.end() && found->second == VKString("2") ? "2" : "1";
        }
        installed.SetString(effectNames[i], value);
    }
    return RecordChoice(nullptr, installed);
}
