// The engine services interfaces and the records that cross them. The host
// plug-in holds IEngineServices (from IEffectLibrary::GetEngineServices) and
// asks it for the other two; the engine's own code reaches the same object
// through GetLibEngineServices. Slot order and record layout are part of the
// contract between the two deliverables.
#pragma once

#include "Common/Frame.h"
#include "Common/IUnknown.h"
#include "Common/WinTypes.h"
#include "Effects/EffectInterfaces.h"

#include <cstddef>
#include <cstdint>

inline constexpr _GUID IID_EngineServices = {0x163CDC02, 0xE804, 0x488A, {0x99, 0x44, 0x0A, 0x5E, 0xA1, 0x47, 0x9D, 0xC0}};
inline constexpr _GUID IID_EngineServicesGPU = {0xBDCA0E65, 0x4CC9, 0x4D5B, {0x88, 0x00, 0xF8, 0xA8, 0xD2, 0x64, 0xC5, 0xFA}};
inline constexpr _GUID IID_EngineStatistics = {0x0F104A5F, 0x038D, 0x4A43, {0x8D, 0xBC, 0xD3, 0x31, 0xB5, 0x9F, 0xCD, 0xD0}};

// Version of a product or of a host. Packed: the copyright pointer sits
// unaligned at offset 12.
struct __attribute__((packed)) VKProductVersion {
    int32_t nVersion;
    int32_t nRevision;
    int32_t nBuild;
    char const* pCopyRight;  // NUL-terminated UTF-8, may be null
};

// The extended host description. Used only when dwSize is at least the
// packed size of the whole record (56).
struct __attribute__((packed)) HostInfoEx {
    uint32_t dwSize;
    char* pHostName;
    char* pHelpFile;
    uint32_t dwCaps;
    uint32_t dwInstanceID;
    VKProductVersion NLEVersion;
    void* pReserved;  // written as null, never read
};

static_assert(sizeof(VKProductVersion) == 20 && offsetof(VKProductVersion, pCopyRight) == 12,
              "VKProductVersion layout");
static_assert(offsetof(HostInfoEx, pHostName) == 4 && offsetof(HostInfoEx, pHelpFile) == 12 &&
                  offsetof(HostInfoEx, dwCaps) == 20 && offsetof(HostInfoEx, dwInstanceID) == 24 &&
                  offsetof(HostInfoEx, NLEVersion) == 28 && offsetof(HostInfoEx, pReserved) == 48 &&
                  sizeof(HostInfoEx) == 56,
              "HostInfoEx layout");

constexpr uint32_t kHostInfoExSize = sizeof(HostInfoEx);

// Rows of the options and information window (a set bit shows the row).
constexpr unsigned kInfoOptionKnobsRow = 0x01;
constexpr unsigned kInfoOptionCropRow = 0x02;
constexpr unsigned kInfoOptionUpdateRow = 0x10;
constexpr unsigned kInfoOptionGPURows = 0x20;

// The two InfoDialog overloads keep their places: the compiler orders the
// slots by declaration.
class IEngineServices : public IUnknown {
public:
    virtual int SetHost(IVideoHost* host, char* hostName) = 0;
    virtual int Init(CFBundleRef bundle, IEffectLibrary* library, unsigned flags) = 0;
    virtual void InfoDialog(OpaqueWindowPtr* window, bool hideKnobsRow) = 0;
    virtual bool KnobsDragVertical() = 0;
    virtual void OpenHelp(OpaqueWindowPtr* window, unsigned helpId, bool flag) = 0;
    virtual void SetLanguage(char const* lang) = 0;
    virtual bool CropOverscan() = 0;
    virtual void SetInfoDialogOptions(unsigned bits, bool clear) = 0;
    virtual int SetHostInfo(HostInfo info) = 0;
    virtual void SetWebHelpName(char const* name) = 0;
    virtual void InfoDialog(char const* effectName, OpaqueWindowPtr* window, bool hideKnobsRow) = 0;
    virtual void SetHostInfoEx(HostInfoEx const* info) = 0;
    virtual void GetHostInfoEx(HostInfoEx* info) = 0;
    virtual void SetProductInfo(char const* productName, VKProductVersion const* version) = 0;
};

class IEngineServicesGPU : public IUnknown {
public:
    // Whether the user forced CPU rendering, for this product or for all.
    virtual bool ForceUseCPU() = 0;
};

class IEngineStatistics : public IUnknown {
public:
    // Records the effect as used; a null name is ignored, the frame unused.
    virtual void UpdateUsageStatistics(char const* effectName, FrameParams* frame) = 0;
    // Replaces the list of all effects (the non-null names, in order).
    virtual void SetEffectsList(char const** names, int count) = 0;
};
