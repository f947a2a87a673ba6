#include "Platform/host/CommandLine.h"

#include "Platform/host/Editor.h"
#include "Platform/host/ImageFiles.h"
#include "Platform/host/Progress.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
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
    if (at != std::string::npos) {
        if (!ParseDouble(name.substr(at + 1), &out->time))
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

}  // namespace

bool ParseOptions(std::vector<std::string> const& args, EditorOptions* out, std::string* error)
{
    EditorOptions options;
    bool listed = false, described = false, rendered = false;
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
        std::string v;
        if (arg == "-h" || arg == "--help") {
            *out = EditorOptions();
            return true;
        } else if (arg == "--list") {
            listed = true;
        } else if (arg == "--describe") {
            if (!value(&options.effect))
                return false;
            described = true;
        } else if (arg == "--plugin") {
            if (!value(&options.plugin))
                return false;
        } else if (arg == "--effect") {
            if (!value(&options.effect))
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
            options.inputs.push_back(input);
        } else if (arg == "--output") {
            if (!value(&options.output))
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
                *error = press ? "--press takes BUTTON[@FRAME]: \"" + v + "\""
                               : "--choose takes LIST=ITEM[@FRAME]: \"" + v + "\"";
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
           " [--plugin BUNDLE] --list\n"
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
           "renders a clip through one of its effects. FILE is a still or a numbered\n"
           "sequence (\"clip/frame%04d.png\", file K is frame 0); PNG and TIFF hold 8 bits,\n"
           "OpenEXR floats. Input N of the effect (default 0); the last input is the\n"
           "source of a filter, the one below it the layer it is composited over.\n"
           "The output is a sequence when the clip has several frames; its numbers\n"
           "follow the input's. Values are in the editor's units (--describe shows them).\n"
           "--press and --choose act in the effect's controls before the render, in\n"
           "order (\"--choose Preset=Open preset...\"); the open and save panels they\n"
           "bring up take their file from VARNOOK_OPEN_PANEL and VARNOOK_SAVE_PANEL.\n"
           "Without a display the windows they open (\"--press Info...\") print what they\n"
           "show, and VARNOOK_WINDOW_CLICKS names the controls clicked in them, in order\n"
           "(\"cropButton,okButton\").\n";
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

// Creates the folders above `path`.
bool MakeParents(std::string const& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string const folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The number of files of a sequence from `first` on, up to `most`.
int CountFiles(std::string const& pattern, int first, int most = 100000)
{
    int count = 0;
    struct stat st {};
    while (count < most && first <= INT_MAX - count && stat(FrameFileName(pattern, first + count).c_str(), &st) == 0)
        ++count;
    return count;
}

// The value of the list item named `item` in the layout of list `list`.
bool ListItemValue(std::vector<LayoutRecord> const& layouts, acfUID const& list, std::string const& item,
                   double* value)
{
    for (LayoutRecord const& layout : layouts) {
        if (layout.hasParameter && layout.parameter == list && layout.widget == ACF_WIDGET_LISTBOX) {
            for (LayoutRecord const& child : layout.children) {
                Value const* v = FindAttribute(child.attributes, ACFATTR_ParamDefinition_Default);
                if (Trimmed(child.name) == item && v && !v->Numbers().empty()) {
                    *value = v->Numbers()[0];
                    return true;
                }
            }
        }
        if (ListItemValue(layout.children, list, item, value))
            return true;
    }
    return false;
}

// The user's presses and choices, each with its update event; 0, or the
// exit status with its message.
int RunUpdates(EffectInstance& effect, ComponentRecord const& record, EditorOptions const& options, std::FILE* err)
{
    for (UpdateOption const& u : options.updates) {
        ParameterRecord const* parameter = effect.Parameters().FindByName(Widen(u.name));
        if (!parameter) {
            std::fprintf(err, "\"%s\" has no control \"%s\" (--describe lists them)\n", options.effect.c_str(),
                         u.name.c_str());
            return 2;
        }
        CallTime const at{static_cast<acfSInt32>(u.time), u.time, kAVXField_Both};
        ACFRESULT status = ACF_OK;
        if (u.kind == UpdateOption::Kind::Press) {
            status = effect.Press(parameter->id, at);
        } else {
            double value = 0.0;
            if (!ListItemValue(record.layouts, parameter->id, u.item, &value)) {
                std::fprintf(err, "the list \"%s\" has no item \"%s\"\n", u.name.c_str(), u.item.c_str());
                return 2;
            }
            status = effect.Change(parameter->id, {value}, at);
        }
        if (status != ACF_OK) {
            std::fprintf(err, "the plug-in failed the update of \"%s\" (%s)\n", u.name.c_str(), Hex(status).c_str());
            return 1;
        }
    }
    return 0;
}

void Describe(ComponentRecord const& effect, std::FILE* out)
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
            for (std::size_t i = 0; i < numbers.size(); ++i) {
                char number[32];
                std::snprintf(number, sizeof number, "%s%g", i ? "," : "", numbers[i]);
                line += number;
            }
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
}

int Render(Editor& editor, ComponentRecord const& record, EditorOptions const& options, std::FILE* err,
           bool terminal)
{
    unsigned inputs = 1;
    for (InputOption const& input : options.inputs)
        inputs = std::max(inputs, input.index + 1);
    int frames = options.frames;
    if (frames < 0) {
        frames = 1;
        for (InputOption const& input : options.inputs)
            if (IsSequencePattern(input.file)) {
                frames = CountFiles(input.file, options.first);
                if (frames == 0) {
                    std::fprintf(err, "no file \"%s\"\n", FrameFileName(input.file, options.first).c_str());
                    return 1;
                }
                // A gap ends the clip: the user learns why it is shorter.
                std::string const later = frames < 100000 && options.first <= INT_MAX - frames
                                              ? NextSequenceFile(input.file, options.first + frames)
                                              : std::string();
                if (!later.empty())
                    std::fprintf(err,
                                 "input %u: the clip ends at frame %d: there is no \"%s\", so \"%s\" and the files "
                                 "after it are left out\n",
                                 input.index, frames - 1, FrameFileName(input.file, options.first + frames).c_str(),
                                 later.c_str());
                break;
            }
    }
    // Every sequence has a file for every frame, before anything is rendered.
    for (InputOption const& input : options.inputs) {
        if (!IsSequencePattern(input.file))
            continue;
        int const files = CountFiles(input.file, options.first, frames);
        if (files < frames) {
            std::fprintf(err, "input %u: no file \"%s\" for frame %d of the clip's %d frames\n", input.index,
                         FrameFileName(input.file, options.first + files).c_str(), files, frames);
            return 1;
        }
    }
    bool const sequenceOut = IsSequencePattern(options.output);
    if (frames > 1 && !sequenceOut) {
        std::fprintf(err, "%d frames need a numbered output (\"%s\" has no %%d)\n", frames, options.output.c_str());
        return 2;
    }
    if (options.output.find('%') != std::string::npos && !sequenceOut) {
        std::fprintf(err, "the output \"%s\" is no numbered file name (one %%d or %%0Nd)\n", options.output.c_str());
        return 2;
    }

    ACFRESULT status = ACF_OK;
    std::unique_ptr<EffectInstance> effect = editor.CreateInstance(record, &status);
    if (!effect) {
        std::fprintf(err, "the plug-in made no instance of \"%s\" (%s)\n", options.effect.c_str(), Hex(status).c_str());
        return 1;
    }
    effect->SetClip({inputs, static_cast<unsigned>(frames), options.frameRate, 0});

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
        if (width && (picture->width != width || picture->height != height)) {
            std::fprintf(err, "input %u is %dx%d, another input %dx%d: the inputs need one size\n", input.index,
                         picture->width, picture->height, width, height);
            return 2;
        }
        width = picture->width;
        height = picture->height;
        files.back().RequireSize(width, height);
        effect->SetInput(input.index, std::move(source));
    }
    for (unsigned index = 0; index < inputs; ++index) {
        bool given = false;
        for (InputOption const& input : options.inputs)
            given = given || input.index == index;
        if (!given) {
            std::fprintf(err, "input %u is missing (inputs go from 0 to %u)\n", index, inputs - 1);
            return 2;
        }
    }

    for (ParameterOption const& p : options.parameters) {
        ParameterRecord const* parameter = effect->Parameters().FindByName(Widen(p.name));
        if (!parameter) {
            std::fprintf(err, "\"%s\" has no parameter \"%s\" (--describe lists them)\n", options.effect.c_str(),
                         p.name.c_str());
            return 2;
        }
        bool const ok = p.key ? effect->Parameters().AddKey(parameter->id, p.time, p.values)
                              : effect->Parameters().SetConstant(parameter->id, p.values);
        if (!ok) {
            std::fprintf(err, "\"%s\" takes %u value(s)\n", p.name.c_str(), ChannelCount(parameter->type));
            return 2;
        }
    }

    if ((status = effect->Initialize()) != ACF_OK) {
        std::fprintf(err, "the plug-in could not start \"%s\" (%s)\n", options.effect.c_str(), Hex(status).c_str());
        return 1;
    }
    if (int const updated = RunUpdates(*effect, record, options, err); updated != 0)
        return updated;
    if ((status = effect->BeginEffect()) != ACF_OK) {
        std::fprintf(err, "the plug-in could not start \"%s\" (%s)\n", options.effect.c_str(), Hex(status).c_str());
        return 1;
    }
    RenderProgress progress(frames, terminal, RenderProgress::SteadyClock(), err);
    SilencedStdout const quiet(progress.Shown());
    int result = 0;
    for (int f = 0; f < frames && result == 0; ++f) {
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
        if (!MakeParents(name) || !WritePicture(name, *output, &error)) {
            progress.Finish();
            std::fprintf(err, "%s\n", error.empty() ? ("cannot make the folder of \"" + name + "\"").c_str()
                                                    : error.c_str());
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

}  // namespace

int RunEditor(EditorOptions const& options, std::FILE* out, std::FILE* err, bool terminal)
{
    std::string error;
    std::unique_ptr<Editor> editor = Editor::Load(options.plugin, &error);
    if (!editor) {
        std::fprintf(err, "cannot load the plug-in \"%s\": %s\n", options.plugin.c_str(), error.c_str());
        return 1;
    }
    ACFRESULT const registered = editor->RegisterAll();
    if (registered < 0) {
        std::fprintf(err, "the plug-in's registration failed (%s)\n", Hex(registered).c_str());
        return 1;
    }
    if (options.action == EditorOptions::Action::List) {
        for (ComponentRecord const* effect : editor->Effects())
            std::fprintf(out, "%s\n", Narrow(effect->name).c_str());
        return 0;
    }
    ComponentRecord const* record = editor->FindEffect(Widen(options.effect));
    if (!record) {
        std::string names;
        for (ComponentRecord const* effect : editor->Effects())
            names += (names.empty() ? "" : ", ") + Narrow(effect->name);
        std::fprintf(err, "no effect \"%s\"; the plug-in has: %s\n", options.effect.c_str(), names.c_str());
        return 2;
    }
    if (options.action == EditorOptions::Action::Describe) {
        Describe(*record, out);
        return 0;
    }
    return Render(*editor, *record, options, err, terminal);
}

}  // namespace avxhost
