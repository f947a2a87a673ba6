// Leaks on purpose, as RB_LEAK_PROBE asks: in our own code, in a loaded
// module's constructor, or while the engine link loads the engine; the clean
// form of each case gives everything back.
#include "MCHostLib/LibLink.h"
#include "tests/lsan/Probe.h"

#include <dlfcn.h>

#include <cstdio>

int main()
{
    const leakprobe::Case c = leakprobe::CurrentCase();
    if (c.name == "block") {
        leakprobe::DropBlock(c.clean);
    } else if (c.name == "reference") {
        leakprobe::KeepReference(c.clean);
    } else if (c.name.rfind("module-", 0) == 0) {
        if (!dlopen(RB_PROBE_MODULE, RTLD_NOW | RTLD_LOCAL)) {
            std::fprintf(stderr, "%s\n", dlerror());
            return 2;
        }
    } else if (c.name.rfind("engine-", 0) == 0) {
        // As the plug-in's link: made once, let go at exit. The engine lies
        // beside the program's bundle.
        static HostInfo const info = {const_cast<char*>("Probe Host"), nullptr, 0, 0};
        static CLibLink link(L"Probe", L"ProbeEngine.bundle", info);
        if (!link.GetLink()) return 2;
    } else {
        std::fprintf(stderr, "no such case: %s\n", c.name.c_str());
        return 2;
    }
    return 0;
}
