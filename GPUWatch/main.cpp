// The GPUWatch tool: started by the engine whenever none runs, it owns the
// GPU watch queue until 60 seconds after the last message. Exit status 0, or
// 255 when the queue cannot be opened.
#include "GPUWatch/GPUWatch.h"
#include "GPUWatch/Log.h"
#include "GPUWatch/StopSignals.h"
#include "GPUWatch/ToolLock.h"
#include "GPUWatch/ToolSettings.h"

int main()
{
    using namespace GPUWatching;
    ToolSettings const settings = ToolSettings::FromEnvironment();
    if (settings.key == 0)
        return 255;
    InstallStopSignals();

    ToolLock lock;
    switch (lock.Acquire(settings.key)) {
    case ToolLock::Result::Acquired:
        break;
    case ToolLock::Result::Held:
        return 0;  // the running tool serves the queue
    case ToolLock::Result::Unavailable:
        Log("no private folder for the lock file: Library/Application Support/Varnook/GPUWatch in the home folder");
        return 255;
    }

    GPUWatch watch(settings.key, nullptr, settings.intervals);
    watch.SetGate(&lock);
    if (!watch.Init())
        return 255;
    watch.TakeOver(lock.Predecessor());
    // The engines look here for a queue of no key.
    if (!lock.Publish(watch.QueueId()) && watch.KeylessQueue()) {
        Log("cannot name the queue in the lock file");
        return 255;
    }
    watch.StartMonitoring();
    watch.DeInit();
    // Named only when left in place: the next tool takes over a queue of no
    // key that a tool left, not one that has gone and whose id may name
    // another of the user's queues by then.
    lock.Publish(watch.LeftQueue());
    return 0;
}
