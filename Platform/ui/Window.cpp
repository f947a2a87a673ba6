/*
 * Keeps the state of a window and hands showing, closing, syncing and modal runs to a backend that
 * is picked on first use. User events come back in by control id, are checked against the model
 * and go on to the delegate. Close tells the observers first, then, for a visible window, the
 * delegate and the backend, ends a modal session and last queues the deferred release.
 */
#include "Platform/ui/Window.h"

#include <algorithm>

#include "Platform/ui/ReleasePool.h"
#include "Platform/ui/WindowBackend.h"

namespace ui {

bool Rect::Intersects(Rect const& other) const
{
    // The comparisons are strict: for x 0, w 10 beside x 10, w 10 the test 10 < 10 fails, so
    // neighbours sharing an edge do not count.
    return x < other.Right() && other.x < Right() && y < other.Top() && other.y < Top();
}

bool Rect::operator==(Rect const& other) const
{
    return x == other.x && y == other.y && w == other.w && h == other.h;
}

Window::Window() {}

Window::~Window()
{
    // Kept objects may still refer to the window while they go.
    while (!m_kept.empty()) m_kept.pop_back();
    UsedBackend().Forget(*this);
}

WindowBackend& Window::UsedBackend()
{
    // Fixed at first use, so a later SetWindowBackend does not move this window to another
    // backend.
    if (!m_backend) m_backend = &CurrentWindowBackend();
    return *m_backend;
}

Control* Window::Find(std::string const& controlId)
{
    for (Control& control : controls) {
        if (control.id == controlId) return &control;
    }
    return nullptr;
}

Control const* Window::Find(std::string const& controlId) const
{
    return const_cast<Window*>(this)->Find(controlId);
}

void Window::AddWillCloseObserver(void const* observer, std::function<void(Window&)> heard)
{
    if (!observer || !heard) return;
    // Keeps one entry per key: registering again replaces the callback and moves it to the end.
    RemoveWillCloseObserver(observer);
    m_willCloseObservers.push_back({observer, std::move(heard)});
}

void Window::RemoveWillCloseObserver(void const* observer)
{
    m_willCloseObservers.erase(std::remove_if(m_willCloseObservers.begin(), m_willCloseObservers.end(),
                                              [&](Observer const& o) { return o.key == observer; }),
                               m_willCloseObservers.end());
}

void Window::Show(Window* parentWindow)
{
    parent = parentWindow;
    UsedBackend().Show(*this);
}

void Window::Close()
{
    // Observers keep plain pointers: they hear of every close, so that a
    // window released unseen leaves none behind.
    const std::vector<Observer> observers = m_willCloseObservers;
    for (Observer const& o : observers) {
        // The loop walks a copy because a callback may change the list; this lookup skips
        // observers that an earlier callback removed.
        auto const still = std::find_if(m_willCloseObservers.begin(), m_willCloseObservers.end(),
                                        [&](Observer const& r) { return r.key == o.key; });
        if (still != m_willCloseObservers.end()) o.heard(*this);
    }
    if (m_visible) {
        if (m_delegate) m_delegate->WindowWillClose(*this);
        UsedBackend().Close(*this);
        // Has no effect when a code was already given: StopModal(5) followed by Close still
        // answers 5.
        if (m_modal) StopModal(0);
    }
    if (releasedWhenClosed && !m_released) {
        m_released = true;
        ReleaseWhenPoolEnds(this);
    }
}

void Window::Sync()
{
    if (m_visible) UsedBackend().Sync(*this);
}

int Window::RunModal()
{
    if (m_modal) return 0;  // one session per window
    m_modal = true;
    modalStopped = false;
    modalCode = 0;
    UsedBackend().RunModal(*this);
    m_modal = false;
    return modalCode;
}

void Window::StopModal(int code)
{
    // The first code wins; later stops in the same session are ignored.
    if (!m_modal || modalStopped) return;
    modalCode = code;
    modalStopped = true;
}

void Window::UserClicked(std::string const& controlId)
{
    ReleasePool pool;  // an action may close this very window
    Control* control = Find(controlId);
    if (!control || control->hidden || !control->enabled || !m_visible) return;
    if (control->kind == ControlKind::CheckBox) control->state = !control->state;
    if (m_delegate && !control->action.empty()) m_delegate->PerformAction(*this, control->action, *control);
}

void Window::UserHovered(std::string const& controlId, bool inside)
{
    Control* control = Find(controlId);
    if (!control || control->hidden || !m_delegate) return;
    if (inside)
        m_delegate->MouseEntered(*this, *control);
    else
        m_delegate->MouseExited(*this, *control);
}

void Window::UserClosed()
{
    ReleasePool pool;
    Close();
}

}  // namespace ui
