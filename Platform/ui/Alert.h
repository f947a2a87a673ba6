// Alerts of the window stand-in: a title, a message and up to three buttons
// (default, alternate, other); running one answers which button was pressed.
//
// The alert goes to the current backend. The headless one prints the alert
// to standard error and answers at once, as a test scripted it (presenter
// hook or answer queue), else with the request's unattended answer, else
// with the default button. It never waits for input, so no build ever
// blocks on an alert. A toolkit backend (the GTK3 module where a display is)
// plugs in through AlertBackend and SetAlertBackend.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

enum class AlertButton {
    Default = 0,
    Alternate = 1,
    Other = 2,
    // The alert could not be shown; callers treat it like the default button
    // unless they need to tell the two apart.
    Failed = -1,
};

struct AlertRequest {
    std::string title;
    std::string message;
    // An empty default title shows "OK"; an empty alternate or other title
    // leaves that button out.
    std::string defaultButton;
    std::string alternateButton;
    std::string otherButton;
    // What to answer when nobody can: a backend without a user (headless)
    // gives this when nothing is scripted. Unset means the default button.
    std::optional<AlertButton> unattendedAnswer;

    bool HasButton(AlertButton button) const;
    std::string ButtonTitle(AlertButton button) const;  // "" for an absent button
};

class AlertBackend {
public:
    virtual ~AlertBackend() {}
    virtual char const* Name() const = 0;
    // Shows the alert modally and answers which button was pressed; never
    // throws. An answer naming a button the alert does not have is not
    // allowed: RunAlert turns it into the default button.
    virtual AlertButton Run(AlertRequest const& request) = 0;
};

// A test's script for the headless backend: gets the request, answers.
using AlertPresenter = std::function<AlertButton(AlertRequest const&)>;

class HeadlessAlertBackend : public AlertBackend {
public:
    char const* Name() const override { return "headless"; }
    AlertButton Run(AlertRequest const& request) override;

    // Scripted answers. The presenter, when set, answers every alert; else
    // queued answers are used one per alert, first in first out.
    void SetPresenter(AlertPresenter presenter);
    void QueueAnswer(AlertButton answer);
    // Forgets the presenter, the queue and the record of shown alerts.
    void Reset();
    // Every alert run since the last Reset, oldest first.
    std::vector<AlertRequest> Shown() const;
};

// The process-wide headless backend (always there, whatever backend is current).
HeadlessAlertBackend& Headless();

// The backend alerts go to; null restores the headless one. Not owned.
void SetAlertBackend(AlertBackend* backend);
AlertBackend& CurrentAlertBackend();

// Runs an alert on the current backend. Safe from any thread. Once it was
// answered, the process's alert observer (below) hears of it.
AlertButton RunAlert(AlertRequest const& request);

// A host program that wants to know of every alert shown in its process,
// whichever module raises it and whatever the backend (the stand-in editor
// reports an alert that one of its scripted actions brought up), exports a
// C function of this name and type from its executable. The engine, the
// plug-in and the tools each carry their own copy of this code, so the
// observer is found by its name in the process rather than registered.
extern "C" typedef void (*AlertObserverProc)(char const* title, char const* message);
inline constexpr char kAlertObserverSymbol[] = "VKUIAlertShown";

}  // namespace ui
