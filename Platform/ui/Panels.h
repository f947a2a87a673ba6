// Open and save panels of the window stand-in: the user picks a file to read
// or names one to write, or cancels.
//
// A panel goes to the current backend. The headless backend never waits for
// input: it answers as a test scripted it (presenter hook, answer queue or
// environment variable), else with a cancel, so an unattended process treats
// every panel as cancelled. A toolkit backend (the GTK3 module where a
// display is) plugs in through PanelBackend and SetPanelBackend; it too takes
// the file from the environment variable when one is set.
//
// RunPanel applies the panel's required file type whatever the backend:
// a chosen name that lacks the type's extension gets it appended, as the
// native save panel does.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ui {

enum class PanelKind {
    Open = 0,
    Save = 1,
};

// The environment variable that names the file a panel of this kind takes
// in a process no one answers it in.
inline char const* PanelFileVariable(PanelKind kind)
{
    return kind == PanelKind::Save ? "VARNOOK_SAVE_PANEL" : "VARNOOK_OPEN_PANEL";
}

struct PanelRequest {
    PanelKind kind = PanelKind::Open;
    std::string title;  // empty: the backend's usual title
    // Folder the panel starts in; empty: the backend's choice.
    std::string directory;
    // Save panels: the file name proposed in the name field.
    std::string suggestedName;
    // Extensions without the dot. Open panels show only files with one of
    // them (any file when empty); a save panel requires the first one.
    std::vector<std::string> fileTypes;
    // Open panels: whether several files may be chosen.
    bool allowsMultipleSelection = false;
};

struct PanelResult {
    bool ok = false;                 // false: cancelled or the panel could not be shown
    std::vector<std::string> paths;  // absolute paths of the chosen files when ok

    static PanelResult Cancelled() { return PanelResult(); }
    static PanelResult Chosen(std::string path)
    {
        PanelResult r;
        r.ok = true;
        r.paths.push_back(std::move(path));
        return r;
    }
};

class PanelBackend {
public:
    virtual ~PanelBackend() {}
    virtual char const* Name() const = 0;
    // Shows the panel modally; never throws. An ok answer without a path
    // counts as a cancel.
    virtual PanelResult Run(PanelRequest const& request) = 0;
};

// A test's script for the headless backend: gets the request, answers.
using PanelPresenter = std::function<PanelResult(PanelRequest const&)>;

class HeadlessPanelBackend : public PanelBackend {
public:
    char const* Name() const override { return "headless"; }
    PanelResult Run(PanelRequest const& request) override;

    // Scripted answers. The presenter, when set, answers every panel; else
    // queued answers are used one per panel, first in first out; else the
    // path in VARNOOK_OPEN_PANEL or VARNOOK_SAVE_PANEL (by the panel's kind)
    // is chosen when the variable is set and not empty, which scripts the
    // panels of another process or of a bundle the caller cannot reach; else
    // the panel is cancelled.
    void SetPresenter(PanelPresenter presenter);
    void QueueAnswer(PanelResult answer);
    // Forgets the presenter, the queue and the record of shown panels.
    void Reset();
    // Every panel run since the last Reset, oldest first.
    std::vector<PanelRequest> Shown() const;
};

// The process-wide headless backend (always there, whatever backend is current).
HeadlessPanelBackend& HeadlessPanels();

// The backend panels go to; null restores the headless one. Not owned.
void SetPanelBackend(PanelBackend* backend);
PanelBackend& CurrentPanelBackend();

// Runs a panel on the current backend. Safe from any thread.
PanelResult RunPanel(PanelRequest const& request);

// True when the last component of path ends in "." + extension, ignoring
// ASCII case; with an empty extension, when it has any extension at all.
bool PathHasExtension(std::string const& path, std::string const& extension);

// The user's home folder: $HOME, else the password database's entry; "/"
// when neither is known.
std::string HomeDirectory();

}  // namespace ui
