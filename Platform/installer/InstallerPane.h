// The installer's plug-in framework as an installer plug-in uses it: panes
// with a title and enter/exit notifications, the two controls the panes of
// this system show (a pop-up button and a table of cells), and the section
// that a plug-in bundle hands to the installer.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace installer {

enum InstallerSectionDirection {
    InstallerDirectionForward = 0,
    InstallerDirectionBackward = 1,
    InstallerDirectionUndefined = 2,
};

class InstallerPane;

// The installer's side of a pane: where gotoNextPane and gotoPreviousPane go.
// Virtual, so a plug-in bundle reaches the installer's own code.
class PaneNavigator {
public:
    virtual void PaneAsksToMove(InstallerPane const* pane, bool forward) = 0;

protected:
    ~PaneNavigator() = default;
};

// A single-choice pop-up list; the first item added is selected, and a
// selection by a title that no item has leaves nothing selected.
class PopUpButton {
public:
    void removeAllItems()
    {
        m_items.clear();
        m_selected = -1;
    }
    void addItemWithTitle(std::string const& title)
    {
        m_items.push_back(title);
        if (m_selected < 0)
            m_selected = 0;
    }
    void selectItemWithTitle(std::string const& title)
    {
        m_selected = -1;
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i] == title) {
                m_selected = static_cast<long>(i);
                return;
            }
    }
    void selectItemAtIndex(long index)
    {
        if (index >= 0 && index < static_cast<long>(m_items.size()))
            m_selected = index;
    }
    // -1 when nothing is selected.
    long indexOfSelectedItem() const { return m_selected; }
    std::vector<std::string> const& itemTitles() const { return m_items; }

private:
    std::vector<std::string> m_items;
    long m_selected = -1;
};

// What a table shows in one cell.
struct TableCell {
    enum Kind { None, Switch, Text };
    Kind kind = None;
    std::string title;
    int state = 0;        // a switch: 1 on, 0 off, -1 mixed
    bool enabled = true;
    bool dimmed = false;  // text in the disabled-control colour
};

// A table's data source.
class TableDataSource {
public:
    virtual ~TableDataSource() = default;
    virtual std::vector<std::string> columnIdentifiers() const = 0;
    virtual long numberOfRows() const = 0;
    virtual TableCell objectValue(std::string const& column, long row) const = 0;
    // The user set the cell's value (a switch: 0 or 1).
    virtual void setObjectValue(std::string const& column, long row, int value) = 0;
};

class InstallerPane {
public:
    virtual ~InstallerPane() = default;

    virtual std::string title() const = 0;
    virtual void willEnterPane(InstallerSectionDirection direction) {}
    // Asked before the user leaves the pane: false keeps the user on it.
    virtual bool shouldExitPane(InstallerSectionDirection direction) { return true; }
    virtual void willExitPane(InstallerSectionDirection direction) {}

    // Move on without the user; called while the pane is being entered, the
    // installer moves on in that direction without exiting this pane.
    void gotoNextPane()
    {
        if (m_navigator)
            m_navigator->PaneAsksToMove(this, true);
    }
    void gotoPreviousPane()
    {
        if (m_navigator)
            m_navigator->PaneAsksToMove(this, false);
    }

    // The pane's content for the installer's front ends (null: none).
    virtual PopUpButton* popUpButton() { return nullptr; }
    virtual TableDataSource* tableView() { return nullptr; }

    void setNavigator(PaneNavigator* navigator) { m_navigator = navigator; }

private:
    PaneNavigator* m_navigator = nullptr;
};

// A plug-in's panes in installation order, and what its summary page shows.
class InstallerSection {
public:
    virtual ~InstallerSection() = default;
    virtual std::vector<InstallerPane*> panes() = 0;
    virtual std::string summary() const { return std::string(); }
};

// The entry point an installer plug-in bundle exports; the caller owns the
// section.
using InstallerSectionFactory = InstallerSection* (*)();
constexpr char kSectionFactoryName[] = "InstallerPluginCreateSection";

}  // namespace installer
