// The stand-in editor's command-line program: lists the plug-in's effects
// and their parameters, and renders a clip of image files through one
// effect into image files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace avxhost {

struct InputOption {
    unsigned index = 0;
    std::string file;  // a still, or a numbered sequence ("frame%04d.png")
};

struct ParameterOption {
    std::string name;
    bool key = false;  // a keyframe at `time`, else the constant value
    double time = 0.0;
    std::vector<double> values;
};

// What the user does in the effect's controls before the render, in order:
// press a button, or choose an item of a list (a preset, "Open preset...").
struct UpdateOption {
    enum class Kind { Press, Choose };
    Kind kind = Kind::Press;
    std::string name;  // the button or the list
    std::string item;  // the list item chosen
    int frame = 0;     // the clip's frame the action happens at
};

struct EditorOptions {
    enum class Action { Help, List, Describe, Render };
    Action action = Action::Help;
    bool all = false;  // --list: the effects registered hidden too
    std::string plugin;
    std::string effect;
    std::vector<InputOption> inputs;
    std::string output;
    int first = 0;       // the file number of the clip's frame 0
    int frames = -1;     // -1: as many as the first sequence input has files
                         // (first + frames - 1 never passes INT_MAX)
    double frameRate = 25.0;
    std::vector<ParameterOption> parameters;
    std::vector<UpdateOption> updates;
};

// The options of `args` (without the program name); false with the reason.
// A render's output name is checked here too: one of the kinds the editor
// writes, and a numbered name only with one %d or %0Nd.
bool ParseOptions(std::vector<std::string> const& args, EditorOptions* out, std::string* error);
std::string Usage(std::string const& program, std::string const& defaultPlugin);

// Runs the action: results on `out`, messages on `err`, a progress line on
// `err` when `terminal`. Answers the exit status: 0, 1 when the plug-in or a
// file fails (results that could not be written on `out` included, and an
// action in the effect's controls that the plug-in refused with an alert),
// 2 for options that cannot be carried out. Options are refused before the
// plug-in is loaded here, since it writes the user's settings as it loads:
// those that need its definitions are checked in a child process whose
// settings are scratch ones.
int RunEditor(EditorOptions const& options, std::FILE* out, std::FILE* err, bool terminal);

}  // namespace avxhost
