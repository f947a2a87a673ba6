#include "Effects/FlashRemover.h"

#include "Effects/FlashRemoverKernels.h"

#include "Processors/Layout.h"
#include "Processors/Mix.h"
#include "Processors/VideoSample.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace {

char const* const s_szPresetNames[] = {"Bright", "Dim", "Typical"};

constexpr EffectValue s_llPresetData[] = {EffectValue::Float(0.815f), EffectValue::Float(0.135f),
                                          EffectValue::Float(0.435f)};

char const* const s_szToolTips[] = {"Sets the sensitivity to the flash"};

constexpr EffectParamDesc s_Params[] = {FloatParam("Threshold", 0.7f, 0.0f, 100.0f, 0, 0)};

const EffectDescription s_Description = DescribeEffect<CFlashRemover::kParamCount>(
    "Flash Calm", 0x3E1, s_Params, s_szPresetNames, s_llPresetData, s_szToolTips);

// A frame whose mean intensity is not above this is never a flash and never
// a reference.
constexpr float kDark = 0.09f;

using Caches = CEffectsLibCacheMT<FlashInfo>;

// seconds x frames per second, rounded; a host's non-finite or huge value
// counts as frame 0.
int FrameNumber(double seconds, double fps)
{
    const double v = seconds * fps + 0.5;
    if (!std::isfinite(v) || v >= static_cast<double>(INT_MAX) || v <= static_cast<double>(INT_MIN))
        return 0;
    return static_cast<int>(v);
}

// What a render needs to know of its time and threshold.
struct Moment {
    Moment(EffectCPUArgs const& a)
    {
        const float threshold = a.params.Float(CFlashRemover::kThreshold);
        k = threshold * threshold * threshold;
        cur = (a.info.dwFlags & kRenderFlagFrameRequest) ? a.info.nFrame : FrameNumber(a.info.dTime, a.info.dFrameRate);
        n = FrameNumber(a.info.dDuration, a.info.dFrameRate);
        intensity = CFlashRemover::GetAverageIntensity(*a.src);
    }
    float k;     // the relative drop of intensity that counts as much darker
    int cur;     // the frame's number
    int n;       // frames in the clip
    float intensity;
};

// Whether (a - b) / a exceeds k; false for anything that is not a number
// (an unfetched slot's intensity of 0 divides by 0).
bool MuchDarker(float a, float b, float k) { return (a - b) / a > k; }

// A neighbouring frame of the clip, given back to the host on every way
// out. It counts as fetched only when it has the destination's size and
// pixel format: the host may deliver another layout than the one asked for.
class Neighbour {
public:
    Neighbour(int f, EffectCPUArgs const& a) : m_host(a.host)
    {
        m_frame.Init(nullptr, 0, 0, 0, a.src->m_nDepth, a.src->m_pfPixelFormat, a.src->m_bFlipped);
        m_record = m_frame.GetFrameParams();
        RenderInfo info = a.info;
        m_handle = Fetch(f, a.host, &info, &m_record, m_frame);
        if (m_handle
            && (m_frame.m_nWidth != a.dst->m_nWidth || m_frame.m_nHeight != a.dst->m_nHeight
                || m_frame.m_pfPixelFormat != a.dst->m_pfPixelFormat || !EffectCommon::FramesMatch(&m_frame, a.dst)))
            Release();
    }
    ~Neighbour() { Release(); }
    Neighbour(Neighbour const&) = delete;
    Neighbour& operator=(Neighbour const&) = delete;

    explicit operator bool() const { return m_handle != nullptr; }
    CFrame& frame() { return m_frame; }
    float Intensity() { return CFlashRemover::GetAverageIntensity(m_frame); }

    void Release()
    {
        if (m_handle)
            m_host->ReleaseFrame(m_handle, &m_record);
        m_handle = nullptr;
        m_frame.Init(nullptr, 0, 0, 0, m_frame.m_nDepth, m_frame.m_pfPixelFormat, m_frame.m_bFlipped);
    }

    // Asks the host for frame f with a copy of the render info (frame
    // request flag, the frame's time, pixel aspect 1); out is set from the
    // record the host fills.
    static void* Fetch(int f, IVideoHost* host, RenderInfo const* current, FrameParams* record, CFrame& out)
    {
        if (!host || !current)
            return nullptr;
        RenderInfo info{};
        info.nSize = 64;
        info.dwFlags = current->dwFlags | kRenderFlagFrameRequest;
        info.dProgress = current->dProgress;
        info.dTime = f / current->dFrameRate;
        info.dDuration = current->dDuration;
        info.dFrameRate = current->dFrameRate;
        info.dPixelAspect = 1.0;
        info.nFrame = f;
        info.nField = current->nField;
        info.dReserved = 1.0;
        void* handle = host->GetFrame(&info, record);
        if (handle)
            out.Init(record);
        return handle;
    }

private:
    IVideoHost* m_host;
    void* m_handle = nullptr;
    FrameParams m_record{};
    CFrame m_frame;
};

// The luma of a pixel as the averages weigh it.
template <class Pixel>
inline unsigned Luma8u(Pixel const& p)
{
    return (76u * p.red + 149u * p.green + 30u * p.blue) >> 8;
}

template <class Pixel>
inline float Luma32f(Pixel const& p)
{
    return p.red * 0.298f + p.green * 0.586f + p.blue * 0.113f;
}

}  // namespace

CEffectsLibCacheMT<FlashInfo> CFlashRemover::m_StaticCache(1);

EffectDescription const& CFlashRemover::Description() { return s_Description; }

// ---------------------------------------------------------------------------
// Intensity

namespace {

// The means over rows stepped in bytes: a row span need not be a whole
// number of pixels (float frames padded to 4 bytes are not), so rows are
// never found by a pixel step.
template <class Pixel>
Pixel const* RowAt(Pixel const* pixels, std::ptrdiff_t stepBytes, int y)
{
    return reinterpret_cast<Pixel const*>(reinterpret_cast<unsigned char const*>(pixels) + stepBytes * y);
}

float Mean(std::uint64_t sum, int width, int height)
{
    return static_cast<float>(sum) / (static_cast<float>(width) * static_cast<float>(height));
}

template <class Pixel>
float MeanLuma8u(Pixel const* pixels, std::ptrdiff_t stepBytes, int width, int height)
{
    if (!pixels || width < 1 || height < 1)
        return 0.0f;
    std::uint64_t sum = 0;
    if (FlashRemoverKernels::SumLuma8u(reinterpret_cast<unsigned char const*>(pixels), stepBytes, width, height,
                                       std::is_same<Pixel, VideoSampleSwapped>::value, &sum))
        return Mean(sum, width, height);
    for (int y = 0; y < height; ++y) {
        Pixel const* row = RowAt(pixels, stepBytes, y);
        std::uint32_t rowSum = 0;
        for (int x = 0; x < width; ++x)
            rowSum += Luma8u(row[x]);
        sum += rowSum;
    }
    return Mean(sum, width, height);
}

// Eight running sums per row, then the rows: the order is fixed, so the
// mean does not depend on how the loop is vectorised.
template <class Pixel>
float MeanLuma32f(Pixel const* pixels, std::ptrdiff_t stepBytes, int width, int height)
{
    if (!pixels || width < 1 || height < 1)
        return 0.0f;
    constexpr int kLanes = 8;
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        Pixel const* row = RowAt(pixels, stepBytes, y);
        float lanes[kLanes] = {};
        int x = 0;
        for (; x + kLanes <= width; x += kLanes)
            for (int l = 0; l < kLanes; ++l)
                lanes[l] += Luma32f(row[x + l]);
        float rowSum = 0.0f;
        for (; x < width; ++x)
            rowSum += Luma32f(row[x]);
        for (float lane : lanes)
            rowSum += lane;
        sum += rowSum;
    }
    return static_cast<float>(sum / (static_cast<double>(width) * static_cast<double>(height)));
}

}  // namespace

template <class Pixel>
float CFlashRemover::getAverageIntensity8u(Pixel const* pixels, int step, int width, int height)
{
    return MeanLuma8u(pixels, static_cast<std::ptrdiff_t>(step) * static_cast<std::ptrdiff_t>(sizeof(Pixel)), width,
                      height);
}

template <class Pixel>
float CFlashRemover::getAverageIntensity32f(Pixel const* pixels, int step, int width, int height)
{
    return MeanLuma32f(pixels, static_cast<std::ptrdiff_t>(step) * static_cast<std::ptrdiff_t>(sizeof(Pixel)), width,
                       height);
}

template float CFlashRemover::getAverageIntensity8u(VideoSample const*, int, int, int);
template float CFlashRemover::getAverageIntensity8u(VideoSampleSwapped const*, int, int, int);
template float CFlashRemover::getAverageIntensity32f(VideoSampleFloat const*, int, int, int);
template float CFlashRemover::getAverageIntensity32f(VideoSampleSwappedFloat const*, int, int, int);

float CFlashRemover::GetAverageIntensity(CFrame& frame)
{
    if (!frame.m_pBuffer || Processors::Layout(&frame) == Processors::LayoutClass::None)
        return 0.0f;
    const std::ptrdiff_t step = frame.m_nByteSpan;
    const int w = frame.m_nWidth, h = frame.m_nHeight;
    switch (frame.m_pfPixelFormat) {
    case PixelFormatBGRA8:
        return MeanLuma8u(reinterpret_cast<VideoSample const*>(frame.m_pBuffer), step, w, h) / 255.0f;
    case PixelFormatARGB8:
        return MeanLuma8u(reinterpret_cast<VideoSampleSwapped const*>(frame.m_pBuffer), step, w, h) / 255.0f;
    case PixelFormatBGRA32F:
        return MeanLuma32f(reinterpret_cast<VideoSampleFloat const*>(frame.m_pBuffer), step, w, h);
    case PixelFormatARGB32F:
        return MeanLuma32f(reinterpret_cast<VideoSampleSwappedFloat const*>(frame.m_pBuffer), step, w, h);
    default:
        return 0.0f;
    }
}

void* CFlashRemover::GetFrameByIndex(int f, CFrame& out, IVideoHost* host, RenderInfo const* info)
{
    FrameParams record = out.GetFrameParams();
    return Neighbour::Fetch(f, host, info, &record, out);
}

// ---------------------------------------------------------------------------
// Render

bool CFlashRemover::ProcessCPU(EffectCPUArgs& a)
{
    const HostInfo host = a.host->GetHostInfo();
    return (host.dwCaps & kHostCapsOtherFrames) ? RenderUsingTimeAccess(a) : RenderUsingCache(a);
}

bool CFlashRemover::RenderUsingTimeAccess(EffectCPUArgs& a)
{
    const Moment now(a);
    auto copySource = [&] {
        EffectCommon::CopySource(a.src, a.dst);
        return true;
    };
    if (!(now.intensity > kDark))
        return copySource();

    // Up to five frames back: the earliest much darker one is the candidate.
    float slots[5] = {};
    float best = now.intensity;
    int bestFrame = -1, bestSlot = 0;
    for (int i = 0; i < 5; ++i) {
        const int f = std::max(now.cur - 1 - i, 0);
        Neighbour frame(f, a);
        if (!frame)
            continue;
        slots[i] = frame.Intensity();
        // A dark frame shortly before: no flash is removed. (NaN counts as
        // bright.)
        if (slots[i] <= kDark)
            return copySource();
        if (MuchDarker(best, slots[i], now.k)) {
            best = slots[i];
            bestFrame = f;
            bestSlot = i;
        }
    }
    if (bestFrame == -1)
        return copySource();

    // Back towards the current frame: the most recent earlier frame that is
    // not part of the flash.
    if (bestSlot > 0) {
        float item = slots[bestSlot];
        for (int j = bestSlot - 1; j >= 0; --j) {
            // Much brighter than the candidate: part of the flash. (A slot
            // that could not be fetched holds 0, and 0 / 0 compares false:
            // the walk goes on past it.)
            if (MuchDarker(slots[j], item, now.k))
                break;
            item = slots[j];
            ++bestFrame;
        }
        if (!MuchDarker(now.intensity, item, now.k))
            return copySource();
    }

    Neighbour good(bestFrame, a);
    if (!good)
        return copySource();
    if (now.cur < now.n - 1) {
        Neighbour next(now.cur + 1, a);
        if (next) {
            const float following = next.Intensity();
            if (MuchDarker(now.intensity, following, now.k) && following > kDark)
                return Processors::CMix().Process(&good.frame(), &next.frame(), a.dst, 0.5f, 0.5f) || copySource();
        }
    }
    return EffectCommon::CopySource(&good.frame(), a.dst) || copySource();
}

bool CFlashRemover::RenderUsingCache(EffectCPUArgs& a)
{
    // The whole render holds the region: the memory of every instance is
    // touched by one render at a time.
    const HostInfo host = a.host->GetHostInfo();
    Caches::Region region(m_StaticCache, host.dwInstanceID);
    const Moment now(a);
    auto copySource = [&] {
        EffectCommon::CopySource(a.src, a.dst);
        return true;
    };
    CEffectsLibCache<FlashInfo>* cache = m_StaticCache.GetCacheForCurrentThread(true);
    if (!cache)
        return copySource();

    // The memory restarts at frame 0, after a change of any parameter and
    // when the playhead moved back.
    const int remembered = GetLastGoodFrameIndex();
    if (now.cur == 0 || cache->m_nParamCount == -1 || IsCurrentPresetDiffersWithStoredInCache(a.host)
        || (remembered >= 0 && now.cur < remembered)) {
        SaveLastGoodFrameInCache(*a.src, now.cur, now.intensity);
        SaveCurrentPresetInCache(a.host);
    }
    const float good = GetLastGoodFrameIntensity();

    if (!(now.intensity > kDark)) {
        DropCache();
        return copySource();
    }
    if (!MuchDarker(now.intensity, good, now.k)) {
        copySource();
        SaveLastGoodFrameInCache(*a.src, now.cur, now.intensity);
        return true;
    }
    const int last = GetLastGoodFrameIndex();
    if (last < 0) {
        copySource();
        SaveLastGoodFrameInCache(*a.src, now.cur, now.intensity);
        return true;
    }
    CFrame kept;
    const bool fetched = kept.Init(a.src->m_nWidth, a.src->m_nHeight, a.src->m_nDepth, a.allocator,
                                   a.src->m_pfPixelFormat, a.src->m_bFlipped)
                         && kept.m_pBuffer && GetLastGoodFrameFromCache(kept);
    if (std::abs(static_cast<long long>(last) - now.cur) <= 5) {
        // Close behind: the remembered frame replaces this one.
        return fetched ? (EffectCommon::CopySource(&kept, a.dst) || copySource()) : copySource();
    }
    if (!fetched)
        return copySource();
    // Further behind: a mix weighted by how much darker the remembered frame
    // is, which becomes the memory.
    float weight = 0.5f;
    if (std::fabs(now.intensity - good) > 0.00001f)
        weight = std::min(1.0f, std::max(0.0f, 1.0f - good * now.k / (now.intensity - good)));
    if (!Processors::CMix().Process(&kept, a.src, a.dst, weight, 1.0f - weight))
        return copySource();
    SaveLastGoodFrameInCache(*a.dst, now.cur, (1.0f - weight) * now.intensity + weight * good);
    return true;
}

// ---------------------------------------------------------------------------
// The memory of the current key

int CFlashRemover::GetLastGoodFrameIndex()
{
    CEffectsLibCache<FlashInfo>* cache = m_StaticCache.GetCacheForCurrentThread(true);
    return cache ? cache->UserData(0)->nFrame : -1;
}

float CFlashRemover::GetLastGoodFrameIntensity()
{
    CEffectsLibCache<FlashInfo>* cache = m_StaticCache.GetCacheForCurrentThread(true);
    return cache ? cache->UserData(0)->fIntensity : 0.0f;
}

void CFlashRemover::DropCache()
{
    if (CEffectsLibCache<FlashInfo>* cache = m_StaticCache.GetCacheForCurrentThread(true))
        cache->Reset(0);
}

void CFlashRemover::SaveLastGoodFrameInCache(CFrame& frame, int index, float intensity)
{
    if (CEffectsLibCache<FlashInfo>* cache = m_StaticCache.GetCacheForCurrentThread(true)) {
        const FlashInfo info{index, intensity};
        cache->SetFrame(frame, 0, &info);
    }
}

bool CFlashRemover::GetLastGoodFrameFromCache(CFrame& frame) { return m_StaticCache.GetFrame(0, frame); }

// Parameter values are compared over zeroed records: a float fills only 4 of
// the 8 bytes, and the rest must not differ from render to render.
void CFlashRemover::SaveCurrentPresetInCache(IVideoHost* host)
{
    CEffectsLibCache<FlashInfo>* cache = m_StaticCache.GetCacheForCurrentThread(true);
    if (!cache || !host)
        return;
    cache->m_nParamCount = 0;
    int count = 0;
    for (unsigned i = 0;; ++i) {
        EffectParamSetup setup;
        std::memset(&setup, 0, sizeof(setup));
        if (!EnumParam(i, &setup))
            break;
        EffectParam value;
        std::memset(&value, 0, sizeof(value));
        host->GetParam(i, &value, setup.Param.Type);
        if (i < kCacheParams) {
            std::memcpy(cache->m_Params[i].bytes, value.bytes, sizeof(value.bytes));
            cache->m_Params[i].Type = setup.Param.Type;
        }
        ++count;
    }
    cache->m_nParamCount = count;
}

bool CFlashRemover::IsCurrentPresetDiffersWithStoredInCache(IVideoHost* host)
{
    CEffectsLibCache<FlashInfo>* cache = m_StaticCache.GetCacheForCurrentThread(true);
    if (!cache || cache->m_nParamCount == -1)
        return true;
    if (!host)
        return false;
    for (int i = 0; i < cache->m_nParamCount; ++i) {
        if (i >= static_cast<int>(kCacheParams))
            return true;
        EffectParam value;
        std::memset(&value, 0, sizeof(value));
        host->GetParam(static_cast<unsigned>(i), &value, cache->m_Params[i].Type);
        if (std::memcmp(value.bytes, cache->m_Params[i].bytes, sizeof(value.bytes)) != 0)
            return true;
    }
    return false;
}
