// A stand-in engine for tests: the services linked into a module that lies in
// a bundle, with a few entry points to look inside them.
#include "Services/EngineServices.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT IEngineServices* ProbeGetLibEngineServices() { return GetLibEngineServices(); }

PROBE_EXPORT bool ProbeResourcesBundlePath(char* out, int size)
{
    return g_pEngineServices->GetResourcesBundlePath(out, size);
}

PROBE_EXPORT bool ProbeCurrentBundlePath(char* out, int size) { return CEngineServices::GetCurrentBundlePath(out, size); }

PROBE_EXPORT unsigned ProbeInfoDialogOptions() { return g_pEngineServices->GetInfoDialogOptions(); }

// The folder of the resources bundle in use, or null when there is none.
PROBE_EXPORT char const* ProbeResourceBundlePath()
{
    ResourceBundle* bundle = g_pEngineServices->GetResourceBundle();
    return bundle ? bundle->Path().c_str() : nullptr;
}
