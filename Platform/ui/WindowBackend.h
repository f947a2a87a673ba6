// Where windows are shown. The headless backend (the default, and the only
// one without a display) keeps the model only: it records which windows are
// open, prints each window it shows to standard error (its title and the
// visible controls' texts), and a modal run answers at once after a test's
// script had its turn. A toolkit backend plugs in through SetWindowBackend.
//
// VARNOOK_WINDOW_CLICKS scripts the user of the headless windows of another
// process or of a bundle the caller cannot reach: a comma-separated list of
// control ids, clicked in that order in every window the headless backend
// shows, skipping those the window lacks, hides or disables. A program that
// defines the observer below hears which of them each window has, so that it
// can tell a name that no window had (a misspelling).
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Platform/ui/Window.h"

namespace ui {

// The objects a page's scripts reach as window.<key>, each with the script
// names of the methods it exposes.
using WebScriptMethods = std::map<std::string, std::vector<std::string>>;

// What a backend's web engine reports of a web view's page, from the thread
// that runs the windows. Virtual, so that a toolkit module reaches the view's
// own code. Any call may close the window and so destroy the view, which
// then hears nothing more.
class WebPageEvents {
public:
    // A main-frame load began.
    virtual void PageStarted() = 0;
    // The page's answer arrived and replaces what the view showed; the
    // page's scripts have not run yet.
    virtual void PageCommitted(std::string const& url, long status) = 0;
    virtual void PageFinished() = 0;
    // The load failed before the page committed, or the committed page broke
    // off.
    virtual void PageFailed(std::string const& error) = 0;
    // A script of the page called window.<object>.<method>().
    virtual void PageCalledScript(std::string const& object, std::string const& method) = 0;
    // A link or script of the page asked for url in a new window, on the
    // user's action: the engine passes on the first request of each action
    // only (a click, a key or a touch), none of the page's own accord.
    virtual void PageAskedForNewWindow(std::string const& url, std::string const& frameName) = 0;

protected:
    ~WebPageEvents() {}
};

class WindowBackend {
public:
    virtual ~WindowBackend() {}
    virtual char const* Name() const = 0;
    // Shows the window centred on the screen, above its parent when it has
    // one; a shown window is brought to the front again.
    virtual void Show(Window& window) = 0;
    virtual void Close(Window& window) = 0;
    // Controls, title or size changed in the model.
    virtual void Sync(Window& window) = 0;
    // Runs the window modally until window.modalStopped. The window is shown.
    virtual void RunModal(Window& window) = 0;
    // The window is being destroyed.
    virtual void Forget(Window& window) = 0;

    // Web views. A backend with a web engine loads an http or https url into
    // the window's web view control, shown or not, and reports the page to
    // events from its event loop until ForgetWebView; a page that has not
    // answered within limitMs fails. It answers false when it has no web
    // engine (or not on this thread): the view then fetches the page itself.
    virtual bool LoadWebPage(Window& window, std::string const& controlId, std::string const& url, long limitMs,
                             WebPageEvents& events)
    {
        return false;
    }
    // The objects the page's scripts reach from now on, in the page shown
    // and in every later one, until they change again.
    virtual void SetWebScriptObjects(Window& window, std::string const& controlId, WebScriptMethods const& objects) {}
    // The view goes: its page reports nothing more.
    virtual void ForgetWebView(Window& window, std::string const& controlId) {}
};

// A test's script for a modal run: it gets the window and may click in it.
using ModalPresenter = std::function<void(Window&)>;

class HeadlessWindowBackend : public WindowBackend {
public:
    char const* Name() const override { return "headless"; }
    // Records and prints the window, then clicks the controls that
    // VARNOOK_WINDOW_CLICKS names (not again in a window shown by its own
    // clicks).
    void Show(Window& window) override;
    void Close(Window& window) override;
    void Sync(Window& window) override {}
    // Calls the presenter once; a run the presenter did not stop ends as if
    // the user closed the window (code 0).
    void RunModal(Window& window) override;
    void Forget(Window& window) override;

    void SetModalPresenter(ModalPresenter presenter);
    // The open windows, oldest first; the first open one with the title.
    std::vector<Window*> OpenWindows() const;
    Window* FindOpen(std::string const& title) const;
    void Reset();  // forgets the presenter

private:
    void ClickScripted(Window& window);

    std::vector<Window*> m_open;
    // Windows whose scripted clicks run; one destroyed meanwhile leaves.
    std::vector<Window*> m_clicking;
    ModalPresenter m_presenter;
};

HeadlessWindowBackend& HeadlessWindows();

// The ids VARNOOK_WINDOW_CLICKS names, in order; none when it is not set.
std::vector<std::string> ScriptedClickIds();

// The observer of scripted windows, found by this name in the process: told,
// for each window the headless backend shows while VARNOOK_WINDOW_CLICKS is
// set, its title and the ids of the list that it has a control for (hidden
// or disabled ones too), before they are clicked.
extern "C" typedef void (*ScriptedWindowObserverProc)(char const* title, char const* const* found, int count);
inline constexpr char kScriptedWindowObserverSymbol[] = "VKUIScriptedWindowShown";

// The backend windows go to; null restores the headless one. Not owned. Set
// it before any window is shown.
void SetWindowBackend(WindowBackend* backend);
WindowBackend& CurrentWindowBackend();

// Whether the process asks for the toolkit: a display is there (DISPLAY set)
// and VK_UI is not "headless". Without it every window, alert and panel is
// headless; with it, they are too when the toolkit does not start.
inline bool ToolkitWanted()
{
    char const* display = std::getenv("DISPLAY");
    char const* choice = std::getenv("VK_UI");
    return display && *display && !(choice && std::strcmp(choice, "headless") == 0);
}

// Chooses the backends of windows, alerts and panels once per process: the
// toolkit module at modulePath when ToolkitWanted() and the module starts,
// else headless. True when the toolkit was chosen. Later calls answer the
// first choice.
bool ChooseBackend(std::string const& modulePath);

// The toolkit module's entry point: makes its backends on the calling thread
// (the one that runs the windows), or answers false.
extern "C" typedef bool (*VKUICreateBackendsProc)(WindowBackend** windows, class AlertBackend** alerts,
                                                  class PanelBackend** panels);

// The toolkit module's answer whether it started: its backends were made (a
// display opened). A module loaded where the display could not be opened
// answers false, and the windows stay headless.
extern "C" typedef bool (*VKUIToolkitStartedProc)();
inline constexpr char kToolkitStartedSymbol[] = "VKUIToolkitStarted";

}  // namespace ui
