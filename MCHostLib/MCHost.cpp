/*
 * Carries one effect instance between the host and the engine. InitializeInstance stores the host
 * reference, the effect id and three flags that later steer DoRender. InitializeEffect gives an
 * effect that needs one a private number, kept in its parameters, which DoRender reads back and
 * passes to the engine effect. Render rejects null pointers and turns thrown statuses into a
 * result. DoRender gathers timing, field and image data, creates a fresh engine effect, renders
 * through CMCVideoHost and, where needed, blends the layer below into the destination.
 */
#include "MCHostLib/MCHost.h"

#include "MCHostLib/AVXParamSaveHelper.h"
#include "MCHostLib/EffectInfo.h"
#include "MCHostLib/EngineRef.h"
#include "MCHostLib/LibLink.h"
#include "MCHostLib/MCAssert.h"
#include "MCHostLib/MCField.h"
#include "MCHostLib/MCVideoHost.h"
#include "Platform/avx2/ACFPtr.h"
#include "Services/IEngineServices.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// The host name handed to the engine; never written.
char s_szVersionString[] = "Avid Media Composer";

// The engine's record of a host image: 8-bit BGRA, top row first; the host's
// own pixel format is not consulted.
FrameParams ImageFrame(IAVXImage* image)
{
    acfSInt32 width = 0, height = 0, property1 = 0, property2 = 0, rowBytes = 0;
    void* data = nullptr;
    acfcheckM(image->GetWidth(&width));
    acfcheckM(image->GetHeight(&height));
    acfcheckM(image->GetProperty1(&property1));
    acfcheckM(image->GetProperty2(&property2));
    acfcheckM(image->GetRowBytes(0, &rowBytes));
    // The record only borrows this address, so the image must stay referenced for as long as the
    // frame is used.
    acfcheckM(image->GetPixelAddress(0, 0, 0, &data));
    FrameParams frame{};
    frame.data = static_cast<unsigned char*>(data);
    frame.width = width;
    frame.height = height;
    frame.stride = rowBytes;
    frame.depth = 4;
    frame.hostValue1 = property1;
    frame.hostValue2 = property2;
    frame.format = PixelFormatBGRA8;
    frame.flipped = true;
    return frame;
}

// One input of the host fetched for the render; holds its references.
struct InputImage {
    // frame points into the image's pixels, so this struct must outlive each use of it. Members
    // are destroyed in reverse order, which releases the image before the input it came from.
    ACFPtr<IAVXImageInput> input;
    ACFPtr<IAVXImage> image;
    FrameParams frame{};
};

// A plug-in-owned copy of a frame, packed, for changes the host's image must
// not see.
class FrameCopy {
public:
    explicit FrameCopy(FrameParams const& source)
    {
        int const rowBytes = source.width * 4;
        // A stride below the packed row, 2880 bytes for a width of 720, would make the row copies
        // read beyond their row. A negative stride is refused by the same test.
        if (!source.data || source.width <= 0 || source.height <= 0 || source.stride < rowBytes)
            throw static_cast<int>(ACF_E_FAIL);
        m_pixels.resize(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(source.height));
        for (int y = 0; y < source.height; ++y)
            std::memcpy(&m_pixels[static_cast<std::size_t>(y) * rowBytes],
                        source.data + static_cast<std::ptrdiff_t>(y) * source.stride, static_cast<std::size_t>(rowBytes));
        m_frame = source;
        // The copied record still describes the host's memory, so address and stride are
        // redirected to the packed pixels. m_frame points into m_pixels; a member-wise copy of
        // this object would point at the original's pixels.
        m_frame.data = m_pixels.data();
        m_frame.stride = rowBytes;
    }
    FrameParams* get() { return &m_frame; }

private:
    std::vector<unsigned char> m_pixels;
    FrameParams m_frame;
};

}  // namespace

// The GL manager use is taken once per object and not per render, so successive renders work with
// the same manager pointer.
CMCHost::CMCHost(IACFUnknown* outer) : CACFUnknown(outer), m_pResourceManagerGL(EffectsLink.GetResourceManagerGL())
{
}

CMCHost::~CMCHost()
{
    if (m_pResourceManagerGL) {
        EffectsLink.ReleaseResourceManagerGL();
        m_pResourceManagerGL = nullptr;
    }
    if (m_pHost) {
        m_pHost->Release();
        m_pHost = nullptr;
    }
}

ACFRESULT CMCHost::Create(acfUID const& effectId, IACFUnknown* host, IACFUnknown* outer, acfIID const& iid,
                          void** out)
{
    // The nothrow form gives null when memory runs out, and ACFCreateObject receives that null.
    return ACFCreateObject([outer] { return new (std::nothrow) CMCHost(outer); },
                           [&](CMCHost& object) { return object.InitializeInstance(host, effectId); }, iid, out);
}

ACFRESULT CMCHost::InitializeInstance(IACFUnknown* host, acfUID const& effectId)
{
    if (!host)
        return ACF_E_INVALIDARG;
    return ACFGuard([&] {
        // The new reference is taken before the old one is dropped: if the same host is passed
        // again, releasing first could destroy it.
        host->AddRef();
        if (m_pHost)
            m_pHost->Release();
        m_pHost = host;
        m_idEffect = effectId;
        // The flags depend only on the effect id, so they are looked up once here and reused by
        // each render.
        CMCEffectInfo const info(effectId);
        m_bNeedsTimeAccess = info.NeedsTimeAccess();
        m_bIsTransition = info.IsTransition();
        m_bUsesAlpha = info.UsesAlpha();

        HostInfo const link = EffectsLink.GetHostInfo();
        HostInfo hostInfo{};
        hostInfo.pHostName = s_szVersionString;
        hostInfo.pHelpFile = link.pHelpFile;
        hostInfo.dwCaps = link.dwCaps;
        hostInfo.dwInstanceID = link.dwInstanceID;
        // Without an engine this step is skipped and initialisation still succeeds; the missing
        // engine shows up as a failure in DoRender.
        if (IEffectLibrary* library = EffectsLink.GetLink()) {
            if (EngineRef<IEngineServices> services{library->GetEngineServices()})
                services->SetHostInfo(hostInfo);
        }
    });
}

ACFRESULT CMCHost::InternalQueryInterface(acfIID const& iid, void** out)
{
    if (!out)
        return ACF_E_INVALIDARG;
    if (iid == IID_IAVXEffect) {
        *out = static_cast<IAVXEffect*>(this);
        static_cast<IAVXEffect*>(this)->AddRef();
        return ACF_OK;
    }
    return CACFUnknown::InternalQueryInterface(iid, out);
}

ACFRESULT CMCHost::GetEffectAttribute(acfUID const&, IACFValue*, IAVXEffectContext*, void*, void*,
                                      IAVXFrameContext*, void*)
{
    return ACF_E_NOTIMPL;
}

ACFRESULT CMCHost::InitializeEffect(IAVXEffectContext* context)
{
    // Never fails: a failing private-id read only selects the "OLD Id" line.
    MC_ASSERT(EffectsLink.GetLink());
    CMCEffectInfo const eiEffect(m_idEffect);
    MC_ASSERT(eiEffect.IsValid());
    if (!eiEffect.IsNeedUniqueId()) {
        std::printf("AVX::CMCHost::InitializeEffect, effect do not supports IEffectUniqueId\n");
    } else {
        acfUInt32 id = 0;
        bool read = false;
        // The guard's status is dropped on purpose of control flow: a throwing read leaves read
        // false, so no new number is written over one that could not be read.
        ACFGuard([&] { read = AVXParamSaveHelper(context).GetUInt(ID_PrivateEffectId, &id); });
        // Only a successful read of 0 means that no number was given yet. A nonzero number stays
        // as it is, so initialising the effect again keeps its identity.
        if (read && id == 0) {
            id = static_cast<acfUInt32>(std::rand());
            std::printf("AVX::CMCHost::InitializeEffect, New Id(%d)\n", static_cast<int>(id));
            ACFGuard([&] { AVXParamSaveHelper(context).SetUInt(ID_PrivateEffectId, id); });
        } else {
            std::printf("AVX::CMCHost::InitializeEffect, OLD Id(%d)\n", static_cast<int>(id));
        }
    }
    std::fflush(stdout);
    return ACF_OK;
}

ACFRESULT CMCHost::Render(IAVXEffectContext* context, void*, void*, IAVXFrameContext* frame, void*,
                          IAVXRenderContext* render, IAVXOutput* output)
{
    IAVXEffectContext* pEffectContext = context;
    IAVXFrameContext* pFrameContext = frame;
    IAVXRenderContext* pRenderContext = render;
    IAVXOutput* pOutput = output;
    MC_ASSERT(pEffectContext && pFrameContext && pRenderContext && pOutput);
    // The assertion above only prints, so this test is what stops the call.
    if (!pEffectContext || !pFrameContext || !pRenderContext || !pOutput)
        return ACF_E_POINTER;
    ACFRESULT result = ACF_OK;
    ACFRESULT const thrown = ACFGuard([&] { result = DoRender(context, frame, render, output); });
    std::fflush(stdout);
    // Failures arrive in two ways: host statuses are thrown and come back in thrown, while
    // DoRender's own failures are returned in result. ACFGuard reports ACF_OK for the latter, so
    // both must be looked at.
    return thrown != ACF_OK ? thrown : result;
}

ACFRESULT CMCHost::DoRender(IAVXEffectContext* context, IAVXFrameContext* frame, IAVXRenderContext* render,
                            IAVXOutput* output)
{
    // Title matte switch; its two statuses are not checked.
    acfSInt32 matteSwitch = 0;
    ACFPtr<IAVXParameter> matteParameter;
    context->GetParameter(ID_ApplyTitleMatte, IID_IAVXParameter, matteParameter.ReceiveVoid());
    if (matteParameter)
        matteParameter->GetValue(ACFTypeID_Boolean, &matteSwitch, sizeof(matteSwitch));

    double position = 0.0, fps = 0.0;
    acfUInt32 length = 0;
    acfcheckM(render->GetCurrentTime(&position));
    acfcheckM(context->GetLengthInFrames(&length));
    acfcheckM(context->GetFrameRate(&fps));
    // 25 fps gives 0.04 seconds a frame. A rate near zero gets the same 0.04, which avoids a
    // division by zero.
    double const frameDuration = std::fabs(fps) > 0.1 ? 1.0 / fps : 0.04;
    RenderInfo info{};
    info.nSize = sizeof(RenderInfo);
    info.dwFlags = kRenderFlagsHost;
    // position counts frames. For a length of 100 the last frame, 99, gives 99 / 99.5, about
    // 0.995, so progress stays just under 1; a zero length gives 0.
    info.dProgress = std::fabs(static_cast<double>(length)) > 0.1 ? position / (length - 0.5) : 0.0;
    info.dTime = position * frameDuration;
    info.dDuration = frameDuration * length;
    info.dFrameRate = fps;
    info.dPixelAspect = 1.0;
    // The half rounds to the nearest frame before the cast cuts the fraction: frame 7 at 25 fps
    // has time 0.28 and comes back as 7, even if the product falls slightly short.
    info.nFrame = static_cast<int32_t>(info.dFrameRate * info.dTime + 0.5);
    info.nField = 3;
    info.dReserved = 1.0;

    ACFPtr<IAVXImage> outputImage;
    acfcheckObj(output->GetImage(0, AVXOutputTypeID_Image, IID_IAVXImage, outputImage.ReceiveVoid()), outputImage);
    _avx2Field field = kAVXField_None;
    _avx2FieldMode fieldMode = kAVXFieldMode_Progressive;
    acfcheckM(outputImage->GetField(&field));
    acfcheckM(outputImage->GetFieldMode(&fieldMode));
    info.nField = MCField(field, fieldMode);
    acfUInt32 sequenceHeight = 0;
    acfSInt32 imageHeight = 0;
    acfcheckM(context->GetSequenceHeight(&sequenceHeight));
    acfcheckM(outputImage->GetHeight(&imageHeight));
    // An output of 540 lines in a sequence of 1080 sets the flag; equal heights do not. The sign
    // is tested first because a negative height would turn into a huge unsigned value.
    if (imageHeight >= 0 && sequenceHeight > static_cast<acfUInt32>(imageHeight))
        info.dwFlags |= kRenderFlagFieldRendering;
    acfcheckM(outputImage->GetPixelAspectRatio(&info.dPixelAspect));
    info.dwFlags |= kRenderFlagPixelAspect;
    std::printf("AVX::CMCHost::Render,Time(%f)NumFrm(%d)Dur(%f)FPS(%f)PAR(%f)\n", static_cast<float>(info.dTime),
                info.nFrame, static_cast<float>(info.dDuration), static_cast<float>(info.dFrameRate),
                static_cast<float>(info.dPixelAspect));
    FrameParams destination = ImageFrame(outputImage.get());

    acfSInt32 frameIndex = 0;
    acfUInt32 inputs = 0;
    acfcheckM(frame->GetFrameIndex(&frameIndex));
    acfcheckM(context->GetNumInputs(&inputs));

    IEffectLibrary* library = EffectsLink.GetLink();
    MC_ASSERT(EffectsLink.GetLink());
    CMCEffectInfo const eiEffect(m_idEffect);
    MC_ASSERT(eiEffect.IsValid());
    // The reference is owned by this call, so every return and every throw below releases the
    // engine effect.
    EngineRef<IVideoEffect> const effect =
        eiEffect.IsValid() ? CreateEngineEffect(eiEffect.GetEffectIndex()) : EngineRef<IVideoEffect>();
    IVideoEffect* pEffect = effect.get();
    MC_ASSERT(pEffect);
    if (!pEffect)
        return ACF_E_FAIL;
    // The private number must reach the effect before it renders. Effects without this interface
    // skip the step, and a number that cannot be read is not passed on.
    if (EngineRef<IEffectUniqueId> unique = QueryEngine<IEffectUniqueId>(pEffect, IID_EffectUniqueId)) {
        acfUInt32 acUniqId = 0;
        if (AVXParamSaveHelper(context).GetUInt(ID_PrivateEffectId, &acUniqId)) {
            MC_ASSERT(acUniqId != 0);
            unique->SetUniqueId(acUniqId);
        }
    }

    char hostName[256] = {};
    std::strncpy(hostName, kHostName, sizeof(hostName) - 1);
    CMCVideoHost videoHost(m_idEffect, context, frame, render, field, fieldMode, hostName);
    videoHost.SetResourceManager(m_pResourceManagerGL);
    // library is not null here: CreateEngineEffect gives nothing without the engine, and that case
    // has already returned.
    EngineRef<IFrameProcessor> frameProcessor(library->GetFrameProcessor());
    // The processor is checked only when a blend or channel step asks for it, so a render that
    // needs neither can succeed without one.
    auto processor = [&]() -> IFrameProcessor* {
        IFrameProcessor* pFrameProcessor = frameProcessor.get();
        MC_ASSERT(pFrameProcessor);
        if (!pFrameProcessor)
            throw static_cast<int>(ACF_E_FAIL);
        return pFrameProcessor;
    };
    // Inputs are requested at the output's frame index, field and field mode so that they match
    // the image being rendered. The caller must keep the returned object while it uses the frame
    // inside.
    auto fetch = [&](acfUInt32 index) {
        InputImage in;
        acfcheckObj(context->GetInput(index, AVXInputTypeID_Image, IID_IAVXImageInput, in.input.ReceiveVoid()), in.input);
        acfcheckObj(in.input->GetImage(frameIndex, field, fieldMode, in.image.Receive()), in.image);
        in.frame = ImageFrame(in.image.get());
        return in;
    };

    bool rendered = false;
    if (m_bIsTransition) {
        // With three inputs, input 0 is the layer below and 1 and 2 are the two sides of the
        // transition. With two inputs, the sides are 0 and 1 and nothing is blended below.
        acfUInt32 const first = inputs > 2 ? 1 : 0;
        InputImage a = fetch(first);
        InputImage b = fetch(first + 1);
        if (m_bNeedsTimeAccess)
            videoHost.SetForegroundLayerNum(first);
        rendered = videoHost.Render(pEffect, &a.frame, &b.frame, &destination, &info);
        if (rendered && m_bUsesAlpha && inputs > 2) {
            InputImage under = fetch(0);
            processor()->AlphaBlend(&destination, &destination, &under.frame, false);
        }
    } else {
        // In matte mode input 0 lies below, 1 is the source and 2 the matte. Otherwise the last
        // input is the source: of two inputs, 1 is rendered and 0 can lie below it.
        bool const matteMode = matteSwitch != 0 && inputs > 2;
        acfUInt32 const sourceIndex = matteMode ? 1 : inputs - 1;
        InputImage source = fetch(sourceIndex);
        std::printf("AVX::CMCHost::Render,SrcWxH(%dx%d)DstWxH(%dx%d)Field(%d)\n", source.frame.width,
                    source.frame.height, destination.width, destination.height, static_cast<int>(info.nField));
        FrameParams* sourceFrame = &source.frame;
        // Declared outside the block because sourceFrame points into this copy until the render is
        // done. The matte image itself can go at the end of the block, once its alpha has been
        // copied.
        std::unique_ptr<FrameCopy> matted;
        if (matteMode) {
            // The source's alpha becomes the inverted matte alpha, in a copy:
            // the host's source image stays as the host gave it.
            InputImage matte = fetch(2);
            matted = std::make_unique<FrameCopy>(source.frame);
            // Channel 3 is the alpha byte of a BGRA pixel.
            processor()->CopyChannel(&matte.frame, matted->get(), 3, 3);
            processor()->InvertChannel(matted->get(), 3);
            sourceFrame = matted->get();
        }
        if (m_bNeedsTimeAccess)
            videoHost.SetForegroundLayerNum(sourceIndex);
        rendered = videoHost.Render(pEffect, sourceFrame, nullptr, &destination, &info);
        // Matte mode blends even for an effect that does not use alpha, since the matte has just
        // given the source its transparency. Either condition puts sourceIndex at 1 or more, so
        // the layer fetched is the one directly below.
        if (rendered && ((m_bUsesAlpha && inputs > 1) || matteMode)) {
            InputImage under = fetch(sourceIndex > 0 ? sourceIndex - 1 : 0);
            processor()->AlphaBlend(&destination, &destination, &under.frame, false);
        }
    }
    // The shortfall is consulted only after a failed render and before the general failure, so
    // that the host receives the out-of-memory status instead of ACF_E_FAIL.
    if (!rendered && !videoHost.RoomShortfall().empty()) {
        // Not a broken render: the memory under the address-space limit ran
        // short of what the GL driver needs.
        std::printf("AVX::CMCHost::Render, not enough memory for the GPU render: %s\n",
                    videoHost.RoomShortfall().c_str());
        return ACF_E_OUTOFMEMORY;
    }
    if (!rendered) {
        // A negated string literal is always false, so this prints its text each time it is
        // reached.
        MC_ASSERT(!"Effect failed to render");
        return ACF_E_FAIL;
    }
    return ACF_OK;
}
