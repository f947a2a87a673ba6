/*
 * Supplies the backend that works without a display, the slot naming the current window backend,
 * and the one-time loading of a toolkit module. Headless windows are tracked in two lists of plain
 * pointers: the open ones, frontmost last, and those whose scripted clicks are running. Showing a
 * window prints it and plays the click list, whose actions can close or destroy that same window,
 * so Forget strikes it from both lists. Windows hold on to the backend they first use, so
 * ChooseBackend has to run before them.
 */
#include "Platform/ui/WindowBackend.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Platform/ui/Alert.h"
#include "Platform/ui/Panels.h"

#include "Platform/ui/BackendSlot.h"

namespace ui {

namespace {

BackendSlot<WindowBackend>& Slot()
{
    static BackendSlot<WindowBackend> slot;
    return slot;
}

std::string ControlLine(Control const& control)
{
    // A disabled check box with id wrap, switched on and titled Wrap lines, gives "[wrap] [x] Wrap
    // lines (disabled)".
    std::string line = "[" + control.id + "]";
    if (control.kind == ControlKind::CheckBox) line += control.state ? " [x]" : " [ ]";
    if (!control.title.empty()) line += " " + control.title;
    if (control.isDefault) line += " (default)";
    if (!control.enabled) line += " (disabled)";
    return line + "\n";
}

// One write, so windows from several threads do not interleave line by line.
void PrintWindow(Window const& window)
{
    std::string text = "[window] " + window.title + "\n";
    for (Control const& control : window.controls) {
        if (!control.hidden) text += ControlLine(control);
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Tells the program's observer, where it has one, which of the scripted ids
// the window has.
void TellObserver(Window const& window, std::vector<std::string> const& ids)
{
    // Looked up in the global symbol scope at run time, so a program without the observer still
    // links and runs.
    auto const observer =
        reinterpret_cast<ScriptedWindowObserverProc>(dlsym(RTLD_DEFAULT, kScriptedWindowObserverSymbol));
    if (!observer) return;
    std::vector<char const*> found;
    for (std::string const& id : ids) {
        // The pointers borrow from ids and hold only during the observer's call.
        if (window.Find(id)) found.push_back(id.c_str());
    }
    observer(window.title.c_str(), found.data(), static_cast<int>(found.size()));
}

}  // namespace

void HeadlessWindowBackend::Show(Window& window)
{
    auto const found = std::find(m_open.begin(), m_open.end(), &window);
    // Taken out before it is appended, so a window shown twice is listed once.
    if (found != m_open.end()) m_open.erase(found);
    m_open.push_back(&window);  // to the front
    window.SetVisible(true);
    PrintWindow(window);
    ClickScripted(window);
}

void HeadlessWindowBackend::ClickScripted(Window& window)
{
    // A click may show its own window again; without this stop the list would start over inside
    // itself without end.
    if (std::find(m_clicking.begin(), m_clicking.end(), &window) != m_clicking.end()) return;
    std::vector<std::string> const ids = ScriptedClickIds();
    if (ids.empty()) return;
    TellObserver(window, ids);
    m_clicking.push_back(&window);
    for (std::string const& id : ids) {
        // A click may close the window, or destroy it with its controller.
        if (std::find(m_clicking.begin(), m_clicking.end(), &window) == m_clicking.end()) return;
        // Looked up anew for each id, since the click before may have hidden, disabled or removed
        // controls.
        Control const* control = window.Find(id);
        if (!window.IsVisible() || !control || control->hidden || !control->enabled) continue;
        std::string const line = "[click] " + window.title + ": " + id + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        window.UserClicked(id);
    }
    m_clicking.erase(std::remove(m_clicking.begin(), m_clicking.end(), &window), m_clicking.end());
}

void HeadlessWindowBackend::Close(Window& window)
{
    m_open.erase(std::remove(m_open.begin(), m_open.end(), &window), m_open.end());
    window.SetVisible(false);
}

void HeadlessWindowBackend::RunModal(Window& window)
{
    if (!window.IsVisible()) Show(window);
    // A copy, so that the presenter can be replaced or reset while it runs.
    ModalPresenter presenter = m_presenter;
    if (presenter) presenter(window);
    // Nobody can answer later: an open session ends as the close box would.
    if (!window.modalStopped) window.Close();
    // Window::Close ends the session only of a visible window; this covers one already hidden, and
    // changes nothing once a code is set.
    window.StopModal(0);
}

void HeadlessWindowBackend::Forget(Window& window)
{
    m_open.erase(std::remove(m_open.begin(), m_open.end(), &window), m_open.end());
    m_clicking.erase(std::remove(m_clicking.begin(), m_clicking.end(), &window), m_clicking.end());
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

std::vector<std::string> ScriptedClickIds()
{
    std::vector<std::string> ids;
    char const* list = std::getenv("VARNOOK_WINDOW_CLICKS");
    if (!list) return ids;
    std::string id;
    for (char const* p = list;; ++p) {
        // The terminating null counts as a comma, so the last id is stored too. The list "a,,b"
        // gives a and b; spaces stay part of an id.
        if (*p == ',' || !*p) {
            if (!id.empty()) ids.push_back(id);
            id.clear();
            if (!*p) break;
        } else {
            id += *p;
        }
    }
    return ids;
}

HeadlessWindowBackend& HeadlessWindows()
{
    static HeadlessWindowBackend backend;
    return backend;
}

void SetWindowBackend(WindowBackend* backend) { Slot().Set(backend); }

WindowBackend& CurrentWindowBackend() { return Slot().Current(HeadlessWindows()); }

bool ChooseBackend(std::string const& modulePath)
{
    static std::once_flag once;
    static bool toolkit = false;
    // Threads arriving during the first call wait for it to finish, so none reads toolkit before
    // the choice is made.
    std::call_once(once, [&modulePath] {
        if (!ToolkitWanted()) return;
        // Kept loaded for the life of the process: its windows may be open.
        void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            std::fprintf(stderr, "[Varnook] No window toolkit: %s\n", dlerror());
            return;
        }
        auto create = reinterpret_cast<VKUICreateBackendsProc>(dlsym(module, "VKUICreateBackends"));
        WindowBackend* windows = nullptr;
        AlertBackend* alerts = nullptr;
        PanelBackend* panels = nullptr;
        // The three backends are checked before one is installed, so a failed start leaves no mix
        // of toolkit and headless ones.
        if (!create || !create(&windows, &alerts, &panels) || !windows || !alerts || !panels) {
            std::fprintf(stderr, "[Varnook] The window toolkit did not start; windows stay headless\n");
            return;
        }
        SetWindowBackend(windows);
        SetAlertBackend(alerts);
        SetPanelBackend(panels);
        toolkit = true;
    });
    return toolkit;
}

}  // namespace ui
