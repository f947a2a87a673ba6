// The GPU crash report of a render that never ended: the registry key
// "common.monitoring.reports." followed by the render's identifier, in the
// user domain, with the string values "HostName", "ProductName",
// "EffectName", "OccurredTime" (ctime() of the start's arrival, line feed
// included) and "Shown" = "false". The engine shows a report whose "Shown"
// is "false" at its next start and sets it to "true".
#pragma once

#include "GPUWatch/GPUWatchMessage.h"
#include "Platform/cf/Plist.h"

#include <string>

namespace GPUWatching {

constexpr char kReportKeyPrefix[] = "common.monitoring.reports.";

// The key in its normalised form, shortened so that its file name fits the
// file system; the identifier is normally a UUID, which stays as it is.
std::string ReportKey(std::string const& identifier);

// The five values, "Shown" last.
cf::PlistDict ReportValues(GPUWatchMessage const& render);

// Writes the report in one registry write, so no reader sees part of it.
bool WriteReport(std::string const& identifier, GPUWatchMessage const& render);

}  // namespace GPUWatching
