#include "Effects/Basics.h"

#include "Common/FramePool.h"
#include "Effects/Blur.h"
#include "Effects/BorderCrop.h"
#include "Effects/ColorTwist.h"
#include "Effects/Colorbalance.h"
#include "Effects/FacePixelator.h"
#include "Effects/FlashRemover.h"
#include "Effects/FrameProcessor.h"
#include "Effects/PresetSaver.h"
#include "Effects/Sharpen.h"
#include "Effects/SmootherRB1OpenGL.h"
#include "Effects/Tint.h"
#include "Effects/UnsharpMask.h"
#include "Processors/COptimize.h"
#include "Services/EngineServices.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr char kProductName[] = "Varnook Reel Basics for Mac 3.0";
constexpr char kLibraryName[] = "Varnook Reel Basics";

template <class Effect>
IVideoEffect* Make()
{
    Effect* effect = new (std::nothrow) Effect();
    return effect ? effect->AsVideoEffect() : nullptr;
}

// The effects by index, in the order the host registers them. An effect that
// is not part of this build has no factory: CreateEffect answers null for it.
IVideoEffect* (*const s_Factories[])() = {
    &Make<CColorbalance>,       // 0 Color Mender
    &Make<CBorderCrop>,         // 1 Edge Trim
    &Make<CUnsharpMask>,        // 2 Line Booster
    &Make<CFlashRemover>,       // 3 Flash Calm
    &Make<CFacePixelator>,      // 4 Face Blocks
    &Make<CSharpen>,            // 5 Crispen
    &Make<CBlur>,               // 6 Gentle Haze
    &Make<CTint>,               // 7 Tone Wash
    &Make<CSmootherRB1OpenGL>,  // 8 Skin Smooth
    &Make<CColorTwist>,         // 9 Picture Adjust
};

constexpr unsigned kEffectCount = sizeof(s_Factories) / sizeof(s_Factories[0]);
static_assert(kEffectCount == 10, "the host registers ten effects");

}  // namespace

VKProductVersion g_VersionInf = {3, 0, 0, "Copyright (c) Varnook. All rights reserved."};
CFBundleRef hInstance = nullptr;

int BuildNumber(char const* date)
{
    if (!date || std::strlen(date) <= 10)
        return 0;
    static char const* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(date, kMonths[i], 3) == 0) {
            month = i + 1;
            break;
        }
    // The day at characters 5-6 (space-padded), the year's last two digits
    // from character 10 on.
    const long day = std::strtol(date + 4, nullptr, 10);
    const long year = std::strtol(date + 9, nullptr, 10);
    if (day < 0 || day > 99 || year < 0 || year > 99)
        return 0;
    return static_cast<int>(year * 10000 + month * 100 + day);
}

int g_VKGetCurrentBuildNumber() { return BuildNumber(__DATE__); }

namespace {

// Load-time initialisation: the image primitives pick their code path, and
// the version record gets the build number.
struct EngineLoad {
    EngineLoad()
    {
        Processors::COptimize();
        g_VersionInf.nBuild = g_VKGetCurrentBuildNumber();
    }
} s_EngineLoad;

// The services object for the length of a call.
class Services {
public:
    Services() : m_p(GetLibEngineServices()) {}
    ~Services()
    {
        if (m_p)
            m_p->Release();
    }
    Services(Services const&) = delete;
    Services& operator=(Services const&) = delete;
    IEngineServices* get() const { return m_p; }

private:
    IEngineServices* m_p;
};

}  // namespace

CBasics::CBasics()
{
    // A user of the engine's frame pool for its whole life: a host that
    // holds the library object and makes an effect for each render keeps
    // the scratch frames warm between renders.
    FramePool::EngineUserArrives();
    try {
        SetUp();
    } catch (...) {
        FramePool::EngineUserLeaves();
        throw;
    }
}

void CBasics::SetUp()
{
    Services services;
    if (IEngineServices* s = services.get()) {
        s->SetProductInfo(kProductName, &g_VersionInf);
        s->Init(hInstance, static_cast<IEffectLibrary*>(this), 21);
        s->SetInfoDialogOptions(0x20, false);
        s->SetWebHelpName("ReelBasics");
    }
    InitLangXMLParser(hInstance, L"VKReelBasicsLang.xml", nullptr);
    HandEffectListToServices(services.get());
}

CBasics::~CBasics() { FramePool::EngineUserLeaves(); }

void CBasics::HandEffectListToServices(IEngineServices* services)
{
    if (!services)
        return;
    void* out = nullptr;
    if (services->QueryInterface(IID_EngineStatistics, &out) != S_OK || !out)
        return;
    IEngineStatistics* statistics = static_cast<IEngineStatistics*>(out);
    // Every effect of this build, in index order.
    std::vector<char*> names;
    names.reserve(kEffectCount);
    for (unsigned i = 0; i < kEffectCount; ++i) {
        IVideoEffect* effect = CreateEffect(i);
        if (!effect)
            continue;
        char const* name = effect->GetName();
        names.push_back(name ? strdup(name) : nullptr);
        effect->Release();
    }
    if (!names.empty())
        statistics->SetEffectsList(const_cast<char const**>(names.data()), static_cast<int>(names.size()));
    for (char* name : names)
        std::free(name);
    statistics->Release();
}

HRESULT CBasics::QueryInterface(_GUID const& id, void** out)
{
    if (!out)
        return E_FAIL;
    *out = nullptr;
    if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, IID_EffectLibrary))
        *out = static_cast<IEffectLibrary*>(this);
    else if (IsEqualGUID(id, IID_IMultiLingual) && m_bEnabled)
        *out = static_cast<IMultiLingual*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CBasics::AddRef() { return static_cast<ULONG>(++m_nRefCount); }

ULONG CBasics::Release()
{
    const int32_t left = --m_nRefCount;
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

char const* CBasics::GetName() { return kLibraryName; }

unsigned CBasics::EffectCount()
{
    unsigned count = 0;
    for (auto factory : s_Factories)
        count += factory ? 1 : 0;
    return count;
}

IVideoEffect* CBasics::NewEffect(unsigned index)
{
    return index < kEffectCount && s_Factories[index] ? s_Factories[index]() : nullptr;
}

IVideoEffect* CBasics::CreateEffect(unsigned index) { return NewEffect(index); }

void CBasics::OpenHelp(OpaqueWindowPtr* window, unsigned index)
{
    Services services;
    if (services.get())
        services.get()->OpenHelp(window, index, false);
}

IEngineServices* CBasics::GetEngineServices() { return GetLibEngineServices(); }

IFrameProcessor* CBasics::GetFrameProcessor() { return new (std::nothrow) FrameProcessor(); }

IPresetSaver* CBasics::GetPresetSaver() { return new (std::nothrow) CPresetSaver(); }

// ---------------------------------------------------------------------------
// Exports

extern "C" IEffectLibrary* GetEffectsLibrary()
{
    // Nothing may unwind into the host through a C entry point.
    try {
        CBasics* library = new CBasics();
        return static_cast<IEffectLibrary*>(library);
    } catch (...) {
        return nullptr;
    }
}

extern "C" int CanUnloadDLLNow()
{
    // The host asks when it lets the engine go: the warm scratch frames go
    // back whatever the answer (the services keep the library objects, so
    // the engine may stay loaded for good).
    if (FramePool* pool = FramePool::Engine())
        pool->Drain();
    return DLLDependentObject::m_nInstanceCount.load() == 0 ? 1 : 0;
}
