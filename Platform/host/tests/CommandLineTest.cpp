// The editor program's options: what each form means and which are refused.
#include "Platform/host/CommandLine.h"
#include "Platform/host/ImageFiles.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using avxhost::EditorOptions;
using Action = EditorOptions::Action;

// One options object is reused for all the parses, so they also check that an earlier result does
// not show through: the empty command line must give Help although the object last held Describe.
TEST(EditorOptions, Accepted)
{
    std::string error;
    EditorOptions o;
    ASSERT_TRUE(avxhost::ParseOptions({"--plugin", "/p/ReelBasics.avx", "--list"}, &o, &error)) << error;
    EXPECT_EQ(o.action, Action::List);
    EXPECT_EQ(o.plugin, "/p/ReelBasics.avx");

    ASSERT_TRUE(avxhost::ParseOptions({"--describe", "Color Mender"}, &o, &error)) << error;
    EXPECT_EQ(o.action, Action::Describe);
    EXPECT_EQ(o.effect, "Color Mender");

    ASSERT_TRUE(avxhost::ParseOptions({}, &o, &error));
    EXPECT_EQ(o.action, Action::Help);

    ASSERT_TRUE(avxhost::ParseOptions({"--effect", "Flash Calm", "--input", "in/f%03d.png", "--input", "2=matte.png",
                                       "--output", "out/f%03d.exr", "--first", "-2", "--frames", "9", "--fps",
                                       "29.97", "--set", "Sample=1,0.5,.25", "--key", "Threshold @ x@4.5=70",
                                       "--set", "Odd=Name=-1e-3"},
                                      &o, &error))
        << error;
    // No option names this action; it follows from an effect with its input and output.
    EXPECT_EQ(o.action, Action::Render);
    // An assertion rather than an expectation, as the lines below index the list and must not run
    // if it is shorter.
    ASSERT_EQ(o.inputs.size(), 2u);
    EXPECT_EQ(o.inputs[0].index, 0u);
    EXPECT_EQ(o.inputs[0].file, "in/f%03d.png");
    EXPECT_EQ(o.inputs[1].index, 2u);
    EXPECT_EQ(o.inputs[1].file, "matte.png");
    EXPECT_EQ(o.output, "out/f%03d.exr");
    // File numbers may be negative: 9 frames from -2 run to 6.
    EXPECT_EQ(o.first, -2);
    EXPECT_EQ(o.frames, 9);
    EXPECT_DOUBLE_EQ(o.frameRate, 29.97);
    ASSERT_EQ(o.parameters.size(), 3u);
    EXPECT_EQ(o.parameters[0].name, "Sample");
    // Both options fill the same list in command-line order; this flag tells a fixed value from a
    // keyframe, whose time is checked below.
    EXPECT_FALSE(o.parameters[0].key);
    EXPECT_EQ(o.parameters[0].values, (std::vector<double>{1.0, 0.5, 0.25}));
    EXPECT_EQ(o.parameters[1].name, "Threshold @ x");
    EXPECT_TRUE(o.parameters[1].key);
    EXPECT_DOUBLE_EQ(o.parameters[1].time, 4.5);
    EXPECT_EQ(o.parameters[1].values, (std::vector<double>{70.0}));
    EXPECT_EQ(o.parameters[2].name, "Odd=Name") << "the value follows the last '='";
    // Compared exactly, so "-1e-3" has to parse to the very double the literal gives.
    EXPECT_EQ(o.parameters[2].values, (std::vector<double>{-0.001}));

    // An update without '@' falls on frame 0. A frame may be written as a decimal if it is whole:
    // "3.0" is taken here, while Refused has "3.5" turned down. 2147483647 is the largest int and
    // still allowed.
    ASSERT_TRUE(avxhost::ParseOptions({"--effect", "X", "--input", "a.png", "--output", "b.png", "--press",
                                       "Info...", "--choose", "Preset=Open preset...@12", "--press",
                                       "Help...@2147483647", "--press", "Help...@3.0"},
                                      &o, &error))
        << error;
    using Kind = avxhost::UpdateOption::Kind;
    // Presses and choices share one list, in the order given.
    ASSERT_EQ(o.updates.size(), 4u);
    EXPECT_EQ(o.updates[0].kind, Kind::Press);
    EXPECT_EQ(o.updates[0].name, "Info...");
    EXPECT_EQ(o.updates[0].frame, 0);
    EXPECT_EQ(o.updates[1].kind, Kind::Choose);
    EXPECT_EQ(o.updates[1].name, "Preset");
    EXPECT_EQ(o.updates[1].item, "Open preset...");
    EXPECT_EQ(o.updates[1].frame, 12);
    EXPECT_EQ(o.updates[2].name, "Help...");
    EXPECT_EQ(o.updates[2].frame, 2147483647);
    EXPECT_EQ(o.updates[3].frame, 3);

    // Listing is the form that takes --all; Refused checks it alone, beside --describe and beside
    // a render.
    ASSERT_TRUE(avxhost::ParseOptions({"--list", "--all"}, &o, &error)) << error;
    EXPECT_EQ(o.action, Action::List);
    EXPECT_TRUE(o.all);

    // The last frame may have the largest file number, never one beyond.
    for (auto const& [first, frames] : {std::pair<char const*, char const*>{"2147483647", "1"},
                                        {"2147483640", "8"},
                                        {"-2147483648", "2147483647"}}) {
        // The last file number is first + frames - 1. The second pair ends at 2147483640 + 8 - 1 =
        // 2147483647, the largest int; the third joins the smallest first number to the largest
        // frame count and ends at -2.
        ASSERT_TRUE(avxhost::ParseOptions({"--effect", "X", "--input", "a%d.png", "--output", "b%d.tif", "--first",
                                           first, "--frames", frames},
                                          &o, &error))
            << first << " " << frames << ": " << error;
    }
}

// Gives the same path to the option parser and to the image writer and expects the same verdict.
// It does not say which names are good, so a format added to one side only makes it fail.
TEST(EditorOptions, TheOutputIsAKindTheEditorWrites)
{
    // What the options accept is what the image writer writes.
    testsupport::TempDir dir;
    // The pixels do not matter here, only whether the writer takes the name, so two of them are
    // enough.
    auto const picture = avxhost::Picture::Make(2, 1);
    // The endings vary in case, are missing or empty, stand before another ending, sit on a
    // directory instead of the file, or make up the whole name.
    for (char const* name : {"o.png", "o.PNG", "o.tif", "o.Tiff", "o.exr", "o.jpg", "o", "o.png.txt", "x.png/o",
                             "o.", ".png"}) {
        EditorOptions o;
        std::string error;
        std::string const output = dir / name;
        bool const accepted = avxhost::ParseOptions({"--effect", "X", "--input", "a.png", "--output", output}, &o,
                                                    &error);
        std::string written;
        // The writer is called for refused names too, since the point is that it refuses them as
        // well.
        EXPECT_EQ(accepted, avxhost::WritePicture(output, *picture, &written)) << name << ": " << error << written;
        if (!accepted) {
            EXPECT_NE(error.find("the editor writes PNG, TIFF or OpenEXR files"), std::string::npos) << error;
        }
    }
}

// Checks that each command line fails and leaves a message. The wording is not compared, so the
// messages can change freely.
TEST(EditorOptions, Refused)
{
    // Whole command lines: actions that exclude each other, missing or empty parts, an unknown
    // option, input indexes outside the range, and --all without a list. The list is not const
    // because the renders below are added to it.
    std::vector<std::vector<std::string>> cases = {
        {"--list", "--describe", "X"},
        {"--list", "--effect", "X", "--input", "a.png", "--output", "b.png"},
        {"--effect", "X", "--input", "a.png"},
        {"--effect", "X", "--output", "b.png"},
        {"--effect"},
        {"--effect", "", "--input", "a.png", "--output", "b.png"},
        {"--describe", ""},
        {"--bogus"},
        {"--plugin", "p"},
        {"--effect", "X", "--input", "8=a.png", "--output", "b.png"},
        {"--effect", "X", "--input", "-1=a.png", "--output", "b.png"},
        {"--effect", "X", "--input", "", "--output", "b.png"},
        {"--describe", "X", "--all"},
        {"--all"},
    };
    // Otherwise complete renders with one bad option more.
    std::vector<std::vector<std::string>> const bad = {
        {"--frames", "0"},      {"--frames", "2x"},      {"--first", ""},       {"--fps", "0"},
        {"--fps", "nan"},       {"--set", "Name"},       {"--set", "=1"},       {"--set", "Name=1,,2"},
        {"--set", "Name=1,"},   {"--set", "Name=1 "},    {"--key", "Name=1"},   {"--key", "Name@=1"},
        {"--key", "@2=1"},      {"--set", "Name=inf"},   {"--set", "Name=1,nan"}, {"--key", "Name@inf=1"},
        {"--press", ""},        {"--press", "Info@x"},   {"--choose", "Preset"}, {"--choose", "=Item"},
        {"--choose", "Preset="}, {"--press"},
        // Frames are whole numbers of the clip, file numbers within an int.
        {"--press", "Help...@3.5"}, {"--press", "Info...@1e10"}, {"--press", "Info...@-1"},
        {"--press", "Info...@2147483648"}, {"--choose", "Preset=Sepia@0.5"}, {"--press", "Info...@inf"},
        {"--first", "2147483647", "--frames", "2"}, {"--first", "2147483000", "--frames", "649"},
        {"--first", "2147483648"},
        // Outputs the editor cannot write, and a list of all effects beside a render.
        {"--output", "b.jpg"}, {"--output", "b%x.png"}, {"--output", "b%d%d.png"}, {"--all"},
    };
    // The base render is complete by itself, so a refusal comes from what is appended. For
    // example, first 2147483000 with 649 frames would end at 2147483648, one past the largest int;
    // 648 frames would just fit.
    for (auto const& option : bad) {
        cases.push_back({"--effect", "X", "--input", "a.png", "--output", "b.png"});
        cases.back().insert(cases.back().end(), option.begin(), option.end());
    }
    for (auto const& args : cases) {
        // The brackets make empty arguments and stray spaces visible in a failure message, as in
        // "[--set][Name=1 ]".
        std::string joined;
        for (auto const& a : args)
            joined += "[" + a + "]";
        // Fresh objects for each case, so an error left by the one before cannot satisfy the check
        // for a message.
        EditorOptions o;
        std::string error;
        EXPECT_FALSE(avxhost::ParseOptions(args, &o, &error)) << joined;
        EXPECT_FALSE(error.empty()) << joined;
    }
}

// One file per input, one effect and one output: a second value would
// silently replace the first. A bare file is input 0.
TEST(EditorOptions, AnOptionGivenTwiceIsRefused)
{
    // The arguments are appended to a base that already names effect "X" and output "o.png" but
    // has no input. One further --effect or --output is therefore the second, and each case brings
    // its own input so that nothing is missing.
    struct Case {
        std::vector<std::string> args;
        char const* says;
    } const cases[] = {
        {{"--input", "a.png", "--input", "0=c.png"}, "input 0 is given twice: \"a.png\" and \"c.png\""},
        {{"--input", "0=a.png", "--input", "a.png"}, "input 0 is given twice: \"a.png\" and \"a.png\""},
        {{"--input", "a.png", "--input", "1=b.png", "--input", "01=c%02d.png"},
         "input 1 is given twice: \"b.png\" and \"c%02d.png\""},
        {{"--input", "a.png", "--effect", "Y"}, "the effect is given twice: \"X\" and \"Y\""},
        {{"--input", "a.png", "--effect", "X"}, "the effect is given twice: \"X\" and \"X\""},
        {{"--input", "a.png", "--output", "p%02d.tif"}, "the output is given twice: \"o.png\" and \"p%02d.tif\""},
        {{"--output", "o.png", "--input", "a.png"}, "the output is given twice: \"o.png\" and \"o.png\""},
    };
    for (Case const& c : cases) {
        std::vector<std::string> args = {"--effect", "X", "--output", "o.png"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EditorOptions o;
        std::string error;
        // Indexes are compared as numbers, so "1=" and "01=" clash, as do a bare file and "0=".
        // Repeating the same value is refused too. The message quotes the first value before the
        // second.
        EXPECT_FALSE(avxhost::ParseOptions(args, &o, &error)) << c.says;
        // A search rather than an exact match, so the message may have more text around the
        // expected part.
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // An empty name given first is a name given all the same.
    EditorOptions o;
    std::string error;
    // Being empty cannot serve as the sign that no effect was given yet: the parser has to note
    // that the option was seen.
    EXPECT_FALSE(avxhost::ParseOptions({"--effect", "", "--effect", "X", "--input", "a.png", "--output", "o.png"}, &o,
                                       &error));
    EXPECT_NE(error.find("the effect is given twice: \"\" and \"X\""), std::string::npos) << error;
    // Naming an effect to describe falls under the same rule and the same wording as naming one to
    // render.
    EXPECT_FALSE(avxhost::ParseOptions({"--describe", "X", "--describe", "Y"}, &o, &error));
    EXPECT_NE(error.find("the effect is given twice"), std::string::npos) << error;
}

}  // namespace
