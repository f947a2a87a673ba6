// The binary contract between the engine bundle and the host plug-in:
// interface identifiers, the reference-counted interfaces, and the records
// that cross the boundary. Both deliverables are compiled from this header,
// so field order, widths and slot order must not change.
#pragma once

#include "Common/Frame.h"
#include "Common/IUnknown.h"
#include "Common/WinTypes.h"

#include <atomic>
#include <cstddef>

// Opaque platform types; only ever passed as pointers.
struct OpaqueWindowPtr;
struct UICallbackParams;
struct __CFBundle;
typedef __CFBundle* CFBundleRef;

// Declared by the GPU layer, the preset files and the services.
struct TextureParams;
struct GPUCaps;
struct CEffectPreset;
class IGLContext;
class IEngineServices;

// Kind of GPU render; the host passes 1 and no effect reads it.
enum RenderType : int32_t { kRenderTypeDefault = 1 };

// ---------------------------------------------------------------------------
// Interface identifiers

inline constexpr _GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr _GUID IID_EffectLibrary = {0x9B8D0B5F, 0x065A, 0x46B1, {0x88, 0x9C, 0xF0, 0x57, 0x93, 0x4C, 0xE8, 0xA4}};
inline constexpr _GUID IID_VideoEffect = {0x0BCF7FCD, 0x6BE5, 0x4A40, {0x9A, 0x49, 0xA6, 0x8D, 0x6B, 0xF6, 0x60, 0x26}};
inline constexpr _GUID IID_VideoGPUEffect = {0x418A60D9, 0xFCA6, 0x434F, {0x9F, 0xE8, 0xEB, 0x6B, 0xC1, 0x1C, 0x5C, 0x13}};
inline constexpr _GUID IID_ParamToolTip = {0xC40A4523, 0xECE1, 0x493B, {0xA7, 0x3D, 0xEC, 0xF1, 0x15, 0x38, 0xF6, 0x00}};
inline constexpr _GUID IID_FrameProcessor = {0xB9D19C11, 0x28CC, 0x4C17, {0x80, 0xC6, 0x23, 0x5D, 0xAD, 0x31, 0x68, 0x4A}};
inline constexpr _GUID IID_PresetSaver = {0x44CD1462, 0x6E3D, 0x438E, {0x9B, 0x72, 0x8C, 0x53, 0x3A, 0xA8, 0xFD, 0x8C}};
inline constexpr _GUID IID_VideoHost = {0x4ABCB36F, 0x7FDC, 0x43E6, {0xB4, 0x5D, 0xFA, 0xD4, 0xD7, 0xAA, 0x80, 0xDD}};
inline constexpr _GUID IID_VideoHostGL = {0x3C31DE30, 0x7F89, 0x4A56, {0xAB, 0x76, 0xB0, 0x50, 0xB2, 0x9F, 0x29, 0xCB}};
inline constexpr _GUID IID_VideoHostGL2 = {0x58055C6D, 0x970B, 0x42FC, {0x99, 0xB7, 0xE3, 0x0E, 0x09, 0xDC, 0x1D, 0x1D}};
inline constexpr _GUID IID_EffectUniqueId = {0xEE4B3BF3, 0x544B, 0x4CD4, {0xBC, 0x93, 0x4B, 0x9B, 0x97, 0xBB, 0x33, 0x95}};
inline constexpr _GUID IID_EffectData = {0x87D531D9, 0xA471, 0x40FA, {0x83, 0xE7, 0x46, 0x00, 0x11, 0x99, 0x54, 0x1A}};

// ---------------------------------------------------------------------------
// Records

enum ParamType : int32_t {
    ParamTypePoint = 0,
    ParamTypeChoice = 1,
    ParamTypeFloat = 2,
    ParamTypeColor = 3,
    ParamTypeBool = 4,
    ParamTypeGroup = 5,  // host plug-in only; the engine never enumerates it
};

// One parameter value. Float values are normalised to 0..1; a point holds x
// then y; a colour has red in bits 0-7, green 8-15, blue 16-23; a choice is an
// index; a bool lives in the first byte.
struct EffectParam {
    union {
        float fValue;
        float fPoint[2];
        uint32_t dwColor;
        int32_t nChoice;
        bool bValue;
        long long llValue;
        unsigned char bytes[8];
    };
    ParamType Type;
};

constexpr int kMaxChoiceItems = 10;
constexpr int kChoiceItemLength = 20;
constexpr int kParamNameLength = 40;

struct EffectParamSetup {
    EffectParam Param;
    union {
        struct {
            float fMin;
            float fMax;
            int32_t nFlag;
        };
        struct {
            int32_t nItems;
            char szItems[kMaxChoiceItems][kChoiceItemLength];
        };
    };
    char szName[kParamNameLength];
    int32_t nX;
    int32_t nY;
    int32_t nWidth;
    int32_t nHeight;
    bool bControlFlag;
};

// RenderInfo::dwFlags
constexpr uint32_t kRenderFlagsHost = 0x0F;
constexpr uint32_t kRenderFlagFrameRequest = 0x10;
constexpr uint32_t kRenderFlagFieldRendering = 0x20;
constexpr uint32_t kRenderFlagPixelAspect = 0x40;

struct RenderInfo {
    int32_t nSize;
    uint32_t dwFlags;
    double dProgress;
    double dTime;
    double dDuration;
    double dFrameRate;
    double dPixelAspect;
    int32_t nFrame;
    int16_t nField;
    double dReserved;
};

// HostInfo::dwCaps
constexpr uint32_t kHostCapsOtherFrames = 0x1;

struct HostInfo {
    char* pHostName;
    char* pHelpFile;
    uint32_t dwCaps;
    uint32_t dwInstanceID;
};

// IVideoEffect::GetCaps
constexpr uint32_t kEffectCapsTransition = 1u << 1;
constexpr uint32_t kEffectCapsUsesAlpha = 1u << 2;
constexpr uint32_t kEffectCapsOtherFrames = 1u << 5;

static_assert(sizeof(EffectParam) == 16 && offsetof(EffectParam, Type) == 8, "EffectParam layout");
static_assert(offsetof(EffectParamSetup, fMin) == 16 && offsetof(EffectParamSetup, nItems) == 16, "setup union");
static_assert(offsetof(EffectParamSetup, fMax) == 20 && offsetof(EffectParamSetup, szItems) == 20, "setup union");
static_assert(offsetof(EffectParamSetup, nFlag) == 24, "nFlag overlays the first item's bytes 4..7");
static_assert(offsetof(EffectParamSetup, szName) == 220, "EffectParamSetup layout");
static_assert(offsetof(EffectParamSetup, nX) == 260 && offsetof(EffectParamSetup, nHeight) == 272, "control rectangle");
static_assert(offsetof(EffectParamSetup, bControlFlag) == 276 && sizeof(EffectParamSetup) == 280, "setup size");
static_assert(offsetof(RenderInfo, dwFlags) == 4 && offsetof(RenderInfo, dProgress) == 8, "RenderInfo layout");
static_assert(offsetof(RenderInfo, dPixelAspect) == 40 && offsetof(RenderInfo, nFrame) == 48, "RenderInfo layout");
static_assert(offsetof(RenderInfo, nField) == 52 && offsetof(RenderInfo, dReserved) == 56, "RenderInfo layout");
static_assert(sizeof(RenderInfo) == 64, "the host writes nSize = 64");
static_assert(offsetof(HostInfo, dwCaps) == 16 && offsetof(HostInfo, dwInstanceID) == 20 && sizeof(HostInfo) == 24,
              "HostInfo layout");

// ---------------------------------------------------------------------------
// Interfaces. Each adds its own operations after those of IUnknown, in
// this order.

class IVideoHost : public IUnknown {
public:
    virtual void GetParam(unsigned index, EffectParam* out, ParamType type) = 0;
    virtual void SetParam(unsigned index, EffectParam* value, bool flag) = 0;
    virtual void* GetFrame(RenderInfo* info, FrameParams* frame) = 0;
    virtual void ReleaseFrame(void* handle, FrameParams* frame) = 0;
    virtual void OnCustomUIEvent(UICallbackParams* params) = 0;
    virtual HostInfo GetHostInfo() = 0;
};

class IVideoEffect : public IUnknown {
public:
    virtual const char* GetName() = 0;
    virtual uint32_t GetCaps() = 0;
    virtual bool EnumParam(unsigned index, EffectParamSetup* setup) = 0;
    virtual bool Render(IVideoHost* host, FrameParams* src, FrameParams* src2, FrameParams* dst, RenderInfo* info) = 0;
    virtual const char* EnumPreset(unsigned index) = 0;
    virtual bool EnumPresetData(unsigned preset, unsigned param, EffectParam* out) = 0;
};

class IVideoGPUEffect : public IVideoEffect {
public:
    virtual bool GetGPUCaps(IVideoHost* host, IGLContext* context, GPUCaps* caps, unsigned size) = 0;
    virtual bool RenderGPU(RenderType type, IVideoHost* host, IGLContext* context, TextureParams* src,
                           TextureParams* src2, TextureParams* dst, RenderInfo* info) = 0;
};

class IParamToolTip : public IUnknown {
public:
    virtual const char* EnumToolTip(unsigned index) = 0;
};

// Asked of an effect by the host plug-in, which then hands it the instance's
// private identifier. No effect of this engine answers it.
class IEffectUniqueId : public IUnknown {
public:
    virtual void SetUniqueId(unsigned id) = 0;
};

// The effect-data object of an effect-chain entry: the current values of
// the entry's parameters.
class IEffectData : public IUnknown {
public:
    // The current value of the parameter; false when there is none.
    virtual bool GetParamValue(unsigned index, EffectParam* out) = 0;
};

class IFrameProcessor : public IUnknown {
public:
    virtual bool Copy(FrameParams* src, FrameParams* dst) = 0;
    virtual bool Resize(FrameParams* src, FrameParams* dst, int interpolation) = 0;
    virtual bool ReverseChannels(FrameParams* src, FrameParams* dst) = 0;
    virtual bool YUY2ToRGBA(FrameParams* src, FrameParams* dst, unsigned char alpha, IMemoryAllocator* allocator) = 0;
    virtual bool RGBAToYUY2(FrameParams* src, FrameParams* dst, IMemoryAllocator* allocator) = 0;
    virtual bool SetChannelValue(FrameParams* frame, unsigned channel, unsigned value) = 0;
    virtual bool AlphaBlend(FrameParams* dst, FrameParams* over, FrameParams* under, bool premultiplied) = 0;
    virtual bool SwapChannels(FrameParams* frame, unsigned* order) = 0;
    virtual bool AlphaPremul(FrameParams* frame) = 0;
    virtual bool AppleR4FLToARGB32(FrameParams* src, FrameParams* dst) = 0;
    virtual bool ARGB32ToAppleR4FL(FrameParams* src, FrameParams* dst) = 0;
    virtual bool FlipFrame(FrameParams* src, FrameParams* dst) = 0;
    virtual bool FlipFrame(FrameParams* frame) = 0;
    virtual bool CopyChannel(FrameParams* src, FrameParams* dst, int srcChannel, int dstChannel) = 0;
    virtual bool InvertChannel(FrameParams* frame, int channel) = 0;
    virtual bool SqrInPlace(FrameParams* frame) = 0;
    virtual bool SqrtInPlace(FrameParams* frame) = 0;
    virtual bool ThresholdLTInPlace(FrameParams* frame, float const* thresholds) = 0;
    virtual bool ResizeCrop(FrameParams* src, tagRECT* rect, FrameParams* dst, int interpolation) = 0;
};

class IEffectLibrary;

class IPresetSaver : public IUnknown {
public:
    // Each returns 0 when done and 1 when cancelled or failed.
    virtual int Load(OpaqueWindowPtr* window, IEffectLibrary* library, unsigned effect, CEffectPreset* preset,
                     char* path) = 0;
    virtual int Save(OpaqueWindowPtr* window, IEffectLibrary* library, unsigned effect, CEffectPreset* preset,
                     char* path) = 0;
};

class IEffectLibrary : public IUnknown {
public:
    virtual const char* GetName() = 0;
    virtual IVideoEffect* CreateEffect(unsigned index) = 0;
    virtual void OpenHelp(OpaqueWindowPtr* window, unsigned index) = 0;
    virtual IEngineServices* GetEngineServices() = 0;
    virtual IFrameProcessor* GetFrameProcessor() = 0;
    virtual IPresetSaver* GetPresetSaver() = 0;
};

// Counts the live library objects of a bundle; CanUnloadDLLNow answers from
// the count.
class DLLDependentObject {
public:
    DLLDependentObject() { ++m_nInstanceCount; }
    virtual ~DLLDependentObject() { --m_nInstanceCount; }
    DLLDependentObject(DLLDependentObject const&) : DLLDependentObject() {}
    DLLDependentObject& operator=(DLLDependentObject const&) { return *this; }

    static std::atomic<int32_t> m_nInstanceCount;
};

// Exports of the engine bundle.
extern "C" {
typedef IEffectLibrary* (*GetEffectsLibraryProc)();
typedef int (*CanUnloadDLLNowProc)();
}
