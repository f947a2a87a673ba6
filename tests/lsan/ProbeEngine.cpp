// An engine bundle for the engine link whose library export leaks when its
// probe case asks: a block dropped while it makes the library object, or the
// object with a reference of the engine's own never given back.
#include "Effects/tests/TestEffectLibrary.h"
#include "tests/lsan/Probe.h"

namespace {

// Without effects; freed with its last reference.
class ProbeLibrary : public testlib::TestLibrary {
public:
    ProbeLibrary() : TestLibrary("Probe", {}) {}
    ULONG Release() override
    {
        const ULONG left = TestLibrary::Release();
        if (left == 0) delete this;
        return left;
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IEffectLibrary* GetEffectsLibrary()
{
    const leakprobe::Case c = leakprobe::CurrentCase();
    if (c.name == "engine-block") leakprobe::DropBlock(c.clean);
    IEffectLibrary* library = new ProbeLibrary;
    if (c.name == "engine-reference" && !c.clean) library->AddRef();  // the engine's own, kept
    return library;
}

// Stays loaded, as the engine does, so that its frames keep their names.
extern "C" __attribute__((visibility("default"))) int CanUnloadDLLNow() { return 0; }
