// The progress line of a render of more than a few frames: "frame n of N,
// f frames per second", rewritten in place on a terminal and not shown at
// all when the output is not one (a pipe, a file).
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace avxhost {

class RenderProgress {
public:
    // Seconds from any fixed start; tests pass their own.
    using Clock = std::function<double()>;
    static Clock SteadyClock();

    // Shown when `terminal` and the render has more than `kFewFrames` frames.
    RenderProgress(int total, bool terminal, Clock clock, std::FILE* out);
    // After each finished frame.
    void FrameDone();
    bool Shown() const { return m_shown; }
    // Ends the line (when one was shown).
    void Finish();

    static constexpr int kFewFrames = 3;
    // The text for `done` of `total` frames after `seconds`.
    static std::string Line(int done, int total, double seconds);

private:
    int m_total;
    bool m_shown;
    Clock m_clock;
    std::FILE* m_out;
    double m_start;
    int m_done = 0;
};

}  // namespace avxhost
