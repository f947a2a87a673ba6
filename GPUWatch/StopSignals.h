// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, a kill) end the tool in
// order: the polling loop stops and the queue is removed, rather than left
// for the next tool to find.
#pragma once

namespace GPUWatching {

void InstallStopSignals();
bool StopRequested();

}  // namespace GPUWatching
