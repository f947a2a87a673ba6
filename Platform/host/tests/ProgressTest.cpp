// The render progress line: its text, and that it shows only on a terminal
// for more than a few frames. Time comes from the test's own clock.
#include "Platform/host/Progress.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using avxhost::RenderProgress;

std::string Written(int total, bool terminal, std::vector<double> const& times)
{
    std::FILE* file = std::tmpfile();
    std::size_t tick = 0;
    RenderProgress progress(total, terminal, [&] { return times[std::min(tick++, times.size() - 1)]; }, file);
    for (int f = 0; f < total; ++f)
        progress.FrameDone();
    progress.Finish();
    std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    text.resize(std::fread(&text[0], 1, text.size(), file));
    std::fclose(file);
    return text;
}

TEST(RenderProgress, Lines)
{
    EXPECT_EQ(RenderProgress::Line(1, 12, 0.5), "frame 1 of 12, 2.0 frames per second");
    EXPECT_EQ(RenderProgress::Line(12, 12, 4.0), "frame 12 of 12, 3.0 frames per second");
    EXPECT_EQ(RenderProgress::Line(3, 9, 0.0), "frame 3 of 9") << "no rate before any time passed";
}

TEST(RenderProgress, ShownOnATerminalForMoreThanAFewFrames)
{
    struct Case {
        int total;
        bool terminal;
        char const* expected;
    };
    // The clock starts at 10 s; each frame takes one second more.
    Case const cases[] = {
        {4, true,
         "\rframe 1 of 4, 1.0 frames per second\033[K\rframe 2 of 4, 1.0 frames per second\033[K"
         "\rframe 3 of 4, 1.0 frames per second\033[K\rframe 4 of 4, 1.0 frames per second\033[K\n"},
        {RenderProgress::kFewFrames, true, ""},
        {1, true, ""},
        {4, false, ""},
        {100, false, ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Written(c.total, c.terminal, {10, 11, 12, 13, 14}), c.expected)
            << c.total << " frames, terminal " << c.terminal;
}

}  // namespace
