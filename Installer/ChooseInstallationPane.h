// The first pane: the full collection or one single effect.
#pragma once

#include "Platform/installer/InstallerPane.h"

#include <string>
#include <vector>

class ChooseInstallationPane : public installer::InstallerPane {
public:
    ChooseInstallationPane();

    std::string title() const override { return "Choose Installation"; }
    void willEnterPane(installer::InstallerSectionDirection direction) override;
    // Leaving forward records the choice; a choice that cannot be recorded
    // keeps the user on the pane, told why.
    bool shouldExitPane(installer::InstallerSectionDirection direction) override;
    installer::PopUpButton* popUpButton() override { return &menu; }

    std::vector<std::string> const& items() const { return menu.itemTitles(); }
    long selectedIndex() const { return menu.indexOfSelectedItem(); }
    void select(long index) { menu.selectItemAtIndex(index); }

private:
    void FillMenu();

    installer::PopUpButton menu;
};
