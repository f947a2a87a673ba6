/*
 * Builds an alert's answer and guarantees that it names a button the alert has, or Failed.
 * RunAlert hands the request to the current backend, then tells the host's observer, then checks
 * the answer. The headless backend starts from the request's unattended answer, lets the shared
 * script decide, and prints the outcome to stderr. Script and slot are process-level statics
 * behind accessor functions, so headless backend objects hold no state of their own.
 */
#include "Platform/ui/Alert.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

#include "Platform/ui/BackendSlot.h"
#include "Platform/ui/ScriptedAnswers.h"

namespace ui {

namespace {

// A function-local static is built on first use, once even with racing threads, so static
// initialisers elsewhere can already run alerts.
ScriptedAnswers<AlertRequest, AlertButton>& Script() {
    static ScriptedAnswers<AlertRequest, AlertButton> script;
    return script;
}

BackendSlot<AlertBackend>& Slot() {
    static BackendSlot<AlertBackend> slot;
    return slot;
}

char const* AnswerName(AlertButton button) {
    switch (button) {
    case AlertButton::Default: return "default";
    case AlertButton::Alternate: return "alternate";
    case AlertButton::Other: return "other";
    case AlertButton::Failed: break;
    }
    return "failed";
}

// One write, so alerts from several threads do not interleave line by line.
void PrintAlert(AlertRequest const& request, AlertButton answer, char const* source) {
    std::string text = "[alert] " + request.title + "\n" + request.message + "\n[buttons]";
    for (AlertButton b : {AlertButton::Default, AlertButton::Alternate, AlertButton::Other}) {
        if (!request.HasButton(b)) continue;
        // Brackets mark the default button: an empty default title with alternate "Cancel" prints
        // "[buttons] [OK] Cancel".
        text += b == AlertButton::Default ? " [" + request.ButtonTitle(b) + "]"
                                          : " " + request.ButtonTitle(b);
    }
    text += "\n[answer] ";
    text += answer == AlertButton::Failed ? std::string("(none)") : request.ButtonTitle(answer);
    text += " (";
    text += AnswerName(answer);
    text += ", ";
    text += source;
    text += ")\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

bool AlertRequest::HasButton(AlertButton button) const {
    switch (button) {
    case AlertButton::Default: return true;
    case AlertButton::Alternate: return !alternateButton.empty();
    case AlertButton::Other: return !otherButton.empty();
    case AlertButton::Failed: break;
    }
    // Failed is no button, so callers must test for it before reading false as an absent button.
    return false;
}

std::string AlertRequest::ButtonTitle(AlertButton button) const {
    switch (button) {
    case AlertButton::Default: return defaultButton.empty() ? "OK" : defaultButton;
    case AlertButton::Alternate: return alternateButton;
    case AlertButton::Other: return otherButton;
    case AlertButton::Failed: break;
    }
    return std::string();
}

AlertButton HeadlessAlertBackend::Run(AlertRequest const& request) {
    // The fallback answer and its label are set before the script is consulted, so both already
    // hold a value for an unscripted alert.
    AlertButton answer = request.unattendedAnswer.value_or(AlertButton::Default);
    char const* source = request.unattendedAnswer ? "unattended" : "no script";
    Script().Run(request, answer, source, AlertButton::Failed);
    // Failed is let through first; otherwise HasButton would reject it and turn it into the
    // default button.
    if (answer != AlertButton::Failed && !request.HasButton(answer)) {
        answer = AlertButton::Default;  // a button that is not there cannot be pressed
        source = "absent button";
    }
    PrintAlert(request, answer, source);
    return answer;
}

void HeadlessAlertBackend::SetPresenter(AlertPresenter presenter) {
    Script().SetPresenter(std::move(presenter));
}

void HeadlessAlertBackend::QueueAnswer(AlertButton answer) {
    Script().Queue(answer);
}

void HeadlessAlertBackend::Reset() {
    Script().Reset();
}

std::vector<AlertRequest> HeadlessAlertBackend::Shown() const {
    return Script().Shown();
}

HeadlessAlertBackend& Headless() {
    static HeadlessAlertBackend backend;
    return backend;
}

void SetAlertBackend(AlertBackend* backend) { Slot().Set(backend); }

AlertBackend& CurrentAlertBackend() { return Slot().Current(Headless()); }

AlertButton RunAlert(AlertRequest const& request) {
    AlertButton answer = CurrentAlertBackend().Run(request);
    // The lookup is repeated for each alert, and a null result means no observer is exported. The
    // observer runs on the calling thread, before RunAlert returns.
    if (auto const observer = reinterpret_cast<AlertObserverProc>(dlsym(RTLD_DEFAULT, kAlertObserverSymbol)))
        observer(request.title.c_str(), request.message.c_str());
    // Covers backends that do not check for themselves: Other with an empty otherButton comes back
    // as Default.
    if (answer != AlertButton::Failed && !request.HasButton(answer)) return AlertButton::Default;
    return answer;
}

}  // namespace ui
