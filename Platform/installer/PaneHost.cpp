/*
 * Walks a page list made of an introduction, the panes and a summary, with m_page as the one
 * record of the position. Continue and Back turn away moves past the ends, then Move asks and
 * exits the current pane before Enter notifies the next. A pane's own request comes back through
 * PaneAsksToMove and is either left for Enter's loop or treated as a Continue or Back.
 */
#include "Platform/installer/PaneHost.h"

namespace installer {

PaneHost::PaneHost(std::vector<InstallerPane*> panes) : m_panes(std::move(panes))
{
    for (InstallerPane* pane : m_panes)
        pane->setNavigator(this);
}

PaneHost::~PaneHost()
{
    // Reaches into the panes, so they must outlive the host.
    for (InstallerPane* pane : m_panes)
        pane->setNavigator(nullptr);
}

InstallerPane* PaneHost::CurrentPane() const
{
    // With three panes, page 1 is m_panes[0], while pages 0 and 4 give null.
    return m_page >= 1 && m_page <= m_panes.size() ? m_panes[m_page - 1] : nullptr;
}

std::string PaneHost::PageTitle() const
{
    if (m_page == 0)
        return "Introduction";
    if (OnSummary())
        return "Summary";
    return m_panes[m_page - 1]->title();
}

bool PaneHost::Continue()
{
    if (m_quit || OnSummary())
        return false;
    return Move(true);
}

bool PaneHost::Back()
{
    if (m_quit || m_page == 0)
        return false;
    return Move(false);
}

bool PaneHost::Move(bool forward)
{
    InstallerSectionDirection const direction = forward ? InstallerDirectionForward : InstallerDirectionBackward;
    if (InstallerPane* pane = CurrentPane()) {
        if (!pane->shouldExitPane(direction))
            return false;
        pane->willExitPane(direction);
    }
    Enter(forward ? m_page + 1 : m_page - 1, direction);
    return true;
}

void PaneHost::Enter(size_t page, InstallerSectionDirection direction)
{
    // A pane that moves on while being entered is passed over without being
    // exited; the loop ends at the introduction or the summary at the latest.
    for (;;) {
        m_page = page;
        InstallerPane* pane = CurrentPane();
        if (!pane)
            return;
        m_entering = pane;
        // Cleared before each call, so that a request from the previous pane is not followed
        // twice; of several requests in one call the last wins.
        m_pendingMove = 0;
        pane->willEnterPane(direction);
        m_entering = nullptr;
        if (m_pendingMove == 0)
            return;
        const bool forward = m_pendingMove > 0;
        direction = forward ? InstallerDirectionForward : InstallerDirectionBackward;
        // A pane was current, so m_page is at least 1 and the subtraction cannot wrap.
        page = forward ? m_page + 1 : m_page - 1;
    }
}

void PaneHost::PaneAsksToMove(InstallerPane const* pane, bool forward)
{
    if (m_quit)
        return;
    if (pane == m_entering) {
        m_pendingMove = forward ? 1 : -1;
        return;
    }
    if (pane == CurrentPane())
        forward ? (void)Continue() : (void)Back();
}

}  // namespace installer
