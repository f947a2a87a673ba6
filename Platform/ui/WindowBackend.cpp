#include "Platform/ui/WindowBackend.h"

#include <algorithm>

#include "Platform/ui/BackendSlot.h"

namespace ui {

namespace {

BackendSlot<WindowBackend>& Slot()
{
    static BackendSlot<WindowBackend> slot;
    return slot;
}

}  // namespace

void HeadlessWindowBackend::Show(Window& window)
{
    auto const found = std::find(m_open.begin(), m_open.end(), &window);
    if (found != m_open.end()) m_open.erase(found);
    m_open.push_back(&window);  // to the front
    window.SetVisible(true);
}

void HeadlessWindowBackend::Close(Window& window)
{
    m_open.erase(std::remove(m_open.begin(), m_open.end(), &window), m_open.end());
    window.SetVisible(false);
}

void HeadlessWindowBackend::RunModal(Window& window)
{
    if (!window.IsVisible()) Show(window);
    ModalPresenter presenter = m_presenter;
    if (presenter) presenter(window);
    // Nobody can answer later: an open session ends as the close box would.
    if (!window.modalStopped) window.Close();
    window.StopModal(0);
}

void HeadlessWindowBackend::Forget(Window& window)
{
    m_open.erase(std::remove(m_open.begin(), m_open.end(), &window), m_open.end());
}

void HeadlessWindowBackend::SetModalPresenter(ModalPresenter presenter) { m_presenter = std::move(presenter); }

std::vector<Window*> HeadlessWindowBackend::OpenWindows() const { return m_open; }

Window* HeadlessWindowBackend::FindOpen(std::string const& title) const
{
    for (Window* window : m_open) {
        if (window->title == title) return window;
    }
    return nullptr;
}

void HeadlessWindowBackend::Reset() { m_presenter = nullptr; }

HeadlessWindowBackend& HeadlessWindows()
{
    static HeadlessWindowBackend backend;
    return backend;
}

void SetWindowBackend(WindowBackend* backend) { Slot().Set(backend); }

WindowBackend& CurrentWindowBackend() { return Slot().Current(HeadlessWindows()); }

}  // namespace ui
