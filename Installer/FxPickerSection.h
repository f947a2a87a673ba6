// The installer section of the "FxPicker" plug-in: its two panes in order
// (the effect list reads what the first pane wrote on leaving), and a summary
// of the record they leave.
#pragma once

#include "Installer/ChooseInstallationPane.h"
#include "Installer/EffectsListPane.h"

class FxPickerSection : public installer::InstallerSection {
public:
    std::vector<installer::InstallerPane*> panes() override { return {&m_choose, &m_list}; }
    std::string summary() const override;

    ChooseInstallationPane& choose() { return m_choose; }
    EffectsListPane& list() { return m_list; }

private:
    ChooseInstallationPane m_choose;
    EffectsListPane m_list;
};
