// The stand-in editor program's options and its frame file names. The input
// is the argument list, one argument per line. Whatever is accepted must be
// complete, each input, the effect and the output given once, every file
// name must give one file per frame, and no frame number of an accepted
// render passes the largest int.
#include "Platform/host/CommandLine.h"
#include "Platform/host/ImageFiles.h"
#include "fuzz/FuzzCheck.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void CheckFileName(std::string const& name)
{
    std::string const first = avxhost::FrameFileName(name, 0);
    std::string const later = avxhost::FrameFileName(name, 12345);
    if (avxhost::IsSequencePattern(name)) {
        RB_FUZZ_CHECK(first != later, "a sequence names one file for two frames");
        RB_FUZZ_CHECK(later.find("12345") != std::string::npos, "the frame number is missing from its file name");
    } else {
        RB_FUZZ_CHECK(first == name && later == name, "a still's name changed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    avxhost::EditorOptions options;
    std::string error;
    if (!avxhost::ParseOptions(args, &options, &error)) {
        RB_FUZZ_CHECK(!error.empty(), "a refusal without a reason");
        return 0;
    }
    using Action = avxhost::EditorOptions::Action;
    if (options.action != Action::Render)
        return 0;
    RB_FUZZ_CHECK(!options.inputs.empty() && !options.output.empty() && !options.effect.empty(),
                  "a render without its inputs, output or effect");
    RB_FUZZ_CHECK(options.frames == -1 || options.frames > 0, "a render of no frames");
    RB_FUZZ_CHECK(options.frameRate > 0.0 && std::isfinite(options.frameRate), "an unusable frame rate");
    unsigned given = 0;
    for (avxhost::InputOption const& input : options.inputs) {
        RB_FUZZ_CHECK(input.index < 8 && !input.file.empty(), "an input out of range");
        RB_FUZZ_CHECK(!(given & (1u << input.index)), "an input given twice");
        given |= 1u << input.index;
        CheckFileName(input.file);
    }
    CheckFileName(options.output);
    if (options.frames > 0)
        RB_FUZZ_CHECK(int64_t(options.first) + options.frames - 1 <= INT_MAX, "a frame number beyond the largest int");
    for (avxhost::UpdateOption const& u : options.updates)
        RB_FUZZ_CHECK(u.frame >= 0 && !u.name.empty(), "an action at no frame of the clip");
    for (avxhost::ParameterOption const& p : options.parameters) {
        RB_FUZZ_CHECK(!p.name.empty() && !p.values.empty(), "a parameter without its name or values");
        RB_FUZZ_CHECK(std::isfinite(p.time), "a key at no time");
        for (double v : p.values)
            RB_FUZZ_CHECK(std::isfinite(v), "a value that is not a number");
    }
    // The effect and the output, each named once: every option's value
    // skipped as the parser takes it.
    int effects = 0, outputs = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string const& arg = args[i];
        effects += arg == "--effect" || arg == "--describe";
        outputs += arg == "--output";
        bool const flag = arg == "--list" || arg == "--all" || arg == "-h" || arg == "--help";
        if (!flag)
            ++i;
    }
    RB_FUZZ_CHECK(effects == 1 && outputs == 1, "the effect or the output given twice");
    return 0;
}
