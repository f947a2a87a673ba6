// Face Blocks through the engine bundle: its tables, and renders on the CPU
// (four layouts) and on Mesa against the geometry and the block means
// computed here from the formulas. Inside the ellipse, away from its soft
// edge, every pixel is its block's mean; far outside, the source is kept
// exactly; alpha is always the source's.
#include "Effects/tests/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace effecttest;

namespace {

constexpr unsigned kFaceBlocks = 4;

double Unit(int format) { return IsFloat(format) ? 1.0 : 255.0; }

EffectParam Point(float x, float y)
{
    EffectParam p{};
    p.fPoint[0] = x;
    p.fPoint[1] = y;
    p.Type = ParamTypePoint;
    return p;
}

struct Setting {
    float x, y, width, height, blockSize;
};

// The ellipse and blocks of a render of a w x h frame (not flipped, so the
// centre's y is mirrored), from the formulas.
struct Shape {
    Shape(Setting const& p, int w, int h, float aspect = 1.0f, float field = 1.0f)
    {
        auto hold = [](float c) { return c < 0.0f ? 0.0f : (c > 1.0f ? 0.98f : c * 0.98f); };
        cx = static_cast<int>((hold(p.x) + 0.01) * w);
        cy = static_cast<int>((hold(1.0f - p.y) + 0.01) * h);
        rx = static_cast<int>(w * (1.3 * p.width) * 0.5);
        ry = static_cast<int>((1.3 * p.height) * h * 0.5);
        b = static_cast<int>(h * 0.14);
        bh = std::max(1, static_cast<int>(h * (0.5f * p.blockSize) * 0.3f));
        bw = std::max(1, static_cast<int>(bh * (field * aspect)));
    }
    // Inside the ellipse by more than `margin` pixels in every direction.
    bool DeepInside(int x, int y, double margin) const
    {
        for (double dy : {-margin, 0.0, margin})
            for (double dx : {-margin, 0.0, margin}) {
                const double u = (x + dx - cx) / rx, v = (y + dy - cy) / ry;
                if (rx <= 0 || ry <= 0 || u * u + v * v >= 1.0)
                    return false;
            }
        return true;
    }
    // Farther than b from the ellipse's bounding box.
    bool FarOutside(int x, int y) const
    {
        return x < cx - rx - b - 1 || x > cx + rx + b + 1 || y < cy - ry - b - 1 || y > cy + ry + b + 1;
    }
    int cx, cy, rx, ry, b, bw, bh;
};

// The mean of channel c over the block holding (x, y): columns past the
// frame do not count, rows past it repeat its last row; 8-bit means are
// truncated.
double BlockMean(TestFrame const& src, Shape const& s, int x, int y, int c)
{
    const int x0 = x / s.bw * s.bw, y0 = y / s.bh * s.bh;
    const int x1 = std::min(x0 + s.bw, src.width());
    double sum = 0;
    for (int yy = y0; yy < y0 + s.bh; ++yy)
        for (int xx = x0; xx < x1; ++xx)
            sum += src.Get(xx, std::min(yy, src.height() - 1), c);
    const double mean = sum / ((x1 - x0) * s.bh);
    return IsFloat(src.format()) ? mean : std::floor(mean + 1e-9);
}

// A picture whose every column and row differs: a diagonal gradient with a
// pattern, alpha varying too.
void FillPicture(TestFrame& f)
{
    FillRGBA(f, [](int x, int y) {
        return std::array<int, 4>{(x * 5 + y * 2) % 256, (x * 3 + y * 7 + 40) % 256, (x * 11 + y) % 256,
                                  (x * 13 + y * 17) % 256};
    });
}

// Checks a render against the shape: block means deep inside (tolerance
// `inside`), the source far outside and the source's alpha everywhere
// (exact; the GPU's float texture reads land within 1e-5).
::testing::AssertionResult MatchesShape(TestFrame const& src, TestFrame const& dst, Shape const& s, double inside,
                                        double margin, int* checkedInside, double exact = 0.0)
{
    const auto pos = Positions(src.format());
    int checked = 0;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            if (std::fabs(dst.Get(x, y, pos[3]) - src.Get(x, y, pos[3])) > exact)
                return ::testing::AssertionFailure() << "alpha changed at " << x << "," << y;
            const bool deep = s.DeepInside(x, y, margin);
            const bool far = s.FarOutside(x, y);
            checked += deep ? 1 : 0;
            for (int ch = 0; ch < 3; ++ch) {
                const double got = dst.Get(x, y, pos[ch]);
                if (deep && std::fabs(got - BlockMean(src, s, x, y, pos[ch])) > inside)
                    return ::testing::AssertionFailure() << "block mean off at " << x << "," << y << " channel " << ch
                                                         << ": " << got << " vs " << BlockMean(src, s, x, y, pos[ch]);
                if (far && std::fabs(got - src.Get(x, y, pos[ch])) > exact)
                    return ::testing::AssertionFailure() << "changed outside at " << x << "," << y;
            }
        }
    if (checkedInside)
        *checkedInside = checked;
    return ::testing::AssertionSuccess();
}

std::vector<EffectParam> Values(Setting const& p)
{
    return {Point(p.x, p.y), Float(p.width), Float(p.height), Float(p.blockSize)};
}

class FaceBlocksRender : public ::testing::TestWithParam<Case> {};

// The presets and a few more settings on a 96 x 72 frame (soft edge b = 10):
// CPU renders are exact block means deep inside. The GPU's soft edge is its
// own; its blocks follow its reductions, which average the same pixels only
// where the grids agree (see GPUBlocksMatchTheCPU), so here it is checked
// outside and for alpha.
TEST_P(FaceBlocksRender, BlocksInsideSourceOutside)
{
    const Case c = GetParam();
    EffectRenderer renderer(kFaceBlocks, c.path);
    ASSERT_TRUE(renderer);
    std::vector<Setting> settings;
    for (unsigned p = 0; p < 5; ++p) {
        const auto v = PresetValues(renderer.effect(), p);
        settings.push_back({v[0].fPoint[0], v[0].fPoint[1], v[1].fValue, v[2].fValue, v[3].fValue});
    }
    settings.push_back({0.3f, 0.6f, 0.5f, 0.4f, 0.8f});
    settings.push_back({1.4f, -0.5f, 0.6f, 0.6f, 0.3f});  // centre held inside the picture
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (c.path == Path::GPU && i % 2 == 1)
            continue;
        SCOPED_TRACE("setting " + std::to_string(i));
        TestFrame src(96, 72, c.format), dst(96, 72, c.format);
        FillPicture(src);
        renderer.SetParams(Values(settings[i]));
        ASSERT_TRUE(renderer.Render(src, dst));
        const Shape s(settings[i], 96, 72);
        int inside = 0;
        const double tolerance = c.path == Path::CPU ? (IsFloat(c.format) ? 1e-6 : 0.0) : 1e9;
        const double exact = c.path == Path::GPU && IsFloat(c.format) ? 1e-5 : 0.0;
        EXPECT_TRUE(MatchesShape(src, dst, s, tolerance, s.b / 2 + 2, &inside, exact));
        EXPECT_TRUE(dst.SentinelsIntact());
    }
}

// Block Size 0 gives blocks of one pixel: the picture is unchanged.
// "Reset to None" (a point-sized ellipse) changes no pixel by more than a
// few levels.
TEST_P(FaceBlocksRender, NeutralSettings)
{
    const Case c = GetParam();
    EffectRenderer renderer(kFaceBlocks, c.path);
    TestFrame src(40, 30, c.format), dst(40, 30, c.format);
    FillPicture(src);
    renderer.SetParams(Values({0.5f, 0.5f, 0.8f, 0.8f, 0.0f}));
    ASSERT_TRUE(renderer.Render(src, dst));
    if (c.path == Path::CPU) {
        EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(src), IsFloat(c.format) ? 1e-6 : 0.0));
    }

    renderer.SetPreset(3);
    ASSERT_TRUE(renderer.Render(src, dst));
    EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(src), 3.0 / 255.0 * Unit(c.format)));
}

INSTANTIATE_TEST_SUITE_P(Paths, FaceBlocksRender, AllCases(), CaseName);

// A pixel aspect of 2 doubles the block width, and so does rendering one
// field (0x20 with field 1 or 2); both fields (3) do not.
TEST(FaceBlocks, AspectAndFieldsWidenTheBlocks)
{
    const Setting p{0.5f, 0.5f, 1.0f, 1.0f, 1.0f};  // blocks of 10 lines on 72
    const struct {
        uint32_t flags;
        double aspect;
        int16_t field;
        float a, f;
    } rows[] = {{0x0F, 1.0, 3, 1, 1},  {0x4F, 2.0, 3, 2, 1}, {0x2F, 1.0, 1, 1, 2},
                {0x2F, 1.0, 2, 1, 2},  {0x2F, 1.0, 3, 1, 1}, {0x6F, 2.0, 2, 2, 2},
                {0x0F, 2.0, 3, 1, 1}};  // no 0x40: the aspect is not read
    for (auto const& row : rows) {
        SCOPED_TRACE("flags " + std::to_string(row.flags) + " field " + std::to_string(row.field));
        EffectRenderer renderer(kFaceBlocks, Path::CPU);
        renderer.SetParams(Values(p));
        TestFrame src(96, 72, PixelFormatBGRA8), dst(96, 72, PixelFormatBGRA8);
        FillPicture(src);
        ASSERT_TRUE(renderer.Render(src, dst, FrameInfo(row.flags, row.aspect, row.field)));
        const Shape s(p, 96, 72, row.a, row.f);
        int inside = 0;
        EXPECT_TRUE(MatchesShape(src, dst, s, 0.0, s.b / 2 + 2, &inside));
        EXPECT_GT(inside, 1000);
    }
}

// A destination smaller than the source: the blocks stop at its edges; one
// larger: only the common area is written. Rendering in place equals
// rendering into another frame. On a tiny frame with one-line blocks near
// the edge (where the soft edge's border rule reaches furthest) nothing but
// the source shows outside the blocks.
TEST(FaceBlocks, FrameSizesAndInPlace)
{
    for (PixelFormat format : {PixelFormatBGRA8, PixelFormatBGRA32F}) {
        const Setting tiny{0.5f, 0.97f, 0.4f, 0.3f, 0.0001f};
        EffectRenderer renderer(kFaceBlocks, Path::CPU);
        renderer.SetParams(Values(tiny));
        TestFrame src(14, 10, format), dst(14, 10, format);
        FillPicture(src);
        ASSERT_TRUE(renderer.Render(src, dst));
        EXPECT_TRUE(MatchesShape(src, dst, Shape(tiny, 14, 10), 1e9, 0.0, nullptr));
    }
    for (PixelFormat format : {PixelFormatBGRA8, PixelFormatARGB32F}) {
        EffectRenderer renderer(kFaceBlocks, Path::CPU);
        renderer.SetParams(Values({0.6f, 0.4f, 1.0f, 1.0f, 1.0f}));
        TestFrame src(50, 40, format), small(31, 23, format), large(60, 44, format);
        FillPicture(src);
        large.FillRandom(3);
        const auto before = large.Snapshot();
        ASSERT_TRUE(renderer.Render(src, small));
        EXPECT_TRUE(small.SentinelsIntact());
        ASSERT_TRUE(renderer.Render(src, large));
        EXPECT_TRUE(large.UnchangedOutside(before, {0, 0, 50, 40}));

        TestFrame apart(50, 40, format), inPlace(50, 40, format);
        FillPicture(inPlace);
        ASSERT_TRUE(renderer.Render(src, apart));
        FrameParams ip = inPlace.params();
        RenderInfo info = FrameInfo();
        ASSERT_TRUE(renderer.effect()->Render(&renderer.host(), &ip, nullptr, &ip, &info));
        EXPECT_TRUE(rbtest::FramesNear(inPlace, apart, rbtest::Whole(apart)));
    }
}

// Where the CPU's and the GPU's grids agree (81 x 63 at Block Size 1:
// blocks of 9 x 9; the reductions 81 -> 27 -> 9 and 63 -> 21 -> 7), the GPU's
// blocks deep inside the ellipse are the CPU's block means, within the
// rounding of its 8-bit reductions.
TEST(FaceBlocks, GPUBlocksMatchTheCPU)
{
    const Setting p{0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
    for (PixelFormat format : {PixelFormatBGRA8, PixelFormatARGB8, PixelFormatBGRA32F, PixelFormatARGB32F}) {
        SCOPED_TRACE("format " + std::to_string(format));
        TestFrame src(81, 63, format), cpu(81, 63, format), gpu(81, 63, format);
        FillPicture(src);
        EffectRenderer onCPU(kFaceBlocks, Path::CPU), onGPU(kFaceBlocks, Path::GPU);
        onCPU.SetParams(Values(p));
        onGPU.SetParams(Values(p));
        ASSERT_TRUE(onCPU.Render(src, cpu));
        ASSERT_TRUE(onGPU.Render(src, gpu));
        const Shape s(p, 81, 63);
        ASSERT_EQ(s.bw, 9);
        int inside = 0;
        EXPECT_TRUE(MatchesShape(src, cpu, s, IsFloat(format) ? 1e-6 : 0.0, s.b / 2 + 2, &inside));
        EXPECT_TRUE(MatchesShape(src, gpu, s, IsFloat(format) ? 1e-4 : 1.5, 0.2 * s.ry, &inside, IsFloat(format) ? 1e-5 : 0.0));
        EXPECT_GT(inside, 1000);
    }
}

// The reduction chain: one pass per division of the factor by 3, each
// output (in + 2) / 3 texels or, at the end, the picture over the factor.
// At Block Size 1 on 1080 lines the factor is 162 (5 passes); rendering one
// field doubles it to 324 (6 passes).
class TextureLog : public gltest::GLTestHost {
public:
    bool CreateTexture(IGLContext* context, TextureParams* texture, char const* name, int width, int height,
                       PixelFormat format, void* data, int pitch, bool* created) override
    {
        sizes.push_back({width, height});
        return GLTestHost::CreateTexture(context, texture, name, width, height, format, data, pitch, created);
    }
    std::vector<std::pair<int, int>> sizes;
};

TEST(FaceBlocks, GPUReductionChain)
{
    Ref<IEffectLibrary> library = Library();
    Ref<IVideoEffect> effect(library->CreateEffect(kFaceBlocks));
    Ref<IVideoGPUEffect> gpu = Query<IVideoGPUEffect>(effect.get(), IID_VideoGPUEffect);
    ASSERT_TRUE(gpu);
    const struct {
        int16_t field;
        std::vector<std::pair<int, int>> chain;
    } rows[] = {
        {3, {{11, 360}, {4, 120}, {2, 40}, {1, 14}, {1, 6}}},
        {1, {{11, 360}, {4, 120}, {2, 40}, {1, 14}, {1, 6}, {1, 6}}},
    };
    for (auto const& row : rows) {
        TextureLog host;
        const std::vector<EffectParam> values = Values({0.5f, 0.5f, 0.5f, 0.5f, 1.0f});
        for (unsigned i = 0; i < values.size(); ++i)
            host.SetParamValue(i, values[i]);
        ASSERT_TRUE(host.Begin());
        std::vector<unsigned char> pixels(32 * 1080 * 4, 128);
        TextureParams in = host.MakeTexture(32, 1080, PixelFormatBGRA8, pixels.data());
        TextureParams out = host.MakeTexture(32, 1080, PixelFormatBGRA8, nullptr);
        host.sizes.clear();
        RenderInfo info = FrameInfo(row.field == 3 ? 0x0F : 0x2F, 1.0, row.field);
        EXPECT_TRUE(gpu->RenderGPU(kRenderTypeDefault, &host, host.Context(), &in, nullptr, &out, &info));
        // The composite's target (the picture's size) first, then the chain.
        ASSERT_EQ(host.sizes.size(), row.chain.size() + 1);
        EXPECT_EQ(host.sizes[0], std::make_pair(32, 1080));
        for (std::size_t i = 0; i < row.chain.size(); ++i)
            EXPECT_EQ(host.sizes[i + 1], row.chain[i]) << "pass " << i;
        host.FreeTexture(in);
        host.FreeTexture(out);
        host.End();
    }
}

// The size of the last reduction of a w x h render, as the chain above
// makes it (pixel aspect 1, both fields).
std::pair<int, int> LastReduction(int w, int h, float blockSize)
{
    const int r0 = std::max(2, static_cast<int>(blockSize * 0.5f * h * 0.3f));
    int n = w, m = h;
    for (int r = r0; r > 1; r = (r + 2) / 3) {
        n = std::max(1, static_cast<int>(std::max(static_cast<float>((n + 2) / 3), static_cast<float>(w) / r0)));
        m = std::max(1, static_cast<int>(std::max(static_cast<float>((m + 2) / 3), static_cast<float>(h) / r0)));
    }
    return {n, m};
}

// The mean of channel c over [x0, x1) x [y0, y1) of the picture, pixels
// partly inside counting by their covered share.
double AreaMean(TestFrame const& src, double x0, double x1, double y0, double y1, int c)
{
    double sum = 0, total = 0;
    for (int y = static_cast<int>(y0); y < y1; ++y) {
        const double wy = std::min(y1, y + 1.0) - std::max(y0, static_cast<double>(y));
        for (int x = static_cast<int>(x0); x < x1; ++x) {
            const double w = (std::min(x1, x + 1.0) - std::max(x0, static_cast<double>(x))) * wy;
            sum += w * src.Get(x, y, c);
            total += w;
        }
    }
    return sum / total;
}

// On frames whose sides are no multiple of the reductions' 3 (320 x 180 and
// 61 x 37), on plain and on padded textures: each block of the GPU's mosaic
// deep inside the ellipse holds the mean of its own share of the picture
// (block k of n across w pixels covers [k w / n, (k + 1) w / n)). The
// picture is a ramp, red along x and green along y, on the larger frame with
// a patch of another blue in the middle and a green strip along the bottom:
// a block placed wrongly takes another block's colour. The reductions weigh
// partly covered texels by their share, which moves a block's mean by at
// most about a source pixel along the ramp; the tolerance is two pixels'
// steps of the ramp, plus a level for the 8-bit passes' rounding.
TEST(FaceBlocks, GPUBlocksAreTheirOwnAreasMeans)
{
    const struct {
        int w, h;
        float blockSize;
        bool patch;
    } frames[] = {{320, 180, 0.505f, true}, {61, 37, 1.0f, false}};
    const struct {
        int padX, padY, offX, offY;
    } pads[] = {{0, 0, 0, 0}, {5, 3, 2, 1}};
    for (auto const& f : frames)
        for (auto const& pad : pads)
            for (PixelFormat format : {PixelFormatBGRA8, PixelFormatBGRA32F}) {
                SCOPED_TRACE(std::to_string(f.w) + "x" + std::to_string(f.h) + " pad " + std::to_string(pad.padX)
                             + " format " + std::to_string(format));
                const Setting s{0.5f, 0.5f, 0.6f, 0.6f, f.blockSize};
                TestFrame src(f.w, f.h, format), gpu(f.w, f.h, format);
                const double stepX = 200.0 / f.w, stepY = 150.0 / f.h;
                // The patch [x0, x1) x [y0, y1); the strip from row y2. The
                // small frame's blocks are too few to leave room around them,
                // so it has the ramp alone.
                const int none = -f.w - f.h;
                const int x0 = f.patch ? f.w / 3 : none, x1 = f.patch ? f.w - f.w / 3 : none;
                const int y0 = f.patch ? f.h / 3 : none, y1 = f.patch ? f.h - f.h / 3 : none;
                const int y2 = f.patch ? f.h - f.h / 6 : f.h;
                FillRGBA(src, [&](int x, int y) {
                    const bool face = x >= x0 && x < x1 && y >= y0 && y < y1;
                    const bool strip = y >= y2;
                    return std::array<int, 4>{static_cast<int>(std::lround(x * stepX)),
                                              strip ? 230 : static_cast<int>(std::lround(y * stepY)),
                                              face ? 200 : 20, 255};
                });
                gltest::Depot().SetTexturePadding(pad.padX, pad.padY, pad.offX, pad.offY);
                EffectRenderer onGPU(kFaceBlocks, Path::GPU);
                onGPU.SetParams(Values(s));
                const bool rendered = onGPU.Render(src, gpu);
                gltest::Depot().ResetControls();
                ASSERT_TRUE(rendered);
                ASSERT_EQ(onGPU.LastSource().nTextureWidth, f.w + pad.padX);

                const auto blocks = LastReduction(f.w, f.h, s.blockSize);
                const double bw = static_cast<double>(f.w) / blocks.first, bh = static_cast<double>(f.h) / blocks.second;
                const Shape shape(s, f.w, f.h);
                const double margin = 0.07 * f.h * std::max(shape.rx, shape.ry) / shape.ry + 2;
                const double unit = Unit(format) / 255.0, level = IsFloat(format) ? 0.0 : 1.0;
                const double tolerance[3] = {2 * stepX * unit + level, 2 * stepY * unit + level, level + 1e-4};
                const auto pos = Positions(format);
                int checked = 0, wrong = 0;
                for (int y = 0; y < f.h; ++y)
                    for (int x = 0; x < f.w; ++x) {
                        if (!shape.DeepInside(x, y, margin))
                            continue;
                        const int kx = static_cast<int>((x + 0.5) / bw), ky = static_cast<int>((y + 0.5) / bh);
                        // A partly covered texel of the last reduction's
                        // input reaches up to one of its texels (less than a
                        // block) past the block: blocks within a block of an
                        // edge of the patch or the strip are left out.
                        const double left = (kx - 1) * bw, right = (kx + 2) * bw;
                        const double top = (ky - 1) * bh, bottom = (ky + 2) * bh;
                        auto crosses = [](double lo, double hi, int edge) { return lo < edge && edge < hi; };
                        if (crosses(left, right, x0) || crosses(left, right, x1) || crosses(top, bottom, y0)
                            || crosses(top, bottom, y1) || crosses(top, bottom, y2))
                            continue;
                        ++checked;
                        for (int c = 0; c < 3; ++c) {
                            const double want = AreaMean(src, kx * bw, (kx + 1) * bw, ky * bh, (ky + 1) * bh, pos[c]);
                            const double got = gpu.Get(x, y, pos[c]);
                            if (std::fabs(got - want) > tolerance[c] && wrong++ < 5)
                                ADD_FAILURE() << "block " << kx << "," << ky << " at " << x << "," << y << " channel "
                                              << c << ": " << got << " vs " << want;
                        }
                    }
                EXPECT_EQ(wrong, 0);
                EXPECT_GT(checked, f.w * f.h / 64);
            }
}

TEST(FaceBlocks, Tables)
{
    Ref<IEffectLibrary> library = Library();
    Ref<IVideoEffect> effect(library->CreateEffect(kFaceBlocks));
    ASSERT_TRUE(effect);
    EXPECT_STREQ(effect->GetName(), "Face Blocks");
    EXPECT_EQ(effect->GetCaps(), 0x3C1u);
    ExpectParams(effect.get(), {{"Center", Point(0.511628f, 0.465116f), 0, 0, 0, {}, 0, 0, 198, 30},
                                {"Width", Float(0.41f), 0, 100, 1, {}, 0, 90, 198, 30},
                                {"Height", Float(0.615f), 0, 100, 0, {}, 66, 90, 198, 30},
                                {"Block Size", Float(0.505f), 0, 100, 0, {}, 132, 90, 198, 30}});
    const struct {
        char const* name;
        Setting v;
    } presets[] = {{"Left Face", {0.244186f, 0.395349f, 0.345f, 0.53f, 0.505f}},
                   {"Max", {0.488372f, 0.465116f, 1.0f, 1.0f, 1.0f}},
                   {"Min", {0.511628f, 0.44186f, 1.0f, 1.0f, 0.0f}},
                   {"Reset to None", {0.511628f, 0.465116f, 0.0f, 0.0f, 0.0001f}},
                   {"Right Face", {0.767442f, 0.348837f, 0.365f, 0.53f, 0.505f}}};
    for (unsigned p = 0; p < 5; ++p) {
        SCOPED_TRACE(presets[p].name);
        EXPECT_STREQ(effect->EnumPreset(p), presets[p].name);
        const auto v = PresetValues(effect.get(), p);
        EXPECT_EQ(v[0].fPoint[0], presets[p].v.x);
        EXPECT_EQ(v[0].fPoint[1], presets[p].v.y);
        EXPECT_EQ(v[1].fValue, presets[p].v.width);
        EXPECT_EQ(v[2].fValue, presets[p].v.height);
        EXPECT_EQ(v[3].fValue, presets[p].v.blockSize);
    }
    EXPECT_EQ(effect->EnumPreset(5), nullptr);
    ExpectToolTips(effect.get(), {"Positions pixelator oval over object to hide", "Sets width of oval",
                                  "Sets height of oval", "Sets size of image blocks"});
}

}  // namespace
