// An engine bundle for the engine link whose library export leaks when its
// probe case asks: a block dropped while it makes the library object, or the
// object with a reference of the engine's own never given back.
#include "Effects/EffectInterfaces.h"
#include "tests/lsan/Probe.h"

namespace {

class ProbeLibrary : public IEffectLibrary {
public:
    HRESULT QueryInterface(_GUID const&, void** out) override
    {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG Release() override
    {
        const int left = --m_refs;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }
    char const* GetName() override { return "Probe"; }
    IVideoEffect* CreateEffect(unsigned) override { return nullptr; }
    void OpenHelp(OpaqueWindowPtr*, unsigned) override {}
    IEngineServices* GetEngineServices() override { return nullptr; }
    IFrameProcessor* GetFrameProcessor() override { return nullptr; }
    IPresetSaver* GetPresetSaver() override { return nullptr; }

private:
    std::atomic<int> m_refs{1};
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
