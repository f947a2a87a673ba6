// The installer stand-in: an introduction page, a plug-in's panes and a
// summary page, navigated with Continue, Back and Quit.
#pragma once

#include "Platform/installer/InstallerPane.h"

#include <string>
#include <vector>

namespace installer {

class PaneHost final : public PaneNavigator {
public:
    // The panes stay the caller's. Starts on the introduction page.
    explicit PaneHost(std::vector<InstallerPane*> panes);
    ~PaneHost();
    PaneHost(PaneHost const&) = delete;
    PaneHost& operator=(PaneHost const&) = delete;

    // Exits the current pane forward and enters the next; false on the
    // summary page (nothing further), after Quit, or when the pane keeps
    // the user (shouldExitPane).
    bool Continue();
    // Exits the current pane backward and enters the previous; false on the
    // introduction page, after Quit, or when the pane keeps the user.
    bool Back();
    void Quit() { m_quit = true; }
    bool HasQuit() const { return m_quit; }

    // 0 the introduction, 1..n the panes, n + 1 the summary.
    size_t PageIndex() const { return m_page; }
    size_t PageCount() const { return m_panes.size() + 2; }
    bool OnSummary() const { return m_page == m_panes.size() + 1; }
    // Null on the introduction and summary pages.
    InstallerPane* CurrentPane() const;
    std::string PageTitle() const;

    void PaneAsksToMove(InstallerPane const* pane, bool forward) override;

private:
    bool Move(bool forward);
    void Enter(size_t page, InstallerSectionDirection direction);

    std::vector<InstallerPane*> m_panes;
    size_t m_page = 0;
    bool m_quit = false;
    // Set while a pane is being entered: where it asked to go instead.
    InstallerPane const* m_entering = nullptr;
    int m_pendingMove = 0;  // +1 next, -1 previous
};

}  // namespace installer
