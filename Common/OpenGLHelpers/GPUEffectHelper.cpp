#include "Common/OpenGLHelpers/GPUEffectHelper.h"

#include "Common/OpenGLHelpers/GPUWatchHelper.h"

#include <uuid/uuid.h>

#include <atomic>
#include <string>

// The engine's own export; weak so that the GPU layer links and tests on its
// own, before and without the library object.
extern "C" IEffectLibrary* GetEffectsLibrary() __attribute__((weak));

namespace {

constexpr char kUnknown[] = "Unknown";

std::atomic<GetEffectsLibraryProc> g_libraryProvider{nullptr};

IVideoHostGL* QueryHostGL(IVideoHost* host)
{
    void* out = nullptr;
    if (host->QueryInterface(IID_VideoHostGL, &out) != S_OK)
        return nullptr;
    return static_cast<IVideoHostGL*>(out);
}

std::string HostNameOf(IVideoHost* host)
{
    HostInfo const info = host->GetHostInfo();
    return info.pHostName && *info.pHostName ? std::string(info.pHostName) : std::string(kUnknown);
}

std::string LibraryName()
{
    GetEffectsLibraryProc provider = g_libraryProvider.load();
    if (!provider)
        provider = GetEffectsLibrary;
    IEffectLibrary* library = provider ? provider() : nullptr;
    if (!library)
        return kUnknown;
    char const* name = library->GetName();
    std::string const result = name && *name ? name : kUnknown;
    library->Release();
    return result;
}

bool IsEffectFormat(PixelFormat format)
{
    return format == PixelFormatBGRA8 || format == PixelFormatARGB8 || format == PixelFormatBGRA32F ||
           format == PixelFormatARGB32F;
}

// Formats a four-channel render can write; the one-channel formats never
// reach the GPU path.
bool IsTargetFormat(PixelFormat format)
{
    return IsEffectFormat(format) || format == PixelFormatGPUAlphaLast || format == PixelFormatGPUAlphaFirst;
}

// Scope guards: the host reference, the binding (blend state restored) and
// the end message survive every exit, an integer status thrown through the
// effect included; a missing end message would become a false crash report.
struct HostReference {
    IVideoHostGL* host;
    ~HostReference() { host->Release(); }
};

struct Binding {
    GPUHelper& helper;
    ~Binding() { helper.SetParams(nullptr, nullptr); }
};

struct EndMessage {
    bool sent;
    std::string const& host;
    std::string const& library;
    char const* effect;
    char const* id;
    ~EndMessage()
    {
        if (!sent)
            return;
        try {
            GPUWatching::GPUWatchHelper::SendMessageToGPUWatch(host.c_str(), library.c_str(), effect, id,
                                                               GPUWatching::GPUWatchRenderFinished);
        } catch (...) {
            // Nothing may leave a destructor; the render is then unwatched.
        }
    }
};

}  // namespace

void SetEffectsLibraryProvider(GetEffectsLibraryProc provider) { g_libraryProvider = provider; }

bool GPUEffectHelper::GetGPUCaps(IVideoHost* host, IGLContext* context, GPUCaps* caps, unsigned size)
{
    // The effects write the whole 12-byte record across the engine boundary.
    if (!host || !caps || size < kGPUCapsSize)
        return false;
    IVideoHostGL* const gl = QueryHostGL(host);
    if (!gl)
        return false;
    HostReference const reference{gl};
    Binding const binding{*this};
    SetParams(gl, context);
    return GetGPUCapsGL(host, caps, size);
}

bool GPUEffectHelper::RenderGPU(RenderType, IVideoHost* host, IGLContext* context, TextureParams* src,
                                TextureParams* src2, TextureParams* dst, RenderInfo* info)
{
    // A null dst would only fail at the closing copy, after the start message.
    if (!host || !info || !src || !dst || !IsEffectFormat(src->pfFormat) || !IsTargetFormat(dst->pfFormat))
        return false;
    IVideoHostGL* const gl = QueryHostGL(host);
    if (!gl)
        return false;
    HostReference const reference{gl};

    // Decided by the first GPU render of the process and kept.
    static std::string const s_hostName = HostNameOf(host);
    static std::string const s_libraryName = LibraryName();

    uuid_t uuid;
    uuid_generate(uuid);
    char id[128] = {};
    uuid_unparse_lower(uuid, id);

    char const* const effect = GetName();
    bool const sent = GPUWatching::GPUWatchHelper::SendMessageToGPUWatch(
        s_hostName.c_str(), s_libraryName.c_str(), effect, id, GPUWatching::GPUWatchRenderStarted);
    EndMessage const end{sent, s_hostName, s_libraryName, effect, id};

    Binding const binding{*this};
    SetParams(gl, context);
    return RenderGL(host, src, src2, dst, info);
}
