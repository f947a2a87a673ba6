/*
 * Runs open and save panels and brings their answers into one form. RunPanel asks the current
 * backend, turns failures and empty answers into a cancel, trims surplus paths and adds a missing
 * extension for save panels. The headless backend takes its answer from the shared script, then
 * from the environment, and logs it to stderr. Script and slot are process-wide, so a test and the
 * code it drives see the same ones.
 */
#include "Platform/ui/Panels.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Platform/ui/BackendSlot.h"
#include "Platform/ui/ScriptedAnswers.h"

namespace ui {

namespace {

ScriptedAnswers<PanelRequest, PanelResult>& Script()
{
    static ScriptedAnswers<PanelRequest, PanelResult> script;
    return script;
}

BackendSlot<PanelBackend>& Slot()
{
    static BackendSlot<PanelBackend> slot;
    return slot;
}

// Works without the locale, so extensions compare alike under any user setting; bytes outside A to
// Z pass unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string const& a, std::string const& b)
{
    // Equal sizes also keep the index into b within bounds below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// One write, so panels from several threads do not interleave line by line.
void PrintPanel(PanelRequest const& request, PanelResult const& answer, char const* source)
{
    std::string text = request.kind == PanelKind::Save ? "[save panel]" : "[open panel]";
    if (!request.title.empty()) text += " " + request.title;
    text += "\n[folder] " + request.directory;
    if (request.kind == PanelKind::Save) text += "\n[name] " + request.suggestedName;
    text += "\n[types]";
    for (std::string const& type : request.fileTypes) text += " " + type;
    text += "\n[answer] ";
    if (answer.ok) {
        for (std::size_t i = 0; i < answer.paths.size(); ++i) text += (i ? " " : "") + answer.paths[i];
    } else {
        text += "(cancel)";
    }
    text += " (";
    text += source;
    text += ")\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

PanelResult HeadlessPanelBackend::Run(PanelRequest const& request)
{
    PanelResult answer = PanelResult::Cancelled();
    char const* source = "no script";
    Script().Run(request, answer, source, PanelResult::Cancelled());
    // The source still reads "no script" only if neither presenter nor queue answered, so a
    // scripted cancel is not overridden by the environment. The text is compared because equal
    // literals need not share an address.
    if (std::string(source) == "no script") {
        char const* path = std::getenv(PanelFileVariable(request.kind));
        if (path && *path) {
            answer = PanelResult::Chosen(path);
            source = "environment";
        }
    }
    PrintPanel(request, answer, source);
    return answer;
}

void HeadlessPanelBackend::SetPresenter(PanelPresenter presenter)
{
    Script().SetPresenter(std::move(presenter));
}

void HeadlessPanelBackend::QueueAnswer(PanelResult answer)
{
    Script().Queue(std::move(answer));
}

void HeadlessPanelBackend::Reset()
{
    Script().Reset();
}

std::vector<PanelRequest> HeadlessPanelBackend::Shown() const
{
    return Script().Shown();
}

HeadlessPanelBackend& HeadlessPanels()
{
    static HeadlessPanelBackend backend;
    return backend;
}

// The slot's lock covers the pointer, not a panel in progress, so a backend must outlive any Run
// already started on it.
void SetPanelBackend(PanelBackend* backend) { Slot().Set(backend); }

PanelBackend& CurrentPanelBackend() { return Slot().Current(HeadlessPanels()); }

PanelResult RunPanel(PanelRequest const& request)
{
    PanelResult answer;
    try {
        answer = CurrentPanelBackend().Run(request);
    } catch (...) {
        return PanelResult::Cancelled();
    }
    if (!answer.ok || answer.paths.empty() || answer.paths.front().empty()) return PanelResult::Cancelled();
    // The check above guarantees a first path; without it, resize could add an empty one.
    if (request.kind == PanelKind::Save || !request.allowsMultipleSelection) answer.paths.resize(1);
    if (request.kind == PanelKind::Save && !request.fileTypes.empty() && !request.fileTypes.front().empty()) {
        std::string& path = answer.paths.front();
        // With type "txt", /tmp/report.v2 becomes /tmp/report.v2.txt, while /tmp/A.TXT stays as it
        // is.
        if (!PathHasExtension(path, request.fileTypes.front())) path += "." + request.fileTypes.front();
    }
    return answer;
}

bool PathHasExtension(std::string const& path, std::string const& extension)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A dot in a folder name does not count: in "/a.b/c" the dot is at 2 and the last component
    // starts at 5.
    if (dot == std::string::npos || dot < start) return false;
    if (extension.empty()) return true;
    return EqualsIgnoringCase(path.substr(dot + 1), extension);
}

std::string HomeDirectory()
{
    if (char const* home = std::getenv("HOME")) {
        if (*home) return home;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit.
    if (size <= 0) size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir) {
        // pw_dir points into buffer; the returned string copies it before the buffer goes.
        return found->pw_dir;
    }
    return "/";
}

}  // namespace ui
