// The engine's process-wide services object: product and host description,
// the user's settings (knob dragging, overscan cropping, forced CPU
// rendering), the options of the information window, the resources bundle,
// the web help name and the usage-statistics collector.
//
// One object exists per loaded engine, created when the engine is loaded and
// never destroyed (g_pEngineServices holds a reference for ever).
#pragma once

#include "Common/MultiLingual.h"
#include "Common/VKString.h"
#include "Services/IEngineServices.h"
#include "Services/ResourceBundle.h"
#include "Services/UsageStatistics.h"
#include "Services/WindowController.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct TextureParams;

// A re-entrant critical region: SetHostInfoEx calls SetHostInfo while it
// holds it.
class CCritSect {
public:
    void Enter() { m_criticalRegion.lock(); }
    void Leave() { m_criticalRegion.unlock(); }
    std::recursive_mutex& Region() { return m_criticalRegion; }

private:
    std::recursive_mutex m_criticalRegion;
};

class CEngineServices : public IEngineServices, public IEngineServicesGPU, public IEngineStatistics {
public:
    // The host description.
    class CHostInfoEx {
    public:
        CHostInfoEx();
        // Texts are copied (null gives ""); a text equal to the one held is
        // kept as it is, so its buffer stays where it was.
        void SetHostInfo(HostInfo const& info);
        HostInfo GetHostInfo() const;
        // False for null or a record smaller than 56 bytes.
        bool SetHostInfoEx(HostInfoEx const* info);
        // Nothing for null or a record smaller than 56 bytes; the size field
        // is left as the caller set it. The texts point into this object and
        // stay valid until the next SetHostInfo with other texts.
        void GetHostInfoEx(HostInfoEx* info) const;

        VKString m_HostName;
        VKString m_HelpFile;
        uint32_t m_dwCaps;
        uint32_t m_InstanceID;
        VKProductVersion m_NLEVersion;
        VKString m_CopyRight;
    };

    // Reference count 1, which belongs to whoever made the object.
    CEngineServices();
    CEngineServices(CEngineServices const&) = delete;
    CEngineServices& operator=(CEngineServices const&) = delete;

    // IUnknown, for all three parts. IID_IUnknown gives the IEngineServices
    // part.
    HRESULT QueryInterface(_GUID const& id, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IEngineServices
    int SetHost(IVideoHost* host, char* hostName) override;
    int Init(CFBundleRef bundle, IEffectLibrary* library, unsigned flags) override;
    void InfoDialog(OpaqueWindowPtr* window, bool hideKnobsRow) override;
    bool KnobsDragVertical() override;
    void OpenHelp(OpaqueWindowPtr* window, unsigned helpId, bool flag) override;
    void SetLanguage(char const* lang) override;
    bool CropOverscan() override;
    void SetInfoDialogOptions(unsigned bits, bool clear) override;
    int SetHostInfo(HostInfo info) override;
    void SetWebHelpName(char const* name) override;
    void InfoDialog(char const* effectName, OpaqueWindowPtr* window, bool hideKnobsRow) override;
    void SetHostInfoEx(HostInfoEx const* info) override;
    void GetHostInfoEx(HostInfoEx* info) override;
    void SetProductInfo(char const* productName, VKProductVersion const* version) override;

    // IEngineServicesGPU
    bool ForceUseCPU() override;

    // IEngineStatistics
    void UpdateUsageStatistics(char const* effectName, FrameParams* frame) override;
    void SetEffectsList(char const** names, int count) override;

    // The object's own operations, in slot order.
    virtual ResourceBundle* GetResourceBundle();
    // Translation is off: the default text, or the name without one.
    virtual char const* TranslateCommon(EffectLangItemType type, char const* name, char const* defaultText);
    // "Untitled" until SetProductInfo.
    virtual char const* GetProductName();
    virtual char const* GetProductUrlName();
    virtual VKProductVersion* GetProductVersion();
    virtual unsigned GetInfoDialogOptions();
    virtual bool GetForcedCPUForCurrent();
    virtual bool GetForcedCPUForAll();
    virtual IVideoHost* GetHost();                 // no reference added
    virtual IEffectLibrary* GetEffectsLibrary();   // no reference added
    // Each stores the flag, then writes the setting as "yes" or "no"; the
    // result is the write's.
    virtual bool SetDragVertical(bool value);
    virtual bool SetCropOverscan(bool value);
    virtual bool SetForcedCPUForCurrent(bool value);
    virtual bool SetForcedCPUForAll(bool value);
    // The host name, "" when none. Valid until a SetHostInfo with another
    // name; code of the engine's own uses GetHostNameCopy.
    virtual char const* GetHostName();
    // Reloads both forced-CPU flags; an absent value leaves its flag alone.
    virtual void UpdateGPUFlags();
    // The path of the engine bundle itself; false when there is none or it
    // does not fit.
    virtual bool GetResourcesBundlePath(char* out, int size);
    virtual void ShowInfoDialog(char const* effectName, OpaqueWindowPtr* window, bool hideKnobsRow);
    virtual void GoToSite();
    // The services' own registry variant: read from the user, then the local,
    // then the local network Preferences (never "/tmp/"); write to the user's.
    virtual bool SetRegistryKey(char const* key, char const* name, char const* value);
    virtual bool GetRegistryKey(char const* key, char const* name, char* out, int size);
    virtual std::string TranslateCommonCFString(EffectLangItemType type, char const* name, char const* defaultText);
    virtual void SetInternalInfoDialogOptions(unsigned bits, bool clear);

    // Non-virtual operations.
    // Shows each GPU crash report not shown yet and offers CPU rendering;
    // works once per process.
    void CheckMonitoringReports();
    void UpdateLastUsedHostName(char const* hostName);
    VKString GetLastUsedHostName();
    VKString GetInternalLastUsedHostName();
    // Copies taken under the host-information lock.
    VKString GetHostNameCopy();
    VKString GetHelpFileCopy();
    char const* GetWebHelpName() const { return m_szWebHelpName; }
    UsageStatistics& GetUsageStatistics() { return m_UsageStatistics; }
    // The open information window, null when none.
    CWindowController* GetWindowController() { return m_pWindowController; }
    // The maker's web site, in front of the update check's and the
    // statistics' paths, without a trailing slash.
    std::string GetSiteAddress();
    void SetSiteAddress(std::string const& address);
    static constexpr char const* kDefaultSiteAddress = "https://www.varnook.com";
    // The window toolkit's module, beside the engine's executable.
    static constexpr char const* kToolkitModule = "VKUIGtk.so";

    // The engine bundle: the folder of the loaded image that holds this code,
    // without "Contents/MacOS/<executable>"; "" when that image does not lie
    // in such a folder.
    static std::string GetCurrentBundle();
    // The folder that holds the engine bundle ("" when none).
    static std::string GetCurrentBundlePath();
    static bool GetCurrentBundlePath(char* out, int size);
    // A new bundle for the path (the caller deletes it); null for a null path
    // or no bundle.
    static ResourceBundle* OpenBundle(char const* path);
    // A modal alert with the default button only. The style is not shown.
    static void ShowPlainAlert(char const* message, char const* informativeText, unsigned long style);
    // A modal alert with two buttons (null or empty titles give "Yes" and
    // "No"); true when the first was chosen. The style is not applied.
    static bool ShowYesNoAlert(char const* message, char const* informativeText, unsigned long style,
                               char const* firstButton, char const* secondButton);
    // nVersion + nRevision / 10^(nRevision / 10 + 1); 1.0 for null.
    static float GetVersion(VKProductVersion const* version);
    // "Version 3.0 Build 141028" (the words through TranslateCommon).
    void FormatVersionString(char* out, int size, VKProductVersion const* version);
    // FNV-1 of the bytes, modulo 0x7FFFFFFF.
    static uint32_t Hash(char const* text);
    // Copies text into out with every blank written as "%20", at most size - 1
    // bytes and a NUL; returns the length of text.
    static int RemoveSpaces(char* out, int size, char const* text);
    static bool IsPreviewSize(TextureParams* texture);

    static constexpr char const* kCommonKey = "Common";
    static constexpr char const* kKnobsDragVertical = "Knobs Drag Vertical";
    static constexpr char const* kCropOverscan = "Crop Overscan";
    static constexpr char const* kForcedCPU = "Forced CPU";
    static constexpr char const* kLastUsedHostName = "LastUsedHostName";

protected:
    virtual ~CEngineServices();

private:
    bool ReadSwitch(char const* key, char const* name, bool* flag);

    std::atomic<bool> m_bKnobsDragVertical;
    ResourceBundle* m_pResourceBundle;
    bool m_bOwnsResourceBundle;
    std::atomic<uint32_t> m_dwHostInfoDialogOptions;
    std::atomic<uint32_t> m_dwInfoDialogOptions;
    std::atomic<bool> m_bCropOverscan;
    CHostInfoEx m_HostInfo;
    VKProductVersion m_ProductVersion;
    VKString m_ProductName;
    VKString m_ProductCopyRight;
    // Init may run again on a render thread (the first GPU render makes a
    // library object of its own).
    std::atomic<IEffectLibrary*> m_pEffectsLibrary;
    // Every reference Init took (the latest is m_pEffectsLibrary's), each
    // held as long as this object; under m_HostInfoLock.
    std::vector<IEffectLibrary*> m_HeldLibraries;
    std::atomic<bool> m_bForcedCPUForCurrent;
    std::atomic<bool> m_bForcedCPUForAll;
    IVideoHost* m_pHost;
    CCritSect m_HostInfoLock;
    char m_szWebHelpName[100];
    UsageStatistics m_UsageStatistics;
    CWindowController* m_pWindowController;
    std::atomic<int32_t> m_nRefCount;
    std::string m_SiteAddress;
};

// The process-wide object; holds one reference for the life of the process.
extern CEngineServices* g_pEngineServices;

// The IEngineServices part of g_pEngineServices with one reference for the
// caller, who releases it.
IEngineServices* GetLibEngineServices();

// True for an empty name and for names of the maker's own programs that are
// no editing hosts.
bool IsHostInBlackList(VKString const& hostName);

// Opens a local help page (a file URL) in the help viewer's stand-in, the
// default browser.
void HelpGotoPage(std::string const& page);

// Tests: the crash reports are looked at again by the next check.
void ResetMonitoringReportsCheckForTesting();
