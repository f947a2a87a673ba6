/*
 * Keeps one terminal line up to date: the constructor decides once whether the line is shown and
 * takes the start time, each FrameDone call redraws it through Line, and Finish moves off it.
 */
#include "Platform/host/Progress.h"

#include <chrono>

namespace avxhost {

RenderProgress::Clock RenderProgress::SteadyClock()
{
    return [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

// The start time is read from m_clock, so that member must stay declared before m_start.
RenderProgress::RenderProgress(int total, bool terminal, Clock clock, std::FILE* out)
    : m_total(total), m_shown(terminal && total > kFewFrames), m_clock(std::move(clock)), m_out(out),
      m_start(m_clock())
{
}

std::string RenderProgress::Line(int done, int total, double seconds)
{
    char text[96];
    // No rate without elapsed time, which avoids a division by zero; 10 frames in 4 seconds give
    // 2.5.
    if (seconds > 0.0)
        std::snprintf(text, sizeof text, "frame %d of %d, %.1f frames per second", done, total, done / seconds);
    else
        std::snprintf(text, sizeof text, "frame %d of %d", done, total);
    return text;
}

void RenderProgress::FrameDone()
{
    ++m_done;
    if (!m_shown)
        return;
    // Erase to the end of the line: the new text may be shorter.
    std::fprintf(m_out, "\r%s\033[K", Line(m_done, m_total, m_clock() - m_start).c_str());
    std::fflush(m_out);
}

void RenderProgress::Finish()
{
    if (m_shown && m_done > 0) {
        std::fputc('\n', m_out);
        std::fflush(m_out);
    }
}

}  // namespace avxhost
