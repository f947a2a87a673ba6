// The second pane: the ten effects with a check box each; the effect chosen
// in the first pane and those already installed are fixed.
#pragma once

#include "Platform/installer/InstallerPane.h"

#include <string>
#include <vector>

class EffectsListPane : public installer::InstallerPane, public installer::TableDataSource {
public:
    // Row states.
    static constexpr int kSkip = 0;
    static constexpr int kInstall = 1;
    static constexpr int kFixed = -1;

    EffectsListPane();

    std::string title() const override { return "Choose Products to Try"; }
    void willEnterPane(installer::InstallerSectionDirection direction) override;
    // Leaving forward records every row; a choice that cannot be recorded
    // keeps the user on the pane, told why.
    bool shouldExitPane(installer::InstallerSectionDirection direction) override;
    installer::TableDataSource* tableView() override { return this; }

    // The table's data source: columns "effect" (a check box with the name)
    // and "action" ("Install", or "Skip" dimmed).
    std::vector<std::string> columnIdentifiers() const override { return {"effect", "action"}; }
    long numberOfRows() const override { return static_cast<long>(effectNames.size()); }
    installer::TableCell objectValue(std::string const& column, long row) const override;
    void setObjectValue(std::string const& column, long row, int value) override;

    installer::TableCell cell(std::string const& column, long row) const { return objectValue(column, row); }
    std::vector<int> const& states() const { return isEffectSelected; }

private:
    std::vector<std::string> effectNames;
    // Every row starts ticked, so a table drawn before the pane is entered
    // shows ten rows too.
    std::vector<int> isEffectSelected;
};
