/*
 * Stands in for the effect engine in tests: it answers the engine's interfaces, notes what it was
 * asked and returns what the test has set. GetEffectsLibrary hands out a Library, whose
 * CreateEffect copies one slot's configuration into a new Effect; Render and RenderGPU then fill a
 * record in Begin and store it in Finish. Everything is kept in one State under its lock, which a
 * test reaches through FakeEngineGetState. Effect settings must be made before the effect is
 * created, while forceCPU and offerServicesGPU are read at each call.
 */
#include "MCHostLib/tests/FakeEngine/FakeEngine.h"

#include "Common/OpenGLHelpers/GPUCaps.h"
#include "Common/OpenGLHelpers/IVideoHostGL.h"
#include "Services/IEngineServices.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

// C linkage keeps the plain name and default visibility exports it even if the bundle hides its
// other symbols, so the functions can be looked up by name.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace fakeengine {

namespace {

char const* const kNames[] = {"Color Mender", "Edge Trim",   "Line Booster", "Flash Calm", "Face Blocks",
                              "Crispen",      "Gentle Haze", "Tone Wash",    "Skin Smooth", "Picture Adjust"};
// Runs parallel to kNames: index 4, "Face Blocks", has 4 parameters. An entry added to one array
// needs its partner in the other.
unsigned const kParamCounts[] = {5, 4, 2, 1, 4, 1, 2, 5, 1, 4};

// The first caller creates the state, and C++ makes other threads wait until that is done. It is
// never deleted, so an effect destroyed late in the process can still take the lock.
State& TheState()
{
    static State* state = [] {
        auto* s = new State;  // lives for the process
        // Filled before anyone can see the pointer. Reset works on its own object and does not
        // call TheState, which would re-enter this initialisation.
        s->Reset();
        return s;
    }();
    return *state;
}

// Takes the state's lock itself. It must not be called while that lock is held, because a
// std::mutex cannot be locked twice by one thread.
void Call(std::string text)
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls.push_back(std::move(text));
}

// Answers `self` for IID_IUnknown and the object's own identifier.
template <class Interface>
HRESULT Answer(Interface* self, _GUID const& own, _GUID const& id, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The result is already null at this point, so a caller that ignores E_NOINTERFACE does not
    // find an old pointer.
    if (!IsEqualGUID(id, own) && !IsEqualGUID(id, IID_IUnknown))
        return E_NOINTERFACE;
    *out = self;
    // The caller gets a reference of its own and has to release it.
    self->AddRef();
    return S_OK;
}

// Reference counting for the small objects here. The count starts at 1 for whoever creates the
// object, so a fresh object is returned without another AddRef.
template <class Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // Kept in a local variable because the member may no longer be read once the object has
        // deleted itself. The atomic decrement lets just one thread see zero.
        ULONG const n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

private:
    std::atomic<ULONG> m_refs{1};
};

// ---------------------------------------------------------------------------

class ServicesGPU final : public Counted<IEngineServicesGPU> {
public:
    HRESULT QueryInterface(_GUID const& id, void** out) override
    {
        return Answer<IEngineServicesGPU>(this, IID_EngineServicesGPU, id, out);
    }
    // Looks at the flag on every call, so a test can change it after the plug-in has fetched this
    // object.
    bool ForceUseCPU() override
    {
        State& s = TheState();
        std::lock_guard<std::mutex> guard(s.lock);
        return s.forceCPU;
    }
};

class Services final : public Counted<IEngineServices> {
public:
    HRESULT QueryInterface(_GUID const& id, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (IsEqualGUID(id, IID_EngineServices) || IsEqualGUID(id, IID_IUnknown)) {
            *out = static_cast<IEngineServices*>(this);
            AddRef();
            return S_OK;
        }
        bool offer;
        {
            State& s = TheState();
            std::lock_guard<std::mutex> guard(s.lock);
            // Copied under the lock and used after it, so the lock is not held while the object is
            // created.
            offer = s.offerServicesGPU;
        }
        // Each successful query makes a separate object, whose first reference goes to the caller.
        // With the flag off, the interface is refused as if the engine did not have it.
        if (IsEqualGUID(id, IID_EngineServicesGPU) && offer) {
            *out = static_cast<IEngineServicesGPU*>(new ServicesGPU);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    int SetHost(IVideoHost* host, char* name) override
    {
        Call(std::string("SetHost ") + (name ? name : ""));
        // The new host is referenced before the old one is released. If both are the same object,
        // the other order could drop its last reference.
        if (host)
            host->AddRef();
        if (m_host)
            m_host->Release();
        m_host = host;
        return 0;
    }
    int Init(CFBundleRef, IEffectLibrary*, unsigned) override { return 0; }
    void InfoDialog(OpaqueWindowPtr*, bool) override { Call("InfoDialog"); }
    bool KnobsDragVertical() override { return false; }
    void OpenHelp(OpaqueWindowPtr*, unsigned id, bool) override { Call("OpenHelp " + std::to_string(id)); }
    void SetLanguage(char const*) override {}
    bool CropOverscan() override { return false; }
    void SetInfoDialogOptions(unsigned, bool) override {}
    int SetHostInfo(HostInfo info) override
    {
        // A null text is written as nothing: host name "Host", no help file and caps 3 give
        // "SetHostInfo Host |  | 3".
        Call(std::string("SetHostInfo ") + (info.pHostName ? info.pHostName : "") + " | " +
             (info.pHelpFile ? info.pHelpFile : "") + " | " + std::to_string(info.dwCaps));
        return 0;
    }
    void SetWebHelpName(char const*) override {}
    void InfoDialog(char const* name, OpaqueWindowPtr*, bool) override
    {
        // The space after the word is there even without a name, which tells this call from the
        // overload above that writes only "InfoDialog".
        Call(std::string("InfoDialog ") + (name ? name : ""));
    }
    void SetHostInfoEx(HostInfoEx const*) override {}
    void GetHostInfoEx(HostInfoEx*) override {}
    void SetProductInfo(char const*, VKProductVersion const*) override {}

    IVideoHost* m_host = nullptr;  // kept, as the real services keep it
};

// The static pointer keeps the object's first reference, so callers that balance their own AddRef
// and Release cannot destroy it.
Services* TheServices()
{
    static Services* services = new Services;  // lives for the process
    return services;
}

// ---------------------------------------------------------------------------

// Straight (not premultiplied) 8-bit BGRA.
class FrameProcessor final : public Counted<IFrameProcessor> {
public:
    HRESULT QueryInterface(_GUID const& id, void** out) override
    {
        return Answer<IFrameProcessor>(this, IID_FrameProcessor, id, out);
    }
    // Operations like this one are not supported: they return false, leave the frames alone and do
    // not appear in the call list.
    bool Copy(FrameParams*, FrameParams*) override { return false; }
    bool Resize(FrameParams*, FrameParams*, int) override { return false; }
    bool ReverseChannels(FrameParams*, FrameParams*) override { return false; }
    bool YUY2ToRGBA(FrameParams*, FrameParams*, unsigned char, IMemoryAllocator*) override { return false; }
    bool RGBAToYUY2(FrameParams*, FrameParams*, IMemoryAllocator*) override { return false; }
    bool SetChannelValue(FrameParams*, unsigned, unsigned) override { return false; }
    bool AlphaBlend(FrameParams* dst, FrameParams* over, FrameParams* under, bool premultiplied) override
    {
        // The premultiplied flag is only noted. The arithmetic below treats the colours as
        // straight in both cases.
        Call(std::string("AlphaBlend") + (premultiplied ? " premultiplied" : ""));
        if (!dst || !over || !under)
            return false;
        // Only the area common to the three frames is blended; any destination pixels outside it
        // keep their values.
        int const w = std::min({dst->width, over->width, under->width});
        int const h = std::min({dst->height, over->height, under->height});
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Strides are counted in bytes, and the three frames may have different ones.
                unsigned char* d = dst->data + y * dst->stride + 4 * x;
                unsigned char const* o = over->data + y * over->stride + 4 * x;
                unsigned char const* u = under->data + y * under->stride + 4 * x;
                int const a = o[3];
                unsigned char out[4];
                // Adding 127 before the division by 255 rounds to the nearest level. With over
                // 200, under 100 and alpha 128 it is (25600 + 12700 + 127) / 255 = 150.
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<unsigned char>((o[c] * a + u[c] * (255 - a) + 127) / 255);
                // The lower alpha counts only where the upper one leaves room, so the sum stays
                // within 255: alpha 128 over 255 gives 128 + 127 = 255.
                out[3] = static_cast<unsigned char>(a + (u[3] * (255 - a) + 127) / 255);
                std::memcpy(d, out, 4);
            }
        return true;
    }
    bool SwapChannels(FrameParams*, unsigned*) override { return false; }
    bool AlphaPremul(FrameParams*) override { return false; }
    bool AppleR4FLToARGB32(FrameParams*, FrameParams*) override { return false; }
    bool ARGB32ToAppleR4FL(FrameParams*, FrameParams*) override { return false; }
    bool FlipFrame(FrameParams*, FrameParams*) override { return false; }
    bool FlipFrame(FrameParams*) override { return false; }
    // The source comes first here, while AlphaBlend takes the destination first. The channels are
    // byte positions in a pixel, so 3 is alpha.
    bool CopyChannel(FrameParams* src, FrameParams* dst, int sc, int dc) override
    {
        // Written before the arguments are checked, so a refused call is in the list too.
        Call("CopyChannel " + std::to_string(sc) + " " + std::to_string(dc));
        if (!src || !dst || sc < 0 || sc > 3 || dc < 0 || dc > 3)
            return false;
        int const w = std::min(src->width, dst->width), h = std::min(src->height, dst->height);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                dst->data[y * dst->stride + 4 * x + dc] = src->data[y * src->stride + 4 * x + sc];
        return true;
    }
    bool InvertChannel(FrameParams* frame, int channel) override
    {
        Call("InvertChannel " + std::to_string(channel));
        if (!frame || channel < 0 || channel > 3)
            return false;
        for (int y = 0; y < frame->height; ++y)
            for (int x = 0; x < frame->width; ++x) {
                unsigned char& v = frame->data[y * frame->stride + 4 * x + channel];
                // Each value becomes its distance from 255, so 0 turns into 255 and 200 into 55; a
                // second call brings the old picture back.
                v = static_cast<unsigned char>(255 - v);
            }
        return true;
    }
    bool SqrInPlace(FrameParams*) override { return false; }
    bool SqrtInPlace(FrameParams*) override { return false; }
    bool ThresholdLTInPlace(FrameParams*, float const*) override { return false; }
    bool ResizeCrop(FrameParams*, tagRECT*, FrameParams*, int) override { return false; }
};

// ---------------------------------------------------------------------------

class Effect final : public IVideoGPUEffect, public IEffectUniqueId {
public:
    // Does not count itself in liveEffects. CreateEffect has done that already, so an effect made
    // any other way would leave the count one too low when it is destroyed.
    explicit Effect(unsigned index, EffectConfig config) : m_index(index), m_config(std::move(config)) {}
    ~Effect() override
    {
        State& s = TheState();
        // The destructor takes the state's lock, so the last Release of an effect must not happen
        // while that lock is held.
        std::lock_guard<std::mutex> guard(s.lock);
        --s.liveEffects;
    }

    HRESULT QueryInterface(_GUID const& id, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The casts matter because the class has two interface bases, whose pointers can differ.
        // IUnknown is answered through the IVideoEffect side every time, which keeps the object's
        // identity stable.
        if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, IID_VideoEffect))
            *out = static_cast<IVideoEffect*>(this);
        else if (IsEqualGUID(id, IID_VideoGPUEffect) && m_config.gpu)
            *out = static_cast<IVideoGPUEffect*>(this);
        else if (IsEqualGUID(id, IID_EffectUniqueId) && m_config.uniqueId)
            *out = static_cast<IEffectUniqueId*>(this);
        // Nothing matched, or the configuration hides that interface: without gpu or uniqueId the
        // effect looks like one that never had it.
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // One count serves both interface bases, starting at 1 for the caller of CreateEffect.
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG const n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

    // The text belongs to this effect's own configuration and goes away with the effect.
    char const* GetName() override { return m_config.name.c_str(); }
    uint32_t GetCaps() override { return m_config.caps; }
    bool EnumParam(unsigned index, EffectParamSetup* setup) override
    {
        // An index past the end returns false without touching the setup, which lets a caller
        // count the parameters by asking until it is refused.
        if (!setup || index >= m_config.params.size())
            return false;
        *setup = m_config.params[index];
        return true;
    }
    char const* EnumPreset(unsigned index) override
    {
        return index < m_config.presets.size() ? m_config.presets[index].c_str() : nullptr;
    }
    bool EnumPresetData(unsigned preset, unsigned param, EffectParam* out) override
    {
        if (!out || preset >= m_config.presetData.size() || param >= m_config.presetData[preset].size())
            return false;
        // The assignment replaces the whole structure, so the caller's type is saved and put back;
        // the preset supplies only the rest.
        ParamType const type = out->Type;
        *out = m_config.presetData[preset][param];
        out->Type = type;
        return true;
    }

    bool Render(IVideoHost* host, FrameParams* src, FrameParams* src2, FrameParams* dst, RenderInfo* info) override
    {
        // The parameters are read before anything else, and the record is stored last. If a host
        // call throws on the way, the record is lost and the destination stays as it was.
        RenderRecord record = Begin(false, host, src, src2, dst, info);
        for (int f : m_config.frameRequests)
            record.frames.push_back(Fetch(host, info, f));
        // The source is copied to the destination, alpha included.
        if (src && dst && src->data && dst->data) {
            int const w = std::min(src->width, dst->width), h = std::min(src->height, dst->height);
            // Copied row by row because the two strides may differ; bytes beyond the common width
            // are not written.
            for (int y = 0; y < h; ++y)
                std::memcpy(dst->data + y * dst->stride, src->data + y * src->stride, static_cast<std::size_t>(w) * 4);
        }
        Finish(std::move(record));
        // The configured result is returned whatever happened above, so a test can have a render
        // fail even though the picture was copied.
        return m_config.renderResult;
    }

    bool GetGPUCaps(IVideoHost*, IGLContext* context, GPUCaps* caps, unsigned size) override
    {
        Call(std::string("GetGPUCaps") + (context ? "" : " without context"));
        // The size is checked before the fields are written, so a smaller structure from the
        // caller is not overrun.
        if (!caps || size < kGPUCapsSize)
            return false;
        caps->nReserved = 0;
        caps->bSupported = m_config.gpuSupported ? 1 : 0;
        caps->bForcedCPU = m_config.gpuForced ? 1 : 0;
        return true;
    }
    bool RenderGPU(RenderType, IVideoHost* host, IGLContext* context, TextureParams* src, TextureParams* src2,
                   TextureParams* dst, RenderInfo* info) override
    {
        // Anything unusual is added to the text, so a call with context and both textures but no
        // second source reads just "RenderGPU".
        Call(std::string("RenderGPU") + (context ? "" : " without context") + (src && dst ? "" : " without textures") +
             (src2 ? " with second source" : ""));
        // No frames are passed, so their fields stay empty, and neither are the configured frame
        // requests fetched. The textures are not drawn to.
        RenderRecord record = Begin(true, host, nullptr, nullptr, nullptr, info);
        // Begin saw no second frame and set this to false; the second texture decides it here.
        record.hasSrc2 = src2 != nullptr;
        Finish(std::move(record));
        return m_config.renderResult;
    }

    void SetUniqueId(unsigned id) override { Call("SetUniqueId " + std::to_string(id)); }

private:
    // Reads the configured parameters (a failing host read throws through
    // here, as it does through a real effect).
    RenderRecord Begin(bool gpu, IVideoHost* host, FrameParams* src, FrameParams* src2, FrameParams* dst,
                       RenderInfo* info)
    {
        RenderRecord record{};
        record.effect = m_index;
        record.gpu = gpu;
        if (info)
            record.info = *info;
        // Copies the description of the frame with its data pointer, not the pixels. The pointer
        // must not be followed once the render has ended.
        if (src)
            record.src = *src;
        if (src2)
            record.src2 = *src2;
        record.hasSrc2 = src2 != nullptr;
        if (dst)
            record.dst = *dst;
        if (host) {
            record.hostInfo = host->GetHostInfo();
            for (unsigned i : m_config.reads) {
                EffectParam value{};
                // An index that is not among the configured parameters is still requested, as a
                // float, so a test can see how the host treats it.
                ParamType const type = i < m_config.params.size() ? m_config.params[i].Param.Type : ParamTypeFloat;
                host->GetParam(i, &value, type);
                record.values.push_back(value);
            }
        }
        return record;
    }

    FetchedFrame Fetch(IVideoHost* host, RenderInfo* info, int frame)
    {
        FetchedFrame fetched{frame, false, FrameParams{}, {}, false};
        if (!host || !info)
            return fetched;
        // The changes go into a copy, so the render's own info keeps its frame number and flags
        // for the requests that follow.
        RenderInfo request = *info;
        request.nFrame = frame;
        request.dwFlags |= kRenderFlagFrameRequest;
        FrameParams params{};
        void* handle = host->GetFrame(&request, &params);
        fetched.got = handle != nullptr;
        // Saved before the release below, so the record keeps the values as the host delivered
        // them.
        fetched.params = params;
        // The pixels are copied while the frame is still held, without padding: 2 by 2 pixels with
        // a stride of 12 give 16 bytes, not 24.
        if (handle && params.data)
            for (int y = 0; y < params.height; ++y)
                fetched.rows.insert(fetched.rows.end(), params.data + y * params.stride,
                                    params.data + y * params.stride + params.width * 4);
        if (handle) {
            host->ReleaseFrame(handle, &params);
            // True when the host cleared the data pointer while releasing the frame. It stays
            // false if no frame was delivered.
            fetched.released = params.data == nullptr;
        }
        return fetched;
    }

    // Locks only for the moment of storing, so renders on several threads appear in the order in
    // which they finish.
    void Finish(RenderRecord record)
    {
        State& s = TheState();
        std::lock_guard<std::mutex> guard(s.lock);
        s.renders.push_back(std::move(record));
    }

    unsigned m_index;
    EffectConfig m_config;
    std::atomic<ULONG> m_refs{1};
};

// ---------------------------------------------------------------------------

class Library final : public Counted<IEffectLibrary> {
public:
    HRESULT QueryInterface(_GUID const& id, void** out) override
    {
        return Answer<IEffectLibrary>(this, IID_EffectLibrary, id, out);
    }
    char const* GetName() override { return "Varnook Reel Basics"; }
    IVideoEffect* CreateEffect(unsigned index) override
    {
        if (index >= 10)
            return nullptr;
        State& s = TheState();
        EffectConfig config;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (!s.effects[index].present)
                return nullptr;
            // The effect works on this copy, so later changes to the slot, or a Reset, do not
            // reach effects that already exist.
            config = s.effects[index];
            // Counted under the same lock that read the slot; the effect's destructor takes it off
            // again.
            ++s.liveEffects;
        }
        return static_cast<IVideoEffect*>(new Effect(index, std::move(config)));
    }
    void OpenHelp(OpaqueWindowPtr*, unsigned index) override { Call("Library OpenHelp " + std::to_string(index)); }
    IEngineServices* GetEngineServices() override
    {
        // The services object is shared, so each caller gets an added reference. The frame
        // processor below is new for each call and comes with its first reference.
        TheServices()->AddRef();
        return TheServices();
    }
    IFrameProcessor* GetFrameProcessor() override { return new FrameProcessor; }
    IPresetSaver* GetPresetSaver() override { return nullptr; }
};

}  // namespace

void State::Reset()
{
    // Reset takes the lock itself, so a test must not hold it when calling.
    std::lock_guard<std::mutex> guard(lock);
    for (unsigned i = 0; i < 10; ++i) {
        EffectConfig config;
        config.name = kNames[i];
        for (unsigned p = 0; p < kParamCounts[i]; ++p) {
            EffectParamSetup setup{};
            setup.Param.Type = ParamTypeFloat;
            // Every parameter starts as a float of 0.5 in the range 0 to 100, with the names
            // "Value 0", "Value 1" and so on.
            setup.Param.fValue = 0.5f;
            setup.fMin = 0.0f;
            setup.fMax = 100.0f;
            std::snprintf(setup.szName, sizeof(setup.szName), "Value %u", p);
            config.params.push_back(setup);
        }
        // Replaces the whole slot, which also removes whatever an earlier test had set in it.
        effects[i] = std::move(config);
    }
    // The records go too, but liveEffects is left alone: effects that still exist will each count
    // it down when they are destroyed.
    renders.clear();
    calls.clear();
    forceCPU = false;
    offerServicesGPU = true;
}

}  // namespace fakeengine

// Each call makes a new library whose one reference belongs to the caller; the state behind all of
// them is the same.
FAKE_EXPORT IEffectLibrary* GetEffectsLibrary() { return new fakeengine::Library; }
// Never unloaded: the test reads its state up to the end.
FAKE_EXPORT int CanUnloadDLLNow() { return 0; }
// Gives the test the very object the effects write to, so its lists must be read under the lock
// while renders may be running.
FAKE_EXPORT fakeengine::State* FakeEngineGetState() { return &fakeengine::TheState(); }
