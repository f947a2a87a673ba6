/*
 * Keeps the process-wide record of the host, the product and the user's settings, and hands it out
 * through three reference-counted interfaces. Texts are lent as raw pointers into strings held
 * here, so the setters replace a string only when its text differs. m_HostInfoLock guards the host
 * and product records, the resource bundle and the held objects; it must be recursive because
 * locked setters call each other. SetProductInfo should come before Init, which reads one switch
 * under the product's name, and Init before ShowInfoDialog, which does nothing without a bundle.
 */
#include "Services/EngineServices.h"

#include "Common/Mac/RegistryHelper.h"
#include "Common/OpenGLHelpers/TextureParams.h"
#include "Platform/cf/Folders.h"
#include "Platform/cf/OpenURL.h"
#include "Platform/ui/Alert.h"
#include "Platform/ui/WindowBackend.h"
#include "Services/InfoWindowController.h"

#include <dlfcn.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The services read their settings without the "/tmp/" step.
constexpr RegistryLocation kServicesLookupOrder[] = {RegistryLocation::User, RegistryLocation::Local,
                                                     RegistryLocation::LocalNetwork};

// Values are read into a 60-byte buffer with the size 59: anything longer
// than 58 characters counts as absent.
constexpr int kSwitchBufferSize = 60;
// The size passed is one less, so by the same rule a host name longer than 254 characters counts
// as absent.
constexpr int kHostNameBufferSize = 256;

// Product names on the maker's web site, matched as case-insensitive
// substrings row by row; within a family the longer names come first.
struct ProductUrlRow {
    // Looked for anywhere in the product name, so "Reel Basics 3" matches the row "reel basics".
    char const* productText;
    char const* urlName;
};
// The row of null pointers ends the search in GetProductUrlName; new rows go before it.
const ProductUrlRow kProductUrlNames[] = {
    {"reel basics", "reelbasics"},
    {nullptr, nullptr},
};

// The maker's programs that are not editing hosts.
char const* const kHostBlackList[] = {"GPUWatch", "FxPicker", "Installer"};

// ReadSwitch looks at the first letter only and wants a lower-case 'y', so a capital here would be
// read back as off.
const char kYes[] = "yes";
const char kNo[] = "no";

// The pointer leads into the string's own buffer and is good only while that string keeps it.
char const* TextOrEmpty(VKString const& s) { return s.ConstData(); }

// The plain host record that an extended one begins with.
HostInfo BaseHostInfo(HostInfoEx const& info)
{
    // Only the pointers are copied; the texts still belong to whoever filled info.
    HostInfo host;
    host.pHostName = info.pHostName;
    host.pHelpFile = info.pHelpFile;
    host.dwCaps = info.dwCaps;
    host.dwInstanceID = info.dwInstanceID;
    return host;
}

}  // namespace

// ---------------------------------------------------------------------------
// CHostInfoEx

CEngineServices::CHostInfoEx::CHostInfoEx() : m_dwCaps(0), m_InstanceID(0), m_NLEVersion{0, 0, 0, nullptr} {}

// Takes no lock itself: CEngineServices calls it with m_HostInfoLock held.
void CEngineServices::CHostInfoEx::SetHostInfo(HostInfo const& info)
{
    // Every effect instance passes the same texts again; keeping the held
    // buffers then leaves pointers handed out earlier valid.
    const VKString name(info.pHostName);
    if (name != m_HostName) m_HostName = name;
    const VKString help(info.pHelpFile);
    if (help != m_HelpFile) m_HelpFile = help;
    m_dwCaps = info.dwCaps;
    m_InstanceID = info.dwInstanceID;
}

// The texts in the result belong to this object and must be neither changed nor freed. The casts
// are there only because the record declares plain char pointers.
HostInfo CEngineServices::CHostInfoEx::GetHostInfo() const
{
    HostInfo info;
    info.pHostName = const_cast<char*>(TextOrEmpty(m_HostName));
    info.pHelpFile = const_cast<char*>(TextOrEmpty(m_HelpFile));
    info.dwCaps = m_dwCaps;
    info.dwInstanceID = m_InstanceID;
    return info;
}

bool CEngineServices::CHostInfoEx::SetHostInfoEx(HostInfoEx const* info)
{
    // dwSize is checked before any other field, since a smaller record would be read past its end.
    if (!info || info->dwSize < kHostInfoExSize) return false;
    SetHostInfo(BaseHostInfo(*info));
    const VKProductVersion version = info->NLEVersion;
    // GetHostInfoEx hands out this very pointer in NLEVersion. A caller that passes the record
    // back would otherwise have the string assigned from its own buffer.
    char const* own = reinterpret_cast<char const*>(m_CopyRight.Data());
    if (version.pCopyRight != own) {
        const VKString copyRight(version.pCopyRight);
        if (copyRight != m_CopyRight) m_CopyRight = copyRight;
    }
    m_NLEVersion = version;
    // The structure copy above brought in the caller's pointer, which may die after the call; it
    // has to be replaced by the held text after the copy, not before.
    m_NLEVersion.pCopyRight = reinterpret_cast<char const*>(m_CopyRight.Data());
    return true;
}

void CEngineServices::CHostInfoEx::GetHostInfoEx(HostInfoEx* info) const
{
    // The caller sets dwSize before the call. A null or too small record is left as it was, with
    // no sign of failure.
    if (!info || info->dwSize < kHostInfoExSize) return;
    info->pHostName = const_cast<char*>(TextOrEmpty(m_HostName));
    info->pHelpFile = const_cast<char*>(TextOrEmpty(m_HelpFile));
    info->dwCaps = m_dwCaps;
    info->dwInstanceID = m_InstanceID;
    info->NLEVersion = m_NLEVersion;
    info->pReserved = nullptr;
}

// ---------------------------------------------------------------------------
// Construction and reference counting

CEngineServices::CEngineServices()
    : m_bKnobsDragVertical(false),
      m_pResourceBundle(nullptr),
      m_bOwnsResourceBundle(false),
      m_dwHostInfoDialogOptions(0xFFFFFFFFu),
      m_dwInfoDialogOptions(0xFFFFFFFFu),
      m_bCropOverscan(false),
      m_ProductVersion{0, 0, 0, nullptr},
      m_pEffectsLibrary(nullptr),
      m_bForcedCPUForCurrent(false),
      m_bForcedCPUForAll(false),
      m_pHost(nullptr),
      m_pWindowController(nullptr),
      m_nRefCount(1),
      m_SiteAddress(kDefaultSiteAddress)
{
    std::memset(m_szWebHelpName, 0, sizeof(m_szWebHelpName));
    // Empty texts: records nothing, the name being black-listed.
    HostInfo none = {nullptr, nullptr, 0, 0};
    SetHostInfo(none);
}

CEngineServices::~CEngineServices()
{
    // The window controller goes first, because it was given this object and its window may still
    // use the bundle deleted next.
    delete m_pWindowController;
    // The main bundle, taken as a fallback in Init, is not ours to delete.
    if (m_bOwnsResourceBundle) delete m_pResourceBundle;
    if (m_pHost) m_pHost->Release();
    // The list has one entry for each Init with a library, and each entry holds one reference,
    // even when the same library appears twice.
    for (IEffectLibrary* library : m_HeldLibraries) library->Release();
}

HRESULT CEngineServices::QueryInterface(_GUID const& id, void** out)
{
    // The output is cleared before the comparison, so an unknown id leaves null and not an old
    // pointer.
    if (!out) return E_FAIL;
    *out = nullptr;
    // IUnknown is answered through the same base as IEngineServices: the class has several
    // interface bases, and COM wants one identical IUnknown pointer for the object however it is
    // asked.
    if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, IID_EngineServices)) {
        *out = static_cast<IEngineServices*>(this);
    } else if (IsEqualGUID(id, IID_EngineServicesGPU)) {
        *out = static_cast<IEngineServicesGPU*>(this);
    } else if (IsEqualGUID(id, IID_EngineStatistics)) {
        *out = static_cast<IEngineStatistics*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // Every successful answer carries a reference that the caller has to give back with Release.
    AddRef();
    return S_OK;
}

ULONG CEngineServices::AddRef() { return static_cast<ULONG>(++m_nRefCount); }

ULONG CEngineServices::Release()
{
    // The count is copied first, because the member no longer exists after the delete.
    const int32_t count = --m_nRefCount;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

// ---------------------------------------------------------------------------
// IEngineServices

int CEngineServices::SetHost(IVideoHost* host, char*)
{
    std::lock_guard<std::recursive_mutex> lock(m_HostInfoLock.Region());
    // The new host gains its reference before the old one loses its own, so setting the same host
    // again cannot drop it to zero. A null host just clears the held one.
    if (host) host->AddRef();
    IVideoHost* previous = m_pHost;
    m_pHost = host;
    if (previous) previous->Release();
    return 1;
}

// Called by every library object, so it has to bear repetition: the switches are read afresh each
// time, the library is added to those held, and the bundle stays as first opened.
int CEngineServices::Init(CFBundleRef, IEffectLibrary* library, unsigned)
{
    // Windows and alerts on the toolkit where a display is; decided once.
    const std::string bundle = GetCurrentBundle();
    if (!bundle.empty()) ui::ChooseBackend(bundle + "/Contents/MacOS/" + kToolkitModule);

    // Every library object passes itself; one held from an earlier call
    // keeps its reference.
    if (library) {
        library->AddRef();
        std::lock_guard<std::recursive_mutex> lock(m_HostInfoLock.Region());
        m_HeldLibraries.push_back(library);
        m_pEffectsLibrary = library;
    }

    // ReadSwitch leaves the flag alone when the setting is absent, so this false is the default.
    bool knobs = false;
    ReadSwitch(kCommonKey, kKnobsDragVertical, &knobs);
    m_bKnobsDragVertical = knobs;
    bool crop = false;
    ReadSwitch(kCommonKey, kCropOverscan, &crop);
    m_bCropOverscan = crop;

    CheckMonitoringReports();

    // UpdateGPUFlags changes a flag only when its setting exists. Without this reset, a flag set
    // by an earlier Init would outlive a setting that has since been removed.
    m_bForcedCPUForCurrent = false;
    m_bForcedCPUForAll = false;

    {
        // Opened once: a later Init (from every library object) must not
        // swap the bundle under a window that uses it.
        std::lock_guard<std::recursive_mutex> lock(m_HostInfoLock.Region());
        if (!m_pResourceBundle) {
            char path[PATH_MAX] = {};
            ResourceBundle* bundle = nullptr;
            if (GetResourcesBundlePath(path, sizeof(path) - 1)) bundle = OpenBundle(path);
            // A bundle without the logo is taken as not holding our resources and given up for the
            // main bundle.
            if (bundle && bundle->FindResource("logo", "png").empty()) {
                delete bundle;
                bundle = nullptr;
            }
            if (bundle) {
                m_pResourceBundle = bundle;
                m_bOwnsResourceBundle = true;
            } else {
                m_pResourceBundle = ResourceBundle::Main();
                m_bOwnsResourceBundle = false;
            }
        }
    }

    // The product's own switch is looked up under GetProductName(), which is "Untitled" until
    // SetProductInfo has given a name.
    UpdateGPUFlags();
    return 1;
}

void CEngineServices::InfoDialog(OpaqueWindowPtr* window, bool hideKnobsRow)
{
    InfoDialog(nullptr, window, hideKnobsRow);
}

bool CEngineServices::KnobsDragVertical() { return m_bKnobsDragVertical; }

void CEngineServices::SetLanguage(char const*) {}

bool CEngineServices::CropOverscan() { return m_bCropOverscan; }

// Changes the host's set of options only. ShowInfoDialog copies that set when it opens a window,
// so a change shows in the next window and not in one already open.
void CEngineServices::SetInfoDialogOptions(unsigned bits, bool clear)
{
    if (clear)
        m_dwHostInfoDialogOptions &= ~bits;
    else
        m_dwHostInfoDialogOptions |= bits;
}

int CEngineServices::SetHostInfo(HostInfo info)
{
    // SetHostInfoEx comes here with the lock already held, which works only because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> lock(m_HostInfoLock.Region());
    m_HostInfo.SetHostInfo(info);
    UpdateLastUsedHostName(info.pHostName);
    m_UsageStatistics.SetHostName(m_HostInfo.m_HostName);
    return 1;
}

void CEngineServices::SetWebHelpName(char const* name)
{
    // Clearing the whole buffer and copying one byte less than its size keeps the text terminated;
    // a longer name is cut, and a null one leaves it empty.
    std::memset(m_szWebHelpName, 0, sizeof(m_szWebHelpName));
    if (name) std::strncpy(m_szWebHelpName, name, sizeof(m_szWebHelpName) - 1);
}

void CEngineServices::InfoDialog(char const* effectName, OpaqueWindowPtr* window, bool hideKnobsRow)
{
    ShowInfoDialog(effectName, window, hideKnobsRow);
}

void CEngineServices::SetHostInfoEx(HostInfoEx const* info)
{
    std::lock_guard<std::recursive_mutex> lock(m_HostInfoLock.Region());
    if (!info || info->dwSize < kHostInfoExSize) return;
    // The base part goes through SetHostInfo, so the last used host and the statistics learn the
    // name too. The next call then adds the version, setting the same texts again without
    // replacing their buffers.
    SetHostInfo(BaseHostInfo(*info));
    m_HostInfo.SetHostInfoEx(info);
}

void CEngineServices::GetHostInfoEx(HostInfoEx* info)
{
    std::lock_guard<std::recursive_mutex> lock(m_HostInfoLock.Region());
    m_HostInfo.GetHostInfoEx(info);
}

void CEngineServices::SetProductInfo(char const* productName, VKProductVersion const* version)
{
    // Every library object passes the same values again; texts that did not
    // change keep their buffers, so pointers handed out stay valid.
    std::lock_guard<std::recursive_mutex> lock(m_HostInfoLock.Region());
    const VKString name(productName);
    if (name != m_ProductName) m_ProductName = name;
    // Without a version only the name is taken; the version held so far stays.
    if (!version) return;
    const VKProductVersion given = *version;
    const VKString copyRight(given.pCopyRight);
    if (copyRight != m_ProductCopyRight) m_ProductCopyRight = copyRight;
    m_ProductVersion = given;
    // Points the record at the held copy, since the caller's text may not outlive the call.
    m_ProductVersion.pCopyRight = reinterpret_cast<char const*>(m_ProductCopyRight.Data());
}

// ---------------------------------------------------------------------------
// IEngineServicesGPU and IEngineStatistics

bool CEngineServices::ForceUseCPU() { return m_bForcedCPUForCurrent || m_bForcedCPUForAll; }

void CEngineServices::UpdateUsageStatistics(char const* effectName, FrameParams* frame)
{
    if (!effectName) return;
    m_UsageStatistics.AddUsageStatistics(VKString(effectName), frame);
}

void CEngineServices::SetEffectsList(char const** names, int count)
{
    // An empty list is ignored and does not clear the one set before.
    if (!names || count <= 0) return;
    std::vector<VKString> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Null names are skipped, so the list can be shorter than count.
        if (names[i]) list.emplace_back(names[i]);
    }
    m_UsageStatistics.SetEffectList(list);
}

// ---------------------------------------------------------------------------
// The object's own operations

ResourceBundle* CEngineServices::GetResourceBundle()
{
    // The answer is null until the first Init.
    std::lock_guard<std::recursive_mutex> lock(m_HostInfoLock.Region());
    return m_pResourceBundle;
}

// Answers with the default text, or with the name itself when there is none: "Build" with a null
// default gives "Build". The result is null only when both are null.
char const* CEngineServices::TranslateCommon(EffectLangItemType, char const* name, char const* defaultText)
{
    return defaultText ? defaultText : name;
}

char const* CEngineServices::GetProductName()
{
    std::lock_guard<std::recursive_mutex> lock(m_HostInfoLock.Region());
    // The pointer stays good until a different product name is set. The name also serves as the
    // settings key of the product's forced-CPU switch.
    return m_ProductName.IsEmpty() ? "Untitled" : m_ProductName.ConstData();
}

char const* CEngineServices::GetProductUrlName()
{
    const VKString product(GetProductName());
    for (ProductUrlRow const* row = kProductUrlNames; row->productText && row->urlName; ++row) {
        // A search that finds nothing returns maxLen.
        if (product.IndexOfIgnoreCase(VKString(row->productText)) != VKString::maxLen) return row->urlName;
    }
    // No address name is known for this product; CCheckUpdate then reports that it can't get data
    // and sends no request.
    return nullptr;
}

// Returns the held record itself, not a copy, so a later SetProductInfo shows through the pointer.
VKProductVersion* CEngineServices::GetProductVersion() { return &m_ProductVersion; }

unsigned CEngineServices::GetInfoDialogOptions() { return m_dwInfoDialogOptions; }

bool CEngineServices::GetForcedCPUForCurrent() { return m_bForcedCPUForCurrent; }

bool CEngineServices::GetForcedCPUForAll() { return m_bForcedCPUForAll; }

IVideoHost* CEngineServices::GetHost()
{
    // The host comes without a reference of its own: a caller that keeps it beyond the next
    // SetHost has to add one.
    std::lock_guard<std::recursive_mutex> lock(m_HostInfoLock.Region());
    return m_pHost;
}

IEffectLibrary* CEngineServices::GetEffectsLibrary() { return m_pEffectsLibrary; }

bool CEngineServices::SetDragVertical(bool value)
{
    // The member changes first and the result tells only whether the setting was stored. After a
    // failed write the new value still holds for this process; the three setters below work the
    // same way.
    m_bKnobsDragVertical = value;
    return SetRegistryKey(kCommonKey, kKnobsDragVertical, value ? kYes : kNo);
}

bool CEngineServices::SetCropOverscan(bool value)
{
    m_bCropOverscan = value;
    return SetRegistryKey(kCommonKey, kCropOverscan, value ? kYes : kNo);
}

bool CEngineServices::SetForcedCPUForCurrent(bool value)
{
    m_bForcedCPUForCurrent = value;
    // The two forced-CPU settings share one name and differ by key: the product's name here, the
    // common key in SetForcedCPUForAll.
    return SetRegistryKey(GetProductName(), kForcedCPU, value ? kYes : kNo);
}

bool CEngineServices::SetForcedCPUForAll(bool value)
{
    m_bForcedCPUForAll = value;
    return SetRegistryKey(kCommonKey, kForcedCPU, value ? kYes : kNo);
}

char const* CEngineServices::GetHostName()
{
    std::lock_guard<std::recursive_mutex> lock(m_HostInfoLock.Region());
    // Lends the held buffer, which a change of host replaces; GetHostNameCopy gives a text of the
    // caller's own.
    return m_HostInfo.m_HostName.ConstData();
}

void CEngineServices::UpdateGPUFlags()
{
    bool flag = false;
    if (ReadSwitch(kCommonKey, kForcedCPU, &flag)) m_bForcedCPUForAll = flag;
    if (ReadSwitch(GetProductName(), kForcedCPU, &flag)) m_bForcedCPUForCurrent = flag;
}

bool CEngineServices::GetResourcesBundlePath(char* out, int size)
{
    const std::string path = GetCurrentBundle();
    // The terminator needs a byte too: a path of 10 characters fits a size of 11 but not 10. A
    // path that does not fit is refused whole, never cut.
    if (!out || path.empty() || size <= 0 || path.size() >= static_cast<std::size_t>(size)) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

void CEngineServices::ShowInfoDialog(char const* effectName, OpaqueWindowPtr* window, bool hideKnobsRow)
{
    if (!GetResourceBundle()) return;
    // Each window starts again from the host's options, so whatever the previous window switched
    // on or off is forgotten.
    m_dwInfoDialogOptions = m_dwHostInfoDialogOptions.load();
    // hideKnobsRow is passed as the clear argument: true removes the knobs row, false puts it back
    // even if the host had cleared it.
    SetInternalInfoDialogOptions(kInfoOptionKnobsRow, hideKnobsRow);
    delete m_pWindowController;  // closes the window it had open
    // Set to null before the new controller is made, so the member never points at the deleted one
    // while the constructor runs.
    m_pWindowController = nullptr;
    m_pWindowController = new CWindowController(&VKInfoWindowControllerV3::Create, this);
    m_pWindowController->SetEffectName(effectName);
    m_pWindowController->ShowWindow(window);
}

void CEngineServices::GoToSite() { cf::OpenURL(GetSiteAddress()); }

std::string CEngineServices::GetSiteAddress()
{
    std::lock_guard<std::recursive_mutex> lock(m_HostInfoLock.Region());
    return m_SiteAddress;
}

void CEngineServices::SetSiteAddress(std::string const& address)
{
    // Trailing slashes go because paths beginning with a slash are appended later: "site//"
    // becomes "site", and a text of slashes alone becomes empty.
    std::string site = address;
    while (!site.empty() && site.back() == '/') site.pop_back();
    {
        std::lock_guard<std::recursive_mutex> lock(m_HostInfoLock.Region());
        m_SiteAddress = site;
    }
    m_UsageStatistics.SetSiteAddress(site);
}

bool CEngineServices::SetRegistryKey(char const* key, char const* name, char const* value)
{
    // Writes go to the user's domain only, while GetRegistryKey looks in three places, the user's
    // first.
    return RegistryHelper::SetRegistryKey(key, name, value, kUserDomain);
}

bool CEngineServices::GetRegistryKey(char const* key, char const* name, char* out, int size)
{
    return RegistryHelper::GetRegistryKeyFrom(kServicesLookupOrder, std::size(kServicesLookupOrder), key, name, out,
                                              size);
}

std::string CEngineServices::TranslateCommonCFString(EffectLangItemType type, char const* name,
                                                     char const* defaultText)
{
    char const* text = TranslateCommon(type, name, defaultText);
    // A null text becomes an empty string, since a std::string must not be built from a null
    // pointer.
    return text ? std::string(text) : std::string();
}

void CEngineServices::SetInternalInfoDialogOptions(unsigned bits, bool clear)
{
    // Works on the options of the current window; the host's own set stays as it is.
    if (clear)
        m_dwInfoDialogOptions &= ~bits;
    else
        m_dwInfoDialogOptions |= bits;
}

// ---------------------------------------------------------------------------
// Non-virtual operations

bool CEngineServices::ReadSwitch(char const* key, char const* name, bool* flag)
{
    char value[kSwitchBufferSize] = {};
    // False means the setting is absent and *flag was not touched; callers rely on that to keep
    // their defaults. A stored "no" or "Yes" returns true with *flag set to false.
    if (!GetRegistryKey(key, name, value, kSwitchBufferSize - 1)) return false;
    // Only a lower-case 'y' counts; "Yes" does not.
    *flag = value[0] == 'y';
    return true;
}

void CEngineServices::UpdateLastUsedHostName(char const* hostName)
{
    const VKString name(hostName);
    // Leaves the stored name of the last real host in place when one of the maker's own programs,
    // or a caller without a name, reports itself.
    if (IsHostInBlackList(name)) return;
    // Every effect instance reports its host: rewriting the shared settings
    // file each time would race with other hosts' writes of other settings.
    if (GetInternalLastUsedHostName() == name) return;
    SetRegistryKey(kCommonKey, kLastUsedHostName, name.ConstData());
}

VKString CEngineServices::GetLastUsedHostName()
{
    const VKString current = GetHostNameCopy();
    // An editing host answers with its own name. In a program such as "Installer" the stored name
    // of the last real host is given instead.
    if (!IsHostInBlackList(current)) return current;
    const VKString stored = GetInternalLastUsedHostName();
    // With nothing stored, the current name is returned after all, although it is black-listed and
    // may be empty.
    return stored.IsSet() ? stored : current;
}

VKString CEngineServices::GetInternalLastUsedHostName()
{
    char value[kHostNameBufferSize] = {};
    if (!GetRegistryKey(kCommonKey, kLastUsedHostName, value, kHostNameBufferSize - 1)) return VKString();
    return VKString(value);
}

VKString CEngineServices::GetHostNameCopy()
{
    std::lock_guard<std::recursive_mutex> lock(m_HostInfoLock.Region());
    // The copy is made while the lock is held, so another thread's SetHostInfo cannot change the
    // text halfway.
    return m_HostInfo.m_HostName;
}

VKString CEngineServices::GetHelpFileCopy()
{
    std::lock_guard<std::recursive_mutex> lock(m_HostInfoLock.Region());
    return m_HostInfo.m_HelpFile;
}

// ---------------------------------------------------------------------------
// Static helpers

std::string CEngineServices::GetCurrentBundle()
{
    // Asks the dynamic loader which file holds the address of a function of this code. That finds
    // the bundle of this library, not that of the host program it is loaded into.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&GetLibEngineServices), &info) || !info.dli_fname || !*info.dli_fname)
        return std::string();
    char resolved[PATH_MAX] = {};
    // Resolves links and relative parts first, so that the bundle is worked out from the real
    // place of the file.
    if (!realpath(info.dli_fname, resolved)) return std::string();
    return ResourceBundle::BundleOfExecutable(resolved);
}

std::string CEngineServices::GetCurrentBundlePath()
{
    const std::string bundle = GetCurrentBundle();
    return bundle.empty() ? std::string() : ResourceBundle::StripComponents(bundle, 1);
}

bool CEngineServices::GetCurrentBundlePath(char* out, int size)
{
    const std::string path = GetCurrentBundlePath();
    // Follows the rule of GetResourcesBundlePath: the path is copied whole with its terminator, or
    // refused.
    if (!out || path.empty() || size <= 0 || path.size() >= static_cast<std::size_t>(size)) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

ResourceBundle* CEngineServices::OpenBundle(char const* path) { return ResourceBundle::Open(path); }

void CEngineServices::ShowPlainAlert(char const* message, char const* informativeText, unsigned long)
{
    ui::AlertRequest request;
    // The short message becomes the alert's title and the informative text its body.
    request.title = message ? message : "";
    request.message = informativeText ? informativeText : "";
    ui::RunAlert(request);
}

bool CEngineServices::ShowYesNoAlert(char const* message, char const* informativeText, unsigned long,
                                     char const* firstButton, char const* secondButton)
{
    ui::AlertRequest request;
    request.title = message ? message : "";
    request.message = informativeText ? informativeText : "";
    // A null or empty label falls back to "Yes" here and to "No" below.
    request.defaultButton = firstButton && *firstButton ? firstButton : "Yes";
    request.alternateButton = secondButton && *secondButton ? secondButton : "No";
    // An alert that could not be shown answers neither button.
    return ui::RunAlert(request) == ui::AlertButton::Default;
}

float CEngineServices::GetVersion(VKProductVersion const* version)
{
    // Without a version record the answer is 1.0, not zero or an error.
    if (!version) return 1.0f;
    const VKProductVersion v = *version;
    return static_cast<float>(v.nVersion + v.nRevision / std::pow(10.0, v.nRevision / 10 + 1));
}

void CEngineServices::FormatVersionString(char* out, int size, VKProductVersion const* version)
{
    // On a missing argument the buffer is not written at all, so the caller should not count on
    // finding an empty text there.
    if (!out || size <= 0 || !version) return;
    const EffectLangItemType kVersionItem = static_cast<EffectLangItemType>(5);
    char versionWord[50] = {};
    char buildWord[50] = {};
    // A null default makes TranslateCommon return the key itself, which gives the English word.
    // The copy is cut at 49 characters and stays terminated because the buffer starts zeroed.
    if (char const* text = TranslateCommon(kVersionItem, "Version", nullptr))
        std::strncpy(versionWord, text, sizeof(versionWord) - 1);
    if (char const* text = TranslateCommon(kVersionItem, "Build", nullptr))
        std::strncpy(buildWord, text, sizeof(buildWord) - 1);
    const VKProductVersion v = *version;
    // Version 3, revision 1 and build 151020 give "Version 3.1 Build 151020". A text too long for
    // the buffer is cut and still terminated.
    std::snprintf(out, static_cast<std::size_t>(size), "%s %d.%d %s %d", versionWord, v.nVersion, v.nRevision,
                  buildWord, v.nBuild);
}

uint32_t CEngineServices::Hash(char const* text)
{
    // The 32-bit FNV-1 hash: multiply first, then mix in the byte. Swapping the two steps would
    // give FNV-1a and different values for the same text.
    uint32_t hash = 0x811C9DC5u;
    // Bytes are read as unsigned, so those from 0x80 up are not sign-extended and hash alike on
    // every platform. A null text hashes like an empty one.
    for (unsigned char const* p = reinterpret_cast<unsigned char const*>(text ? text : ""); *p; ++p) {
        hash *= 16777619u;
        hash ^= *p;
    }
    // The remainder lies between 0 and 0x7FFFFFFE, so it also fits a signed 32-bit integer.
    return hash % 0x7FFFFFFFu;
}

// Turns each space into "%20" and leaves other characters alone. The result is the length of the
// input, not of what was written.
int CEngineServices::RemoveSpaces(char* out, int size, char const* text)
{
    const int length = text ? static_cast<int>(std::strlen(text)) : 0;
    if (!out || size <= 0) return length;
    std::size_t used = 0;
    const std::size_t limit = static_cast<std::size_t>(size) - 1;
    for (int i = 0; i < length; ++i) {
        char const* piece = text[i] == ' ' ? "%20" : &text[i];
        const std::size_t n = text[i] == ' ' ? 3 : 1;
        // Stops before a piece that does not fit whole, so "%20" is never split. "a b" with size 4
        // leaves "a": one byte is used and three more would pass the limit of 3. The return value
        // is 3 all the same.
        if (used + n > limit) break;
        std::memcpy(out + used, piece, n);
        used += n;
    }
    out[used] = '\0';
    return length;
}

bool CEngineServices::IsPreviewSize(TextureParams* texture)
{
    // Both sides must be below 320 x 240: a texture of 320 x 200 is not a preview, and neither is
    // a null one.
    return texture && texture->nTextureWidth <= 319 && texture->nTextureHeight <= 239;
}

// ---------------------------------------------------------------------------
// The process-wide object and the free functions

namespace {

// Made with new and never deleted: an exit-time destructor would run after
// the toolkit and the host are gone. A function-local static also serves
// code that asks before this file's initialisers ran.
CEngineServices* TheEngineServices()
{
    // C++ runs this initialiser once even when several threads arrive together, so there is only
    // one object.
    static CEngineServices* const services = new CEngineServices;
    return services;
}

}  // namespace

// Set when this file's initialisers run. Code that may run earlier should call
// GetLibEngineServices, which makes the object on demand.
CEngineServices* g_pEngineServices = TheEngineServices();

IEngineServices* GetLibEngineServices()
{
    void* out = nullptr;
    // Going through QueryInterface adds a reference for the caller to release. The one from
    // construction is never given back here, so balanced callers cannot delete the object.
    if (TheEngineServices()->QueryInterface(IID_EngineServices, &out) != S_OK) return nullptr;
    return static_cast<IEngineServices*>(out);
}

bool IsHostInBlackList(VKString const& hostName)
{
    // A host without a name counts as listed, so an empty name is never stored as the last used
    // host.
    if (hostName.IsEmpty()) return true;
    for (char const* word : kHostBlackList) {
        // Matches anywhere in the name and ignores case: "My installer 2" is listed because it
        // contains "Installer".
        if (hostName.IndexOfIgnoreCase(VKString(word)) != VKString::maxLen) return true;
    }
    return false;
}
