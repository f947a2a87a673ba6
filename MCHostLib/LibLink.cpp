/*
 * Looks for the engine bundle in three folders in turn, asks its GetEffectsLibrary export for the
 * library object and hands that library the host information. Construction does this and
 * destruction undoes it through Free, which releases each object before the bundle that holds its
 * code. The GL manager follows its own path: a use that finds the count at zero loads it and the
 * use that brings the count back to zero drops it, with m_csGLManager held for both. Paths are
 * built in fixed buffers.
 */
#include "MCHostLib/LibLink.h"

#include "Platform/cf/Folders.h"
#include "Platform/gl/IResourceManagerGL.h"
#include "Services/IEngineServices.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char kMachineFolder[] = "/Library/Application Support/Varnook";
constexpr char kUserFolder[] = "~/Library/Application Support/Varnook";
constexpr char kGLManagerFolder[] = "/Library/Application Support/Varnook/Common";
constexpr char kGLManagerBundle[] = "GLDepot.bundle";
constexpr int kPathSize = 1024;

// A wide text of ASCII names as 8-bit text; empty when it does not convert.
void Narrow(wchar_t const* text, char (&out)[kPathSize])
{
    std::memset(out, 0, sizeof(out));
    // wcstombs writes no terminator when the text fills the space it is given, so the last byte is
    // held back and keeps the zero set above.
    if (text && std::wcstombs(out, text, kPathSize - 1) == static_cast<std::size_t>(-1))
        out[0] = '\0';
}

// A path cut to its buffer would name another file: it counts as not found.
template <std::size_t N>
bool Fits(char (&)[N], int written)
{
    // snprintf returns the length the whole text needs without its terminator: 1023 fits a buffer
    // of 1024, while 1024 has already lost a character. A negative value is an error.
    return written > 0 && static_cast<std::size_t>(written) < N;
}

std::string HomeOfUser(std::string const& name)
{
    if (name.empty())
        return HomeFolder();
    // sysconf gives -1 when the system states no size, hence the fallback of 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // An unknown user is not an error for getpwnam_r: it returns 0 and leaves found null, so both
    // are tested. The entry's strings lie in buffer, and the returned std::string copies the
    // folder before buffer goes.
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::string();
    return found->pw_dir;
}

// Only its address is used: dladdr needs some address inside this plug-in's image to name the file
// it came from.
void PluginImageAnchor() {}

}  // namespace

CLibLink::CLibLink() = default;

CLibLink::CLibLink(wchar_t const* folder, wchar_t const* file, HostInfo const& info) : m_HostInfo(info)
{
    Init(folder, file, info);
}

CLibLink::~CLibLink() { Free(); }

void CLibLink::Init(wchar_t const* folder, wchar_t const* file, HostInfo const& info)
{
    if (m_pEffectLibrary)
        return;
    char folderName[kPathSize];
    char fileName[kPathSize];
    Narrow(folder, folderName);
    Narrow(file, fileName);

    char path[kPathSize] = {};
    // The machine-wide folder wins over the user's, and the folder beside the plug-in comes last.
    // Each later place is tried only while no bundle has been loaded.
    std::string const machine = SystemPath(kMachineFolder);
    if (Fits(path, std::snprintf(path, sizeof(path), "%s/%s/%s", machine.c_str(), folderName, fileName)))
        m_hEngineBundle = LoadBundle(path);
    if (!m_hEngineBundle &&
        Fits(path, std::snprintf(path, sizeof(path), "%s/%s/%s", kUserFolder, folderName, fileName)))
        m_hEngineBundle = LoadBundle(path);
    char own[260];
    if (!m_hEngineBundle && GetCurrentBundlePath(own, sizeof(own)) &&
        Fits(path, std::snprintf(path, sizeof(path), "%s/%s", own, fileName)))
        m_hEngineBundle = LoadBundle(path);

    if (!m_hEngineBundle) {
        std::printf("Couldn't load %s \n", fileName);
    } else if (auto get = reinterpret_cast<GetEffectsLibraryProc>(
                   CFBundleGetFunctionPointerForName(m_hEngineBundle, "GetEffectsLibrary"))) {
        m_pEffectLibrary = get();
    } else {
        std::printf("Cannot get effect library for %s \n", fileName);
        // A bundle without the export is of no use, so it is given up here and the handle does not
        // outlast the failed start unless the bundle refuses to unload.
        Free();
    }

    if (m_pEffectLibrary) {
        std::printf("Loaded library %s \n", fileName);
        if (IEngineServices* services = m_pEffectLibrary->GetEngineServices()) {
            services->SetHostInfo(info);
            services->Release();
        }
    }
    std::fflush(stdout);
}

void CLibLink::Free()
{
    // The library's Release runs code inside the engine bundle, so it must come before the bundle
    // is let go. A bundle that refuses to unload keeps its handle.
    if (m_pEffectLibrary) {
        m_pEffectLibrary->Release();
        m_pEffectLibrary = nullptr;
    }
    if (CanUnloadLibrary(m_hEngineBundle)) {
        CFBundleRelease(m_hEngineBundle);
        m_hEngineBundle = nullptr;
    }
    ReleaseGLManager();
}

void CLibLink::ReleaseGLManager()
{
    if (m_pResourceManager) {
        m_pResourceManager->Release();
        m_pResourceManager = nullptr;
    }
    if (CanUnloadLibrary(m_hGLManagerBundle)) {
        CFBundleRelease(m_hGLManagerBundle);
        m_hGLManagerBundle = nullptr;
    }
}

bool CLibLink::CanUnloadLibrary(CFBundleRef bundle)
{
    if (!bundle)
        return false;
    auto canUnload = reinterpret_cast<CanUnloadDLLNowProc>(CFBundleGetFunctionPointerForName(bundle, "CanUnloadDLLNow"));
    // A nonzero answer permits unloading. This is the reverse of COM's DllCanUnloadNow, where zero
    // means yes.
    return !canUnload || canUnload() != 0;
}

CFBundleRef CLibLink::LoadBundle(char const* path)
{
    if (!path)
        return nullptr;
    std::string const expanded = CreateURLByExpandingTildePath(path, true);
    return expanded.empty() ? nullptr : CFBundleCreate(expanded);
}

std::string CLibLink::CreateURLByExpandingTildePath(char const* path, bool)
{
    if (!path || !*path)
        return std::string();
    if (path[0] != '~')
        return path;
    std::string const text(path + 1);
    // "~ann/Fx" splits into user "ann" and rest "Fx"; "~/Fx" has an empty user, which selects the
    // current user's home.
    std::size_t const slash = text.find('/');
    std::string const user = slash == std::string::npos ? text : text.substr(0, slash);
    std::string const rest = slash == std::string::npos ? std::string() : text.substr(slash + 1);
    std::string home = HomeOfUser(user);
    if (home.empty())
        return std::string();
    if (rest.empty())
        return home;
    // Trailing slashes go so that the join adds exactly one: "/Users/ann/" and "Fx" give
    // "/Users/ann/Fx". A home of "/" is kept by the size test and joined separately, giving "/Fx".
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home == "/" ? "/" + rest : home + "/" + rest;
}

bool CLibLink::GetCurrentBundlePath(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return false;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    // The path the plug-in was opened with (a link is not resolved), from
    // its executable in ReelBasics.avx/Contents/MacOS up four components. A
    // relative one ("ReelBasics.avx/...") is taken from the working folder,
    // which may be the folder that holds the bundle.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&PluginImageAnchor), &info) || !info.dli_fname || !*info.dli_fname)
        return false;
    std::string folder = info.dli_fname;
    if (folder[0] != '/') {
        char working[PATH_MAX];
        if (!getcwd(working, sizeof working))
            return false;
        while (folder.compare(0, 2, "./") == 0)
            folder.erase(0, 2);
        folder = std::string(working) + "/" + folder;
    }
    // Each pass cuts one component: "/P/ReelBasics.avx/Contents/MacOS/X" ends as "/P". A bundle
    // directly under the root leaves an empty text, which counts as not found.
    for (int i = 0; i < 4; ++i) {
        std::size_t const slash = folder.rfind('/');
        if (slash == std::string::npos)
            return false;
        folder.erase(slash);
    }
    // The length must stay below size because the terminator is the zero left by the memset above.
    if (folder.empty() || folder.size() >= static_cast<std::size_t>(size))
        return false;
    std::memcpy(buffer, folder.data(), folder.size());
    return true;
}

bool CLibLink::LoadGLManager()
{
    if (m_pResourceManager) {
        m_pResourceManager->Release();
        m_pResourceManager = nullptr;
    }
    if (m_hGLManagerBundle) {
        CFBundleRelease(m_hGLManagerBundle);
        m_hGLManagerBundle = nullptr;
    }
    char path[256] = {};
    std::string const common = SystemPath(kGLManagerFolder);
    if (Fits(path, std::snprintf(path, sizeof(path), "%s/%s", common.c_str(), kGLManagerBundle)))
        m_hGLManagerBundle = LoadBundle(path);
    // The copy in the common folder is preferred; the one packed with the engine serves only when
    // that fails and an engine bundle is loaded.
    if (!m_hGLManagerBundle && m_hEngineBundle) {
        std::string const auxiliary = CFBundleCopyAuxiliaryExecutablePath(m_hEngineBundle, kGLManagerBundle);
        if (!auxiliary.empty())
            m_hGLManagerBundle = CFBundleCreate(auxiliary);
    }
    if (m_hGLManagerBundle) {
        if (auto get = reinterpret_cast<GetResourceManagerGLProc>(
                CFBundleGetFunctionPointerForName(m_hGLManagerBundle, "GetResourceManagerGL")))
            m_pResourceManager = get();
    }
    return m_pResourceManager != nullptr;
}

IResourceManagerGL* CLibLink::GetResourceManagerGL()
{
    std::lock_guard<std::mutex> guard(m_csGLManager);
    // Loading is tried only at count zero. After a failed load the count still rises, so later
    // callers get null without another try until it is back at zero.
    if (m_nGLUseCount.load() == 0)
        LoadGLManager();
    ++m_nGLUseCount;
    return m_pResourceManager;
}

void CLibLink::ReleaseResourceManagerGL()
{
    std::lock_guard<std::mutex> guard(m_csGLManager);
    // A use given back twice must not release the manager under another user.
    if (m_nGLUseCount.load() <= 0)
        return;
    if (--m_nGLUseCount == 0)
        ReleaseGLManager();
}
