/*
 * Builds the settings from environment variables; intervals that do not parse are dropped without
 * a message, and the defaults stand.
 */
#include "GPUWatch/ToolSettings.h"

#include "Common/OpenGLHelpers/GPUWatchProtocol.h"

#include <cerrno>
#include <cstdlib>

namespace GPUWatching {

namespace {

bool ReadMilliseconds(char const* text, char** end, double& out)
{
    // strtoul itself would accept blanks and a sign.
    if (*text < '0' || *text > '9')
        return false;
    // strtoul sets errno on overflow but never clears it.
    errno = 0;
    unsigned long const value = std::strtoul(text, end, 10);
    if (errno != 0 || value == 0 || value > 3600000)
        return false;
    out = static_cast<double>(value) / 1000.0;
    return true;
}

}  // namespace

bool ParseIntervals(char const* text, GPUWatchIntervals& out)
{
    if (!text)
        return false;
    GPUWatchIntervals parsed;
    char* end = nullptr;
    // For "1500,3000" the first call leaves end at the ',' and the second at the NUL.
    if (!ReadMilliseconds(text, &end, parsed.reportAge) || *end != ',' ||
        !ReadMilliseconds(end + 1, &end, parsed.idleLifetime) || *end != '\0')
        return false;
    out = parsed;
    return true;
}

ToolSettings ToolSettings::FromEnvironment()
{
    ToolSettings settings;
    settings.key = ConfiguredQueueKey();
    ParseIntervals(std::getenv(kGPUWatchIntervalsVariable), settings.intervals);
    return settings;
}

}  // namespace GPUWatching
