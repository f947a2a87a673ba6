// Where windows are shown. The headless backend (the default, and the only
// one without a display) keeps the model only: it records which windows are
// open, prints each window it shows to standard error (its title and the
// visible controls' texts), and a modal run answers at once after a test's
// script had its turn. A toolkit backend plugs in through SetWindowBackend.
//
// VARNOOK_WINDOW_CLICKS scripts the user of the headless windows of another
// process or of a bundle the caller cannot reach: a comma-separated list of
// control ids, clicked in that order in every window the headless backend
// shows, skipping those the window lacks, hides or disables.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Platform/ui/Window.h"

namespace ui {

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
    // Whether a web view's page is shown inside its window (the headless
    // model keeps it there); otherwise a committed page goes to the default
    // browser and the view shows its address.
    virtual bool HostsWebPages() const { return true; }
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

// The backend windows go to; null restores the headless one. Not owned. Set
// it before any window is shown.
void SetWindowBackend(WindowBackend* backend);
WindowBackend& CurrentWindowBackend();

// Chooses the backends of windows, alerts and panels once per process: the
// toolkit module at modulePath when a display is there (DISPLAY set and
// VK_UI not "headless") and the module starts, else headless. True when the
// toolkit was chosen. Later calls answer the first choice.
bool ChooseBackend(std::string const& modulePath);

// The toolkit module's entry point: makes its backends on the calling thread
// (the one that runs the windows), or answers false.
extern "C" typedef bool (*VKUICreateBackendsProc)(WindowBackend** windows, class AlertBackend** alerts,
                                                  class PanelBackend** panels);

}  // namespace ui
