#include "Platform/host/CommandLine.h"

#include "Platform/cf/ReplacedFile.h"
#include "Platform/host/AddressRoom.h"
#include "Platform/host/Editor.h"
#include "Platform/host/FrameSources.h"
#include "Platform/host/ImageFiles.h"
#include "Platform/host/ImageHeaders.h"
#include "Platform/host/LoadedModules.h"
#include "Platform/host/OutputClash.h"
#include "Platform/host/Pacing.h"
#include "Platform/host/Progress.h"
#include "Platform/host/RaisedAlerts.h"
#include "Platform/host/ScratchSettings.h"
#include "Platform/host/ScriptedWindows.h"
#include "Platform/ui/Panels.h"
#include "Platform/ui/WindowBackend.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace avxhost {

namespace {

// A finite number written in full ("inf" and "nan" are refused).
bool ParseDouble(std::string const& text, double* out)
{
    char const* end = text.data() + text.size();
    auto const result = std::from_chars(text.data(), end, *out);
    return result.ec == std::errc() && result.ptr == end && !text.empty() && std::isfinite(*out);
}

bool ParseInt(std::string const& text, int* out)
{
    char const* end = text.data() + text.size();
    auto const result = std::from_chars(text.data(), end, *out);
    return result.ec == std::errc() && result.ptr == end && !text.empty();
}

// A frame of the clip: a whole number from 0 to INT_MAX ("12", "12.0", "1.2e1").
bool ParseFrame(std::string const& text, int* out)
{
    double v = 0.0;
    if (!ParseDouble(text, &v) || !(v >= 0.0 && v <= INT_MAX) || std::floor(v) != v)
        return false;
    *out = static_cast<int>(v);
    return true;
}

bool ParseNumbers(std::string const& text, std::vector<double>* out)
{
    out->clear();
    std::size_t start = 0;
    for (;;) {
        std::size_t const comma = text.find(',', start);
        double v = 0.0;
        if (!ParseDouble(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start), &v))
            return false;
        out->push_back(v);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// "NAME=V[,V...]" or, for a keyframe, "NAME@TIME=V[,V...]"; the name may
// hold blanks but no '=' (a key's name no '@').
bool ParseParameter(std::string const& text, bool key, ParameterOption* out)
{
    std::size_t const equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0)
        return false;
    std::string name = text.substr(0, equals);
    out->key = key;
    if (key) {
        std::size_t const at = name.rfind('@');
        if (at == std::string::npos || at == 0 || !ParseDouble(name.substr(at + 1), &out->time))
            return false;
        name.resize(at);
    }
    out->name = name;
    return ParseNumbers(text.substr(equals + 1), &out->values);
}

// "NAME[@FRAME]" of a button, or "LIST=ITEM[@FRAME]" of a list item; the
// names may hold blanks.
bool ParseUpdate(std::string const& text, UpdateOption::Kind kind, UpdateOption* out)
{
    std::string name = text;
    std::size_t const at = name.rfind('@');
    out->frame = 0;
    if (at != std::string::npos) {
        if (!ParseFrame(name.substr(at + 1), &out->frame))
            return false;
        name.resize(at);
    }
    out->kind = kind;
    if (kind == UpdateOption::Kind::Choose) {
        std::size_t const equals = name.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == name.size())
            return false;
        out->item = name.substr(equals + 1);
        name.resize(equals);
    }
    out->name = name;
    return !name.empty();
}

bool ParseInput(std::string const& text, InputOption* out)
{
    // "N=FILE" names the input; a bare file is input 0.
    std::size_t const equals = text.find('=');
    int index = 0;
    if (equals != std::string::npos && equals > 0 && ParseInt(text.substr(0, equals), &index)) {
        if (index < 0 || index > 7)
            return false;
        out->index = static_cast<unsigned>(index);
        out->file = text.substr(equals + 1);
    } else {
        out->index = 0;
        out->file = text;
    }
    return !out->file.empty();
}

// What the output's name says the file is: one of the kinds WritePicture
// writes (".png", ".tif", ".tiff", ".exr", any case), known before anything
// is read, rendered or made.
bool WritableKind(std::string const& path)
{
    std::size_t const slash = path.rfind('/');
    std::size_t const dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "png" || extension == "tif" || extension == "tiff" || extension == "exr";
}

}  // namespace

bool ParseOptions(std::vector<std::string> const& args, EditorOptions* out, std::string* error)
{
    EditorOptions options;
    bool listed = false, described = false, rendered = false;
    bool effectGiven = false, outputGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string const& arg = args[i];
        auto value = [&](std::string* v) {
            if (i + 1 >= args.size()) {
                *error = arg + " needs a value";
                return false;
            }
            *v = args[++i];
            return true;
        };
        // An option that names one thing, given once: a second value would
        // replace the first unseen.
        auto once = [&](std::string* v, bool* given, char const* what) {
            std::string const first = *v;
            if (!value(v))
                return false;
            if (*given) {
                *error = std::string(what) + " is given twice: \"" + first + "\" and \"" + *v + "\"";
                return false;
            }
            *given = true;
            return true;
        };
        std::string v;
        if (arg == "-h" || arg == "--help") {
            *out = EditorOptions();
            return true;
        } else if (arg == "--list") {
            listed = true;
        } else if (arg == "--all") {
            options.all = true;
        } else if (arg == "--describe") {
            if (!once(&options.effect, &effectGiven, "the effect"))
                return false;
            described = true;
        } else if (arg == "--plugin") {
            if (!value(&options.plugin))
                return false;
        } else if (arg == "--effect") {
            if (!once(&options.effect, &effectGiven, "the effect"))
                return false;
            rendered = true;
        } else if (arg == "--input") {
            InputOption input;
            if (!value(&v))
                return false;
            if (!ParseInput(v, &input)) {
                *error = "--input takes FILE or N=FILE with N from 0 to 7: \"" + v + "\"";
                return false;
            }
            // A second file would replace the first unseen.
            for (InputOption const& given : options.inputs) {
                if (given.index == input.index) {
                    *error = "input " + std::to_string(input.index) + " is given twice: \"" + given.file + "\" and \"" +
                             input.file + "\"";
                    return false;
                }
            }
            options.inputs.push_back(input);
        } else if (arg == "--output") {
            if (!once(&options.output, &outputGiven, "the output"))
                return false;
        } else if (arg == "--first" || arg == "--frames") {
            int n = 0;
            if (!value(&v))
                return false;
            if (!ParseInt(v, &n) || (arg == "--frames" && n <= 0)) {
                *error = arg + " takes " + (arg == "--frames" ? "a count above 0" : "a whole number") + ": \"" + v +
                         "\"";
                return false;
            }
            (arg == "--first" ? options.first : options.frames) = n;
        } else if (arg == "--fps") {
            if (!value(&v))
                return false;
            if (!ParseDouble(v, &options.frameRate) || !(options.frameRate > 0.0) || options.frameRate > 1000.0) {
                *error = "--fps takes a rate above 0: \"" + v + "\"";
                return false;
            }
        } else if (arg == "--set" || arg == "--key") {
            ParameterOption parameter;
            if (!value(&v))
                return false;
            if (!ParseParameter(v, arg == "--key", &parameter)) {
                *error = arg == "--set" ? "--set takes NAME=VALUE[,VALUE...]: \"" + v + "\""
                                        : "--key takes NAME@FRAME=VALUE[,VALUE...]: \"" + v + "\"";
                return false;
            }
            options.parameters.push_back(parameter);
        } else if (arg == "--press" || arg == "--choose") {
            UpdateOption update;
            if (!value(&v))
                return false;
            bool const press = arg == "--press";
            if (!ParseUpdate(v, press ? UpdateOption::Kind::Press : UpdateOption::Kind::Choose, &update)) {
                *error = std::string(press ? "--press takes BUTTON[@FRAME]" : "--choose takes LIST=ITEM[@FRAME]") +
                         ", FRAME a whole number from 0 to " + std::to_string(INT_MAX) + ": \"" + v + "\"";
                return false;
            }
            options.updates.push_back(update);
        } else {
            *error = "unknown option \"" + arg + "\"";
            return false;
        }
    }
    if (int(listed) + int(described) + int(rendered) > 1) {
        *error = "--list, --describe and --effect go alone";
        return false;
    }
    if ((described || rendered) && options.effect.empty()) {
        *error = "an effect has a name";
        return false;
    }
    if (options.all && !listed) {
        *error = "--all goes with --list";
        return false;
    }
    if (listed)
        options.action = EditorOptions::Action::List;
    else if (described)
        options.action = EditorOptions::Action::Describe;
    else if (rendered) {
        options.action = EditorOptions::Action::Render;
        if (options.inputs.empty() || options.output.empty()) {
            *error = "a render needs --input and --output";
            return false;
        }
        if (options.output.find('%') != std::string::npos && !IsSequencePattern(options.output)) {
            *error = "the output \"" + options.output + "\" is no numbered file name (one %d or %0Nd)";
            return false;
        }
        if (!WritableKind(options.output)) {
            *error = "the output \"" + options.output +
                     "\": the editor writes PNG, TIFF or OpenEXR files (.png, .tif, .exr)";
            return false;
        }
        // The file number of the last frame must be one too.
        if (options.frames > 0 && options.first > INT_MAX - (options.frames - 1)) {
            *error = "--first " + std::to_string(options.first) + " with --frames " + std::to_string(options.frames) +
                     " numbers frames beyond " + std::to_string(INT_MAX);
            return false;
        }
    } else if (!args.empty()) {
        *error = "nothing to do: give --list, --describe or --effect";
        return false;
    }
    *out = options;
    return true;
}

std::string Usage(std::string const& program, std::string const& defaultPlugin)
{
    return "usage: " + program +
           " [--plugin BUNDLE] --list [--all]\n"
           "       " +
           program +
           " [--plugin BUNDLE] --describe EFFECT\n"
           "       " +
           program +
           " [--plugin BUNDLE] --effect EFFECT --input [N=]FILE... --output FILE\n"
           "            [--first K] [--frames COUNT] [--fps RATE]\n"
           "            [--set NAME=VALUE[,VALUE...]]... [--key NAME@FRAME=VALUE[,VALUE...]]...\n"
           "            [--press BUTTON[@FRAME]]... [--choose LIST=ITEM[@FRAME]]...\n"
           "\n"
           "Loads the plug-in BUNDLE (default " +
           defaultPlugin +
           "), registers it and\n"
           "lists its effects (--all: also those left out at installation, marked\n"
           "\"hidden\"), describes an effect's parameters (a list's items follow it in\n"
           "order, one value and name a line), or renders a clip through an effect.\n"
           "FILE is a still or a numbered sequence (\"clip/frame%04d.png\", file K is\n"
           "frame 0); PNG and TIFF hold 8 bits, OpenEXR floats. Input N of the effect\n"
           "(default 0); the last input is the source of a filter, the one below it the\n"
           "layer it is composited over. The output is a PNG, TIFF or OpenEXR file, a\n"
           "sequence when the clip has several frames; its numbers follow the input's.\n"
           "Values are in the editor's units (--describe shows them).\n"
           "--press and --choose act in the effect's controls before the render, in\n"
           "order, at a whole FRAME (default 0), two actions on one control apart in\n"
           "time as a user's are:\n"
           "    --choose Preset=Sepia --choose \"Preset=Save preset...\"\n"
           "--press takes a button, --choose a list; --set and --key take neither, as a\n"
           "button and the preset list act only when pressed or chosen. A choice that\n"
           "the plug-in answers with an alert (a preset file it could not open or save)\n"
           "fails the run. The open and save panels take their file from\n"
           "VARNOOK_OPEN_PANEL and VARNOOK_SAVE_PANEL, which a choice that opens one\n"
           "needs unless the window toolkit started on a display.\n"
           "Without a display the windows they open (\"--press Info...\") print what they\n"
           "show, and VARNOOK_WINDOW_CLICKS names the controls clicked in them, in order\n"
           "(\"cropButton,okButton\"); a name that no window has fails the run.\n";
}

namespace {

std::string Hex(ACFRESULT status)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

std::string Trimmed(std::wstring const& name)
{
    std::string text = Narrow(name);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// While alive, what the plug-in prints on standard output is dropped: its
// per-frame trace would break the progress line.
class SilencedStdout {
public:
    explicit SilencedStdout(bool silence)
    {
        if (!silence)
            return;
        std::fflush(stdout);
        int const null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        m_saved = null >= 0 ? dup(STDOUT_FILENO) : -1;
        if (m_saved >= 0)
            dup2(null, STDOUT_FILENO);
        if (null >= 0)
            close(null);
    }
    ~SilencedStdout()
    {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }
    SilencedStdout(SilencedStdout const&) = delete;
    SilencedStdout& operator=(SilencedStdout const&) = delete;

private:
    int m_saved = -1;
};

// Creates the folders above `path`; false with the reason.
bool MakeParents(std::string const& path, std::string* error)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string const folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = "cannot make the folder \"" + folder + "\": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Errors of writing a file that an encoder may leave unreported (the PNG and
// OpenEXR encoders do not check the last flush of their file): one of these
// left in errno by a write that answered success means the file is cut.
bool LostWrite(int error) { return error == ENOSPC || error == EDQUOT || error == EIO || error == EFBIG; }

// One output frame, its folders made first. The frame is written to a file
// of its own beside the name and takes the name once complete, so that a
// frame that cannot be written whole leaves the file already there (an
// earlier render) as it was; a file the system refuses is named with the
// system's reason.
bool WriteFrame(std::string const& name, Picture const& picture, std::string* error)
{
    std::string const failed = "cannot write \"" + name + "\"";
    if (!MakeParents(name, error)) {
        *error = failed + ": " + *error;
        return false;
    }
    cf::ReplacedFile file;
    if (!file.Open(name, error)) {
        *error = failed + ": " + *error;
        return false;
    }
    errno = 0;
    bool const written = WritePicture(file.Path(), picture, error);
    int const why = errno;
    if (written && !LostWrite(why)) {
        if (file.Commit(error))
            return true;
        *error = failed + ": " + *error;
        return false;
    }
    if (!written) {
        // The encoder names the file it wrote; the user knows the output's.
        std::size_t const at = error->find(file.Path());
        if (at != std::string::npos)
            error->replace(at, file.Path().size(), name);
    } else {
        *error = failed;
    }
    // The encoder's own reason when it gave one, else the system's.
    if (*error == failed && why != 0)
        *error += std::string(": ") + std::strerror(why);
    return false;
}

struct ListItem {
    std::string name;
    double value = 0.0;
};

// The items of list `list`, in the order its pop-up menu shows them; empty
// when it is no list.
std::vector<ListItem> ListItems(std::vector<LayoutRecord> const& layouts, acfUID const& list)
{
    for (LayoutRecord const& layout : layouts) {
        if (layout.hasParameter && layout.parameter == list && layout.widget == ACF_WIDGET_LISTBOX) {
            std::vector<ListItem> items;
            for (LayoutRecord const& child : layout.children) {
                Value const* v = FindAttribute(child.attributes, ACFATTR_ParamDefinition_Default);
                if (v && !v->Numbers().empty())
                    items.push_back({Trimmed(child.name), v->Numbers()[0]});
            }
            return items;
        }
        std::vector<ListItem> items = ListItems(layout.children, list);
        if (!items.empty())
            return items;
    }
    return {};
}

// The widgets that show parameter `id` in the effect's window, in layout
// order; none for a parameter without a control.
void ControlWidgets(std::vector<LayoutRecord> const& layouts, acfUID const& id, std::vector<acfUID>* out)
{
    for (LayoutRecord const& layout : layouts) {
        if (layout.hasParameter && layout.parameter == id && !(layout.widget == acfUID_NULL))
            out->push_back(layout.widget);
        ControlWidgets(layout.children, id, out);
    }
}

// The kind of control `id` has, for messages ("slider"; empty when it has
// none), and whether one of its widgets is `widget`.
struct ControlKind {
    std::string name;
    bool is = false;
};

ControlKind KindOfControl(std::vector<LayoutRecord> const& layouts, acfUID const& id, acfUID const& widget)
{
    std::vector<acfUID> widgets;
    ControlWidgets(layouts, id, &widgets);
    ControlKind kind{widgets.empty() ? "" : "control of another kind"};
    static std::pair<acfUID, char const*> const names[] = {
        {ACF_WIDGET_BUTTON, "button"},       {ACF_WIDGET_LISTBOX, "list"},        {ACF_WIDGET_SLIDER, "slider"},
        {ACF_WIDGET_CHECKBOX, "check box"},  {ACF_WIDGET_RGBPICKER, "colour picker"},
        {ACF_WIDGET_TREADMILL, "treadmill"}, {ACF_WIDGET_LISTITEM, "list item"},
    };
    for (auto const& [uid, name] : names)
        if (!widgets.empty() && widgets.front() == uid)
            kind.name = name;
    for (acfUID const& w : widgets)
        kind.is = kind.is || w == widget;
    return kind;
}

// Whether the window toolkit started in this process: the engine chooses it
// when it loads, where a display is named, and a display that cannot be
// opened leaves its module loaded but its windows and panels headless.
bool ToolkitStarted()
{
    auto const started = reinterpret_cast<ui::VKUIToolkitStartedProc>(LoadedModuleEntry(ui::kToolkitStartedSymbol));
    return started && started();
}

// The panel a list item opens by its name, as a menu item's ellipsis says
// ("Open preset...", "Save preset..."); false for any other item.
bool OpensPanel(std::string const& item, ui::PanelKind* kind)
{
    auto const starts = [&item](char const* word) { return item.rfind(word, 0) == 0; };
    if (item.size() < 3 || item.compare(item.size() - 3, 3, "...") != 0 || !(starts("Open ") || starts("Save ")))
        return false;
    *kind = starts("Save ") ? ui::PanelKind::Save : ui::PanelKind::Open;
    return true;
}

std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// "0 None, 1 Overscan, ..." or "None, Overscan, ...".
std::string ItemList(std::vector<ListItem> const& items, bool values)
{
    std::string text;
    for (ListItem const& item : items)
        text += (text.empty() ? "" : ", ") + (values ? Number(item.value) + " " : std::string()) + item.name;
    return text;
}

bool IsFlagSet(Attributes const& attributes, acfUID const& flag)
{
    Value const* value = FindAttribute(attributes, flag);
    return value && !value->Numbers().empty() && value->Numbers()[0] != 0.0;
}

// "\"a\", \"b\"".
std::string QuotedList(std::vector<std::string> const& names)
{
    std::string text;
    for (std::string const& name : names)
        text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text;
}

// A user's press or choice, resolved against the effect's controls.
struct Action {
    UpdateOption const* option = nullptr;
    acfUID control = acfUID_NULL;
    double value = 0.0;  // the item's value, for a choice
};

// The options' parameter values set in the instance, and their presses and
// choices found among its controls, before any file is read. 0, or the exit
// status after its message.
int ApplyOptions(EffectInstance& effect, ComponentRecord const& record, EditorOptions const& options,
                 std::vector<Action>* actions, std::FILE* err)
{
    for (ParameterOption const& p : options.parameters) {
        ParameterRecord const* parameter = effect.Parameters().FindByName(Widen(p.name));
        if (!parameter) {
            std::fprintf(err, "\"%s\" has no parameter \"%s\" (--describe lists them)\n", options.effect.c_str(),
                         p.name.c_str());
            return 2;
        }
        // A button and a silent list (the presets) act only through the
        // user's press or choice: a value set would change nothing.
        std::string const option = (p.key ? "--key \"" : "--set \"") + p.name + "\"";
        ControlKind const kind = KindOfControl(record.layouts, parameter->id, ACF_WIDGET_BUTTON);
        if (kind.is) {
            std::fprintf(err, "%s: a button acts only when pressed: --press \"%s\"\n", option.c_str(),
                         p.name.c_str());
            return 2;
        }
        std::vector<ListItem> const items = ListItems(record.layouts, parameter->id);
        if (!items.empty() && IsFlagSet(parameter->attributes, ACFATTR_ParamDefinition_Silent)) {
            std::fprintf(err,
                         "%s: the list acts only when an item is chosen: --choose \"%s=ITEM\" (its items are %s)\n",
                         option.c_str(), p.name.c_str(), ItemList(items, false).c_str());
            return 2;
        }
        // A list takes the value of one of its items, as its pop-up menu does.
        for (std::size_t i = 0; i < p.values.size() && !items.empty(); ++i) {
            bool known = false;
            for (ListItem const& item : items)
                known = known || item.value == p.values[i];
            if (!known) {
                std::fprintf(err, "the list \"%s\" has no item %s; its items are %s\n", p.name.c_str(),
                             Number(p.values[i]).c_str(), ItemList(items, true).c_str());
                return 2;
            }
        }
        bool const ok = p.key ? effect.Parameters().AddKey(parameter->id, p.time, p.values)
                              : effect.Parameters().SetConstant(parameter->id, p.values);
        if (!ok) {
            std::fprintf(err, "\"%s\" takes %u value(s)\n", p.name.c_str(), ChannelCount(parameter->type));
            return 2;
        }
    }
    for (UpdateOption const& u : options.updates) {
        ParameterRecord const* parameter = effect.Parameters().FindByName(Widen(u.name));
        if (!parameter) {
            std::fprintf(err, "\"%s\" has no control \"%s\" (--describe lists them)\n", options.effect.c_str(),
                         u.name.c_str());
            return 2;
        }
        bool const press = u.kind == UpdateOption::Kind::Press;
        ControlKind const kind =
            KindOfControl(record.layouts, parameter->id, press ? ACF_WIDGET_BUTTON : ACF_WIDGET_LISTBOX);
        if (!kind.is) {
            std::string const option = press ? "--press \"" + u.name : "--choose \"" + u.name + "=" + u.item;
            std::string const wanted = press ? "button" : "list";
            std::fprintf(err, "%s\": %s\n", option.c_str(),
                         kind.name.empty() ? ("the parameter has no control, so no " + wanted).c_str()
                                           : ("the control is a " + kind.name + ", not a " + wanted).c_str());
            return 2;
        }
        Action action{&u, parameter->id, 0.0};
        if (!press) {
            std::vector<ListItem> const items = ListItems(record.layouts, parameter->id);
            bool found = false;
            for (ListItem const& item : items) {
                if (!found && item.name == u.item) {
                    action.value = item.value;
                    found = true;
                }
            }
            if (!found) {
                std::fprintf(err, "the list \"%s\" has no item \"%s\"%s%s\n", u.name.c_str(), u.item.c_str(),
                             items.empty() ? "" : "; its items are ", ItemList(items, false).c_str());
                return 2;
            }
        }
        actions->push_back(action);
    }
    return 0;
}

// Without the toolkit a panel takes its file from the environment, and one
// without a file is cancelled: nothing would be saved or opened, and the run
// would look fine. 0, or 2 after the message.
int CheckPanels(EditorOptions const& options, bool toolkit, std::FILE* err)
{
    for (UpdateOption const& u : options.updates) {
        ui::PanelKind panel = ui::PanelKind::Open;
        char const* file = nullptr;
        if (u.kind == UpdateOption::Kind::Choose && OpensPanel(u.item, &panel) && !toolkit &&
            !((file = std::getenv(ui::PanelFileVariable(panel))) && *file)) {
            std::fprintf(err, "--choose \"%s=%s\" opens %s panel: without a display, %s names the file it takes\n",
                         u.name.c_str(), u.item.c_str(), panel == ui::PanelKind::Save ? "a save" : "an open",
                         ui::PanelFileVariable(panel));
            return 2;
        }
    }
    return 0;
}

// The user's presses and choices, each with its update event, a second one
// on the same control only once it cannot be taken for a repeat. A choice
// that the plug-in answered with an alert was refused. 0, or the exit
// status with its message.
int RunActions(EffectInstance& effect, std::vector<Action> const& actions, ActionPacer& pacer, std::FILE* err)
{
    for (Action const& a : actions) {
        UpdateOption const& u = *a.option;
        CallTime const at{u.frame, static_cast<double>(u.frame), kAVXField_Both};
        pacer.Before(a.control);
        TakeRaisedAlerts();
        ACFRESULT const status = u.kind == UpdateOption::Kind::Press ? effect.Press(a.control, at)
                                                                     : effect.Change(a.control, {a.value}, at);
        pacer.After(a.control);
        if (status != ACF_OK) {
            std::fprintf(err, "the plug-in failed the update of \"%s\" (%s)\n", u.name.c_str(), Hex(status).c_str());
            return 1;
        }
        std::vector<RaisedAlert> const alerts = TakeRaisedAlerts();
        if (u.kind == UpdateOption::Kind::Choose && !alerts.empty()) {
            std::string why;
            for (RaisedAlert const& alert : alerts)
                why += (why.empty() ? "" : "; ") + alert.title + (alert.message.empty() ? "" : ": " + alert.message);
            std::fprintf(err, "--choose \"%s=%s\" failed: %s\n", u.name.c_str(), u.item.c_str(), why.c_str());
            return 1;
        }
    }
    return 0;
}

// What the results' writes came to: standard output may be a full disk or
// a closed pipe. Every write is checked, and the first failure's reason kept.
class Results {
public:
    explicit Results(std::FILE* out) : m_out(out) {}

    void Line(std::string const& text)
    {
        if (m_error == 0 && (std::fputs(text.c_str(), m_out) == EOF || std::fputc('\n', m_out) == EOF))
            m_error = errno ? errno : EIO;
    }
    // 0 once every result reached the file, else 1 after saying why.
    int Finish(std::FILE* err)
    {
        if (m_error == 0 && std::fflush(m_out) != 0)
            m_error = errno ? errno : EIO;
        if (m_error == 0)
            return 0;
        std::fprintf(err, "cannot write the results: %s\n", std::strerror(m_error));
        return 1;
    }

private:
    std::FILE* m_out;
    int m_error = 0;
};

void Describe(ComponentRecord const& effect, Results& out)
{
    for (ParameterRecord const& p : effect.parameters) {
        std::string line = Trimmed(p.name) + "\t" + TypeName(p.type);
        for (auto const& [label, id] : {std::pair<char const*, acfUID>{"default", ACFATTR_ParamDefinition_Default},
                                        {"minimum", ACFATTR_ParamDefinition_Minimum},
                                        {"maximum", ACFATTR_ParamDefinition_Maximum}}) {
            Value const* value = FindAttribute(p.attributes, id);
            if (!value || value->Numbers().empty())
                continue;
            line += std::string("\t") + label + " ";
            std::vector<double> numbers = value->Numbers();
            // Shown in the units values are set in.
            if (id == ACFATTR_ParamDefinition_Default && p.type == ACFTypeID_Point2D)
                for (double& n : numbers)
                    n /= 1000.0;
            if (id == ACFATTR_ParamDefinition_Default && p.type == ACFTypeID_ColorRGB)
                for (double& n : numbers)
                    n /= 255.0;
            for (std::size_t i = 0; i < numbers.size(); ++i)
                line += (i ? "," : "") + Number(numbers[i]);
        }
        out.Line(line);
        // A list's items as its pop-up menu shows them, each with its value.
        for (ListItem const& item : ListItems(effect.layouts, p.id))
            out.Line("\t" + Number(item.value) + "\t" + item.name);
    }
}

bool IsHidden(ComponentRecord const& effect) { return IsFlagSet(effect.attributes, ACFATTR_Effect_Hidden); }

// The bytes of a picture of that size, as Picture::Make takes them.
long long FrameBytes(long long width, long long height) { return 4 * std::max(0LL, width) * std::max(0LL, height); }

// Input `index` is `width` x `height`, another input of the render not: 2
// after the message.
int TwoSizes(unsigned index, long long width, long long height, long long otherWidth, long long otherHeight,
             std::FILE* err)
{
    std::fprintf(err, "input %u is %lldx%lld, another input %lldx%lld: the inputs need one size\n", index, width,
                 height, otherWidth, otherHeight);
    return 2;
}

// What a render takes from its options: the effect's inputs and the clip's
// frames.
struct RenderPlan {
    unsigned inputs = 1;
    int frames = 1;
};

// The render's options that need no plug-in, checked before it is loaded:
// every input given, a file for every frame, the output's numbering, no
// output among the inputs, the panels' files where no toolkit can start. 0,
// or the exit status after its message.
int PlanRender(EditorOptions const& options, RenderPlan* plan, std::FILE* err)
{
    unsigned& inputs = plan->inputs;
    for (InputOption const& input : options.inputs)
        inputs = std::max(inputs, input.index + 1);
    for (unsigned index = 0; index < inputs; ++index) {
        bool given = false;
        for (InputOption const& input : options.inputs)
            given = given || input.index == index;
        if (!given) {
            std::fprintf(err, "input %u is missing (inputs go from 0 to %u)\n", index, inputs - 1);
            return 2;
        }
    }
    int& frames = plan->frames;
    frames = options.frames;
    if (frames < 0) {
        frames = 1;
        for (InputOption const& input : options.inputs)
            if (IsSequencePattern(input.file)) {
                SequenceClip const clip = CountSequenceClip(input.file, options.first);
                frames = clip.frames;
                if (frames == 0) {
                    std::fprintf(err, "no file \"%s\"\n", FrameFileName(input.file, options.first).c_str());
                    return 1;
                }
                if (!clip.note.empty())
                    std::fprintf(err, "input %u: %s\n", input.index, clip.note.c_str());
                break;
            }
    }
    // Every sequence has a file for every frame, before anything is rendered.
    for (InputOption const& input : options.inputs) {
        if (!IsSequencePattern(input.file))
            continue;
        int const files = CountSequenceFiles(input.file, options.first, frames);
        if (files < frames) {
            std::fprintf(err, "input %u: no file \"%s\" for frame %d of the clip's %d frames\n", input.index,
                         FrameFileName(input.file, options.first + files).c_str(), files, frames);
            return 1;
        }
    }
    if (frames > 1 && !IsSequencePattern(options.output)) {
        std::fprintf(err, "%d frames need a numbered output (\"%s\" has no %%d)\n", frames, options.output.c_str());
        return 2;
    }
    // Before anything is read or written: a frame written over an input
    // would be read back rendered, as its own or a neighbour's input.
    if (OutputClash const clash = FindOutputClash(options.inputs, options.output, options.first, frames);
        !clash.output.empty()) {
        std::fprintf(err, "the output \"%s\" is input %u's file \"%s\": an output cannot be one of the inputs\n",
                     clash.output.c_str(), clash.input, clash.inputFile.c_str());
        return 2;
    }

    // Inputs of two sizes, as their headers say; one that cannot be read is
    // told when it is read.
    long long width = 0, height = 0;
    for (InputOption const& input : options.inputs) {
        ImageHeader header;
        std::string unread;
        if (!ReadImageHeader(FrameFileName(input.file, options.first), &header, &unread))
            continue;
        if (width && (header.width != width || header.height != height))
            return TwoSizes(input.index, header.width, header.height, width, height, err);
        width = header.width;
        height = header.height;
    }
    // A display that cannot be opened is known only once the plug-in has
    // tried it.
    return ui::ToolkitWanted() ? 0 : CheckPanels(options, false, err);
}

int Render(Editor& editor, ComponentRecord const& record, EditorOptions const& options, RenderPlan const& plan,
           std::FILE* err, bool terminal)
{
    unsigned const inputs = plan.inputs;
    int const frames = plan.frames;
    ACFRESULT status = ACF_OK;
    std::unique_ptr<EffectInstance> effect = editor.CreateInstance(record, &status);
    if (!effect) {
        std::fprintf(err, "the plug-in made no instance of \"%s\" (%s)\n", options.effect.c_str(), Hex(status).c_str());
        return 1;
    }
    effect->SetClip({inputs, static_cast<unsigned>(frames), options.frameRate, 0});
    std::vector<Action> actions;
    if (int const refused = ApplyOptions(*effect, record, options, &actions, err); refused != 0)
        return refused;
    if (int const refused = CheckPanels(options, ToolkitStarted(), err); refused != 0)
        return refused;

    // Under an address-space limit the GL driver and the image primitives'
    // threads keep their room beside every frame the editor takes until the
    // first render has started them: the inputs' first frames (their size
    // from the files' headers) and the output frame.
    std::string tight;
    long long headerBytes = 0;
    for (InputOption const& input : options.inputs) {
        ImageHeader header;
        std::string unread;
        // A picture larger than the editor reads is refused by the reader.
        if (ReadImageHeader(FrameFileName(input.file, options.first), &header, &unread) &&
            header.width <= kMaxPictureSide && header.height <= kMaxPictureSide &&
            header.width * header.height <= kMaxPicturePixels)
            headerBytes = std::max(headerBytes, FrameBytes(header.width, header.height));
    }
    if (!ThreadsRoomRemains(static_cast<std::size_t>(headerBytes) * (options.inputs.size() + 1), &tight)) {
        std::fprintf(err, "%s\n", tight.c_str());
        return 1;
    }

    // Every input in place, its first frame read to learn the frame size.
    std::vector<FileFrames> files;
    int width = 0, height = 0;
    for (InputOption const& input : options.inputs) {
        files.emplace_back(input.file, options.first, frames);
        FrameSource source = files.back().Source();
        std::shared_ptr<Picture> picture = source(0, kAVXField_Both, kAVXFieldMode_Progressive);
        if (!picture) {
            std::fprintf(err, "input %u: %s\n", input.index, files.back().Error().c_str());
            return 1;
        }
        if (width && (picture->width != width || picture->height != height))
            return TwoSizes(input.index, picture->width, picture->height, width, height, err);
        width = picture->width;
        height = picture->height;
        files.back().RequireSize(width, height);
        effect->SetInput(input.index, std::move(source));
    }

    // Before anything can start the GL: a render, or the GPU details that
    // Info's window shows.
    std::size_t const outputBytes = static_cast<std::size_t>(FrameBytes(width, height));
    if (!ThreadsRoomRemains(outputBytes, &tight)) {
        std::fprintf(err, "%s\n", tight.c_str());
        return 1;
    }
    if ((status = effect->Initialize()) != ACF_OK) {
        std::fprintf(err, "the plug-in could not start \"%s\" (%s)\n", options.effect.c_str(), Hex(status).c_str());
        return 1;
    }
    ActionPacer pacer(ActionPacer::SteadyClock(), ActionPacer::Sleep());
    if (int const failed = RunActions(*effect, actions, pacer, err); failed != 0)
        return failed;
    // A name of the click list that no window had is a click that never
    // happened, most likely misspelt.
    if (ScriptedWindows const shown = TakeScriptedWindows(); !shown.unknown.empty()) {
        std::fprintf(err, "VARNOOK_WINDOW_CLICKS names %s: no control of the window%s %s\n",
                     QuotedList(shown.unknown).c_str(), shown.titles.size() > 1 ? "s" : "",
                     QuotedList(shown.titles).c_str());
        return 1;
    }
    if ((status = effect->BeginEffect()) != ACF_OK) {
        std::fprintf(err, "the plug-in could not start \"%s\" (%s)\n", options.effect.c_str(), Hex(status).c_str());
        return 1;
    }
    RenderProgress progress(frames, terminal, RenderProgress::SteadyClock(), err);
    SilencedStdout const quiet(progress.Shown());
    int result = 0;
    for (int f = 0; f < frames && result == 0; ++f) {
        if (f == 0 && !ThreadsRoomRemains(outputBytes, &tight)) {
            progress.Finish();
            std::fprintf(err, "frame 0: %s\n", tight.c_str());
            result = 1;
            break;
        }
        std::shared_ptr<Picture> output;
        try {
            output = Picture::Make(width, height);
        } catch (std::bad_alloc const&) {
            status = ACF_E_OUTOFMEMORY;
        }
        if (output)
            status = effect->Render({f, static_cast<double>(f)}, output);
        if (status == ACF_E_OUTOFMEMORY) {
            progress.Finish();
            std::fprintf(err, "frame %d: not enough memory for a %d x %d frame\n", f, width, height);
            result = 1;
            break;
        }
        std::string why;
        for (FileFrames const& file : files)
            if (why.empty())
                why = file.Error();
        // A neighbouring frame that could not be read stops the render too.
        if (status == ACF_OK && !why.empty()) {
            progress.Finish();
            std::fprintf(err, "frame %d: %s\n", f, why.c_str());
            result = 1;
            break;
        }
        if (status != ACF_OK) {
            progress.Finish();
            std::fprintf(err, "frame %d: the render failed (%s)%s%s\n", f, Hex(status).c_str(), why.empty() ? "" : ": ",
                         why.c_str());
            result = 1;
            break;
        }
        std::string const name = FrameFileName(options.output, options.first + f);
        std::string error;
        if (!WriteFrame(name, *output, &error)) {
            progress.Finish();
            std::fprintf(err, "%s\n", error.c_str());
            result = 1;
            break;
        }
        progress.FrameDone();
    }
    if (result == 0)
        progress.Finish();
    effect->EndEffect();
    return result;
}

// The plug-in loaded and registered; null after the message.
std::unique_ptr<Editor> LoadPlugin(EditorOptions const& options, std::FILE* err)
{
    std::string error;
    std::unique_ptr<Editor> editor = Editor::Load(options.plugin, &error);
    if (!editor) {
        std::fprintf(err, "cannot load the plug-in \"%s\": %s\n", options.plugin.c_str(), error.c_str());
        return nullptr;
    }
    ACFRESULT const registered = editor->RegisterAll();
    if (registered < 0) {
        std::fprintf(err, "the plug-in's registration failed (%s)\n", Hex(registered).c_str());
        return nullptr;
    }
    return editor;
}

// The effect the options name; null after the message.
ComponentRecord const* FindNamedEffect(Editor const& editor, EditorOptions const& options, std::FILE* err)
{
    ComponentRecord const* record = editor.FindEffect(Widen(options.effect));
    if (!record) {
        std::string names;
        for (ComponentRecord const* effect : editor.Effects())
            if (!IsHidden(*effect))
                names += (names.empty() ? "" : ", ") + Narrow(effect->name);
        std::fprintf(err, "no effect \"%s\"; the plug-in has: %s\n", options.effect.c_str(), names.c_str());
    }
    return record;
}

// The options that need the plug-in's definitions (the effect, its
// parameters, values and controls), checked where the plug-in's loading
// cannot write the user's settings: a refused command leaves them as they
// were. 0, or 2 after the message; whatever else fails there is found again
// and told by the run itself.
int CheckDefinitions(EditorOptions const& options, RenderPlan const& plan, std::FILE* err)
{
    ScratchRun const run = RunWithScratchSettings([&](std::FILE* messages) {
        std::unique_ptr<Editor> editor = LoadPlugin(options, messages);
        if (!editor)
            return 1;
        ComponentRecord const* record = FindNamedEffect(*editor, options, messages);
        if (!record)
            return 2;
        if (options.action != EditorOptions::Action::Render)
            return 0;
        ACFRESULT status = ACF_OK;
        std::unique_ptr<EffectInstance> effect = editor->CreateInstance(*record, &status);
        if (!effect)
            return 1;
        effect->SetClip({plan.inputs, static_cast<unsigned>(plan.frames), options.frameRate, 0});
        std::vector<Action> actions;
        return ApplyOptions(*effect, *record, options, &actions, messages);
    });
    if (!run.ran || run.status != 2)
        return 0;
    std::fputs(run.message.c_str(), err);
    return 2;
}

}  // namespace

int RunEditor(EditorOptions const& options, std::FILE* out, std::FILE* err, bool terminal)
{
    RenderPlan plan;
    if (options.action == EditorOptions::Action::Render)
        if (int const refused = PlanRender(options, &plan, err); refused != 0)
            return refused;
    if (options.action != EditorOptions::Action::List)
        if (int const refused = CheckDefinitions(options, plan, err); refused != 0)
            return refused;
    std::unique_ptr<Editor> editor = LoadPlugin(options, err);
    if (!editor)
        return 1;
    Results results(out);
    if (options.action == EditorOptions::Action::List) {
        // As an editor's effect palette: what the installation left out is
        // not there, unless asked for.
        for (ComponentRecord const* effect : editor->Effects()) {
            bool const hidden = IsHidden(*effect);
            if (!hidden || options.all)
                results.Line(Narrow(effect->name) + (hidden ? "\thidden" : ""));
        }
        return results.Finish(err);
    }
    ComponentRecord const* record = FindNamedEffect(*editor, options, err);
    if (!record)
        return 2;
    if (options.action == EditorOptions::Action::Describe) {
        Describe(*record, results);
        return results.Finish(err);
    }
    return Render(*editor, *record, options, plan, err, terminal);
}

}  // namespace avxhost
