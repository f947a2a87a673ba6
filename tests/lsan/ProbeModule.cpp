// A module whose constructor leaks when its probe case asks: a block, or a
// reference never given back.
#include "tests/lsan/Probe.h"

namespace {

__attribute__((constructor)) void ProbeModuleConstructor()
{
    const leakprobe::Case c = leakprobe::CurrentCase();
    if (c.name == "module-block") leakprobe::DropBlock(c.clean);
    if (c.name == "module-reference") leakprobe::KeepReference(c.clean);
}

}  // namespace
