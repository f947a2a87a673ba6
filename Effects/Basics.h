// The library object behind the engine's export GetEffectsLibrary: creates
// the effects by index, names the library, opens help pages and hands out the
// engine services, the frame service and the preset saver. Its constructor
// sets the services up for the product.
#pragma once

#include "Common/MultiLingual.h"
#include "Effects/EffectInterfaces.h"
#include "Services/IEngineServices.h"

#include <atomic>

class CBasics : public DLLDependentObject, public IEffectLibrary, public CMultiLingualBase {
public:
    CBasics();
    CBasics(CBasics const&) = delete;
    CBasics& operator=(CBasics const&) = delete;

    HRESULT QueryInterface(_GUID const& id, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    char const* GetName() override;
    IVideoEffect* CreateEffect(unsigned index) override;
    void OpenHelp(OpaqueWindowPtr* window, unsigned index) override;
    IEngineServices* GetEngineServices() override;
    IFrameProcessor* GetFrameProcessor() override;
    IPresetSaver* GetPresetSaver() override;

    // The number of effects this build holds (CreateEffect answers for
    // each of them at its fixed index).
    static unsigned EffectCount();
    // What CreateEffect answers, without a library object.
    static IVideoEffect* NewEffect(unsigned index);

protected:
    ~CBasics() override;

private:
    // The constructor's work with the services and translations.
    void SetUp();
    void HandEffectListToServices(IEngineServices* services);

    std::atomic<int32_t> m_nRefCount{1};
};

// The engine's version record: 3.0 and the build number of the build date.
extern VKProductVersion g_VersionInf;
// The engine's bundle handle; nothing sets it.
extern CFBundleRef hInstance;

// The build number of a compiler date text "Mmm dd yyyy": yy * 10000 +
// month * 100 + day; 0 for a text of 10 characters or fewer; month 0 for an
// unknown month name.
int BuildNumber(char const* date);
int g_VKGetCurrentBuildNumber();

extern "C" {
__attribute__((visibility("default"))) IEffectLibrary* GetEffectsLibrary();
__attribute__((visibility("default"))) int CanUnloadDLLNow();
}
