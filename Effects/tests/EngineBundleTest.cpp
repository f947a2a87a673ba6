// The engine bundle through its exports: the dynamic symbol table, the
// library object, and the behaviour every registered effect shares.
#include "Effects/tests/EffectTestSupport.h"

#include "Common/MultiLingual.h"
#include "Common/OpenGLHelpers/GPUCaps.h"
#include "Services/IEngineServices.h"
#include "tests/support/BandRuns.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace enginetest;

namespace {

// Names of the symbols the module defines and exports (global or weak,
// default or protected visibility), read from its dynamic symbol table.
std::set<std::string> ExportedSymbols(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr))
        return names;
    Elf64_Ehdr header;
    std::memcpy(&header, file.data(), sizeof(header));
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return names;
    auto section = [&](unsigned i) {
        Elf64_Shdr s;
        std::memcpy(&s, file.data() + header.e_shoff + static_cast<std::size_t>(i) * header.e_shentsize, sizeof(s));
        return s;
    };
    for (unsigned i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr dynsym = section(i);
        if (dynsym.sh_type != SHT_DYNSYM)
            continue;
        const Elf64_Shdr strings = section(dynsym.sh_link);
        for (std::size_t off = 0; off + sizeof(Elf64_Sym) <= dynsym.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym;
            std::memcpy(&sym, file.data() + dynsym.sh_offset + off, sizeof(sym));
            const unsigned bind = ELF64_ST_BIND(sym.st_info);
            const unsigned visibility = ELF64_ST_VISIBILITY(sym.st_other);
            if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE)
                || (visibility != STV_DEFAULT && visibility != STV_PROTECTED))
                continue;
            names.insert(file.data() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}

}  // namespace

TEST(EngineBundle, ExportsOnlyItsTwoEntryPoints)
{
    const std::string path = EnginePath();
    EXPECT_NE(path.find("/ReelBasicsMac.bundle/Contents/MacOS/ReelBasicsMac"), std::string::npos) << path;
    EXPECT_EQ(ExportedSymbols(path), (std::set<std::string>{"CanUnloadDLLNow", "GetEffectsLibrary"}));
}

TEST(EngineBundle, LibraryObject)
{
    Engine const& engine = LoadEngine();
    Ref<IEffectLibrary> library = Library();
    ASSERT_TRUE(library);
    EXPECT_STREQ(library->GetName(), "Varnook Reel Basics");
    EXPECT_EQ(engine.CanUnloadDLLNow(), 0);

    void* out = &out;
    EXPECT_EQ(library->QueryInterface(IID_IUnknown, nullptr), static_cast<HRESULT>(0x80004005u));
    // Translation is off, so the library offers no translator.
    EXPECT_EQ(library->QueryInterface(IID_IMultiLingual, &out), static_cast<HRESULT>(0x80004002u));
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(library->QueryInterface(IID_IUnknown, &out), 0);
    EXPECT_EQ(out, library.get());
    static_cast<IEffectLibrary*>(out)->Release();
    ASSERT_EQ(library->QueryInterface(IID_EffectLibrary, &out), 0);
    EXPECT_EQ(out, library.get());
    static_cast<IEffectLibrary*>(out)->Release();

    Ref<IEngineServices> services(library->GetEngineServices());
    ASSERT_TRUE(services);
    EXPECT_TRUE(Query<IEngineServicesGPU>(services.get(), IID_EngineServicesGPU));
    EXPECT_TRUE(Query<IEngineStatistics>(services.get(), IID_EngineStatistics));

    Ref<IFrameProcessor> frames(library->GetFrameProcessor());
    EXPECT_TRUE(Query<IFrameProcessor>(frames.get(), IID_FrameProcessor));
    Ref<IPresetSaver> saver(library->GetPresetSaver());
    EXPECT_TRUE(Query<IPresetSaver>(saver.get(), IID_PresetSaver));
}

// The services keep a reference to every library object they were set up
// with, so the bundle never reports that it may unload while they live
// (the host plug-in never unloads the engine anyway).
TEST(EngineBundle, ServicesKeepTheLibraryAlive)
{
    Engine const& engine = LoadEngine();
    IEffectLibrary* library = engine.GetEffectsLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(engine.CanUnloadDLLNow(), 0);
    Ref<IVideoEffect> effect(library->CreateEffect(0));
    // The caller's last reference goes; the services' stays.
    EXPECT_GT(library->Release(), 0u);
    EXPECT_EQ(engine.CanUnloadDLLNow(), 0);
    ASSERT_TRUE(effect);
    EXPECT_STREQ(effect->GetName(), "Color Mender");
}

// Every one of the ten effects answers at its fixed index with its name;
// nothing answers beyond the ten slots.
TEST(EngineBundle, EffectsByIndex)
{
    Ref<IEffectLibrary> library = Library();
    ASSERT_TRUE(library);
    for (unsigned i = 0; i < kEffectSlots; ++i) {
        Ref<IVideoEffect> effect(library->CreateEffect(i));
        ASSERT_TRUE(effect) << "index " << i;
        EXPECT_STREQ(effect->GetName(), kEffectNames[i]) << "index " << i;
    }
    for (unsigned i = kEffectSlots; i <= kEffectSlots + 1; ++i)
        EXPECT_EQ(library->CreateEffect(i), nullptr) << "index " << i;
    EXPECT_EQ(library->CreateEffect(0xFFFFFFFFu), nullptr);
}

// ---------------------------------------------------------------------------
// What every registered effect shares.

namespace {

// Runs body(effect, index) for every effect the library creates.
template <class Body>
void ForEveryEffect(Body&& body)
{
    Ref<IEffectLibrary> library = Library();
    ASSERT_TRUE(library);
    for (unsigned i = 0; i < kEffectSlots; ++i) {
        Ref<IVideoEffect> effect(library->CreateEffect(i));
        if (!effect)
            continue;
        SCOPED_TRACE(kEffectNames[i]);
        body(effect.get(), i);
    }
}

using effecttest::ParamCount;
using effecttest::PresetCount;
using rbtest::TestFrame;

TEST(EveryEffect, EnumerationBounds)
{
    ForEveryEffect([](IVideoEffect* effect, unsigned) {
        const unsigned params = ParamCount(effect);
        const unsigned presets = PresetCount(effect);
        ASSERT_GT(params, 0u);
        ASSERT_GT(presets, 0u);

        // Past the last parameter nothing is written.
        EffectParamSetup setup;
        std::memset(&setup, 0x5A, sizeof(setup));
        EffectParamSetup const untouched = setup;
        EXPECT_FALSE(effect->EnumParam(params, &setup));
        EXPECT_EQ(std::memcmp(&setup, &untouched, sizeof(setup)), 0);

        for (unsigned i = 0; i < params; ++i) {
            EffectParamSetup s{};
            ASSERT_TRUE(effect->EnumParam(i, &s));
            EXPECT_TRUE(s.bControlFlag);
            EXPECT_NE(s.szName[0], '\0');
            EXPECT_EQ(s.szName[kParamNameLength - 1], '\0');
            EXPECT_LE(s.Param.Type, ParamTypeBool);
        }

        EXPECT_EQ(effect->EnumPreset(presets), nullptr);
        EffectParam value{};
        value.Type = static_cast<ParamType>(77);
        EXPECT_TRUE(effect->EnumPresetData(presets - 1, params - 1, &value));
        EXPECT_EQ(value.Type, static_cast<ParamType>(77)) << "the type is not the preset's to write";
        EXPECT_FALSE(effect->EnumPresetData(0, 0, nullptr));
        EXPECT_FALSE(effect->EnumPresetData(presets, 0, &value));
        EXPECT_FALSE(effect->EnumPresetData(0, params, &value));

        Ref<IParamToolTip> tips = Query<IParamToolTip>(effect, IID_ParamToolTip);
        ASSERT_TRUE(tips);
        for (unsigned i = 0; i < params; ++i)
            EXPECT_NE(tips->EnumToolTip(i), nullptr);
        EXPECT_EQ(tips->EnumToolTip(params), nullptr);
    });
}

TEST(EveryEffect, InterfacesShareOneCount)
{
    ForEveryEffect([](IVideoEffect* effect, unsigned) {
        void* out = &out;
        EXPECT_EQ(effect->QueryInterface(IID_EffectUniqueId, &out), static_cast<HRESULT>(0x80004002u));
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(effect->QueryInterface(IID_VideoEffect, nullptr), static_cast<HRESULT>(0x80004005u));

        for (_GUID const& id : {IID_IUnknown, IID_VideoEffect}) {
            ASSERT_EQ(effect->QueryInterface(id, &out), 0);
            EXPECT_EQ(out, effect);
            effect->Release();
        }

        // One reference is held by the caller of this body.
        ASSERT_EQ(effect->QueryInterface(IID_ParamToolTip, &out), 0);
        auto* tips = static_cast<IParamToolTip*>(out);
        EXPECT_NE(static_cast<void*>(tips), static_cast<void*>(effect));
        EXPECT_STREQ(tips->EnumToolTip(0), Query<IParamToolTip>(effect, IID_ParamToolTip)->EnumToolTip(0));
        EXPECT_EQ(tips->AddRef(), 3u);
        EXPECT_EQ(effect->Release(), 2u);
        EXPECT_EQ(tips->Release(), 1u);
        // The tool-tip part answers for the whole object.
        ASSERT_EQ(tips->QueryInterface(IID_VideoEffect, &out), 0);
        EXPECT_EQ(out, effect);
        EXPECT_EQ(effect->Release(), 1u);
    });
}

TEST(EveryEffect, CapsWord)
{
    ForEveryEffect([](IVideoEffect* effect, unsigned index) {
        const uint32_t caps = effect->GetCaps();
        if (std::strcmp(kEffectNames[index], "Edge Trim") == 0)
            EXPECT_EQ(caps, 0x3C5u);
        else if (std::strcmp(kEffectNames[index], "Flash Calm") == 0)
            EXPECT_EQ(caps, 0x3E1u);
        else
            EXPECT_EQ(caps, 0x3C1u);
    });
}

// The test main's band target reaches the bundle's own copy of the row
// bands: Color Mender's render of a frame of 16 x 8 pixels, one band at the
// default target, runs in several.
TEST(EngineBundle, RunsTheBandsOfTheProcessBandTarget)
{
    effecttest::EffectRenderer renderer(0, effecttest::Path::CPU);
    TestFrame src(16, 8, PixelFormatBGRA8), dst(16, 8, PixelFormatBGRA8);
    src.FillRandom(3);
    testsupport::TakeBandRuns();
    ASSERT_TRUE(renderer.Render(src, dst));
    EXPECT_TRUE(testsupport::RanInSeveralBands(testsupport::TakeBandRuns()));
}

// Every preset renders on the four layouts, into a destination larger than
// the source: only the top-left rectangle common to both is written and
// nothing past the rows. On Mesa every GPU effect renders each preset too,
// on one layout each in turn (the effects' own tests take every layout).
TEST(EveryEffect, EveryPresetRendersOnEveryLayout)
{
    static constexpr PixelFormat kFormats[] = {PixelFormatBGRA8, PixelFormatARGB8, PixelFormatBGRA32F,
                                               PixelFormatARGB32F};
    ForEveryEffect([](IVideoEffect* effect, unsigned index) {
        const bool gpu = static_cast<bool>(Query<IVideoGPUEffect>(effect, IID_VideoGPUEffect));
        for (effecttest::Path path : {effecttest::Path::CPU, effecttest::Path::GPU}) {
            if (path == effecttest::Path::GPU && !gpu)
                continue;
            effecttest::EffectRenderer renderer(index, path);
            for (unsigned preset = 0; preset < PresetCount(effect); ++preset)
                for (PixelFormat format : kFormats) {
                    if (path == effecttest::Path::GPU && format != kFormats[preset % 4])
                        continue;
                    SCOPED_TRACE(std::string(path == effecttest::Path::CPU ? "CPU" : "GPU") + " preset "
                                 + std::to_string(preset) + " format " + std::to_string(format));
                    renderer.SetPreset(preset);
                    const bool cpu = path == effecttest::Path::CPU;
                    TestFrame src(11, 7, format), dst(cpu ? 14 : 11, cpu ? 9 : 7, format);
                    src.FillRandom(preset + 1);
                    dst.FillRandom(99);
                    const auto before = dst.Snapshot();
                    EXPECT_TRUE(renderer.Render(src, dst));
                    EXPECT_TRUE(dst.UnchangedOutside(before, {0, 0, 11, 7}));
                    EXPECT_TRUE(src.SentinelsIntact());
                }
        }
    });
}

// The CPU render of every effect, preset and layout on one thread and on
// four gives the same bytes. The test main's band target splits the 160 rows
// into many bands; the one-thread render runs them all on its thread, and
// every effect runs some on several threads.
TEST(EveryEffect, EveryPresetRendersTheSameOnOneThreadAndOnSeveral)
{
    static constexpr PixelFormat kFormats[] = {PixelFormatBGRA8, PixelFormatARGB8, PixelFormatBGRA32F,
                                               PixelFormatARGB32F};
    const int saved = cv::getNumThreads();
    ForEveryEffect([](IVideoEffect* effect, unsigned index) {
        const unsigned presets = PresetCount(effect);
        for (PixelFormat format : kFormats) {
            SCOPED_TRACE("format " + std::to_string(format));
            testsupport::BandRuns banded;
            for (unsigned preset = 0; preset < std::max(1u, presets); ++preset) {
                SCOPED_TRACE("preset " + std::to_string(preset));
                TestFrame src(128, 160, format), one(128, 160, format), several(128, 160, format);
                src.FillRandom(preset + 5);
                for (TestFrame* dst : {&one, &several}) {
                    cv::setNumThreads(dst == &one ? 1 : 4);
                    // A renderer of its own: nothing remembered from the other render.
                    effecttest::EffectRenderer renderer(index, effecttest::Path::CPU);
                    if (presets > 0)
                        renderer.SetPreset(preset);
                    testsupport::TakeBandRuns();
                    EXPECT_TRUE(renderer.Render(src, *dst));
                    const testsupport::BandRuns runs = testsupport::TakeBandRuns();
                    if (dst == &one) {
                        EXPECT_LE(runs.mostThreads, 1);
                    } else {
                        banded.runs += runs.runs;
                        banded.mostBands = std::max(banded.mostBands, runs.mostBands);
                        banded.mostThreads = std::max(banded.mostThreads, runs.mostThreads);
                    }
                }
                EXPECT_TRUE(rbtest::FramesNear(several, one, rbtest::Whole(one)));
                EXPECT_TRUE(several.SentinelsIntact());
            }
            EXPECT_TRUE(testsupport::RanInSeveralBands(banded));
        }
    });
    cv::setNumThreads(saved);
}

// Frames that cannot be rendered: missing records or pixels fail without a
// write; a layout no effect handles, or a render without a host, fails with
// the source copied into the destination.
TEST(EveryEffect, BadFramesFailCleanly)
{
    ForEveryEffect([](IVideoEffect* effect, unsigned index) {
        gltest::GLTestHost host;
        effecttest::EffectRenderer renderer(index, effecttest::Path::CPU);
        TestFrame src(5, 4, PixelFormatBGRA8), dst(5, 4, PixelFormatBGRA8);
        src.FillRandom(1);
        dst.FillRandom(2);
        const auto before = dst.Snapshot();
        FrameParams s = src.params(), d = dst.params(), empty = d;
        empty.data = nullptr;
        EXPECT_FALSE(effect->Render(&renderer.host(), nullptr, nullptr, &d, nullptr));
        EXPECT_FALSE(effect->Render(&renderer.host(), &s, nullptr, nullptr, nullptr));
        EXPECT_FALSE(effect->Render(&renderer.host(), &s, nullptr, &empty, nullptr));
        EXPECT_TRUE(dst.UnchangedOutside(before, {0, 0, 0, 0}));

        EXPECT_FALSE(effect->Render(nullptr, &s, nullptr, &d, nullptr));
        EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(dst)));

        for (PixelFormat format : {PixelFormatGray8, PixelFormatGray32F}) {
            TestFrame grey(5, 4, format), greyOut(5, 4, format);
            grey.FillRandom(3);
            FrameParams g = grey.params(), go = greyOut.params();
            EXPECT_FALSE(effect->Render(&renderer.host(), &g, nullptr, &go, nullptr)) << "format " << format;
            EXPECT_TRUE(rbtest::FramesNear(greyOut, grey, rbtest::Whole(grey))) << "format " << format;
            EXPECT_TRUE(greyOut.SentinelsIntact());
        }

        // A float destination cannot take an 8-bit source's pixels: nothing
        // is written past its rows.
        TestFrame wide(5, 4, PixelFormatBGRA32F);
        FrameParams w = wide.params();
        EXPECT_FALSE(effect->Render(&renderer.host(), &s, nullptr, &w, nullptr));
        EXPECT_TRUE(wide.SentinelsIntact());
    });
}

// Without render info an effect renders as for a whole frame without a
// pixel aspect, on every layout.
TEST(EveryEffect, NullInfoRendersAWholeFrame)
{
    ForEveryEffect([](IVideoEffect* effect, unsigned index) {
        effecttest::EffectRenderer renderer(index, effecttest::Path::CPU);
        for (PixelFormat format : {PixelFormatBGRA8, PixelFormatARGB8, PixelFormatBGRA32F, PixelFormatARGB32F}) {
            TestFrame src(9, 7, format), a(9, 7, format), b(9, 7, format);
            src.FillRandom(6);
            FrameParams s = src.params(), pa = a.params();
            EXPECT_TRUE(effect->Render(&renderer.host(), &s, nullptr, &pa, nullptr));
            EXPECT_TRUE(renderer.Render(src, b, effecttest::FrameInfo(0)));
            EXPECT_TRUE(rbtest::FramesNear(a, b, rbtest::Whole(a))) << "format " << format;
        }
    });
}

// The capability query of every GPU effect: supported on Mesa, nothing
// written into a record too small or for a host without GL services.
TEST(EveryEffect, GPUCaps)
{
    ForEveryEffect([](IVideoEffect* effect, unsigned) {
        Ref<IVideoGPUEffect> gpu = Query<IVideoGPUEffect>(effect, IID_VideoGPUEffect);
        if (!gpu)
            return;
        gltest::GLTestHost host;
        ASSERT_TRUE(host.Begin());

        GPUCaps caps;
        caps.nReserved = 7;
        EXPECT_TRUE(gpu->GetGPUCaps(&host, host.Context(), &caps, kGPUCapsSize));
        EXPECT_EQ(caps.nReserved, 0);
        EXPECT_EQ(caps.bSupported, 1) << host.LastShaderLog();
        EXPECT_EQ(caps.bForcedCPU, 0);

        GPUCaps small;
        small.bSupported = 5;
        EXPECT_FALSE(gpu->GetGPUCaps(&host, host.Context(), &small, kGPUCapsSize - 4));
        EXPECT_EQ(small.bSupported, 5);

        host.SetOfferGL(false);
        GPUCaps none;
        none.bSupported = 5;
        EXPECT_FALSE(gpu->GetGPUCaps(&host, host.Context(), &none, kGPUCapsSize));
        EXPECT_EQ(none.bSupported, 5);
        host.End();
    });
}

// Everything a GPU render makes goes back to the host, also when it fails;
// a failed render leaves the destination texture as it was.
TEST(EveryEffect, GPURenderFreesWhatItMakes)
{
    ForEveryEffect([](IVideoEffect* effect, unsigned index) {
        Ref<IVideoGPUEffect> gpu = Query<IVideoGPUEffect>(effect, IID_VideoGPUEffect);
        if (!gpu)
            return;
        gltest::GLDepot const& depot = gltest::Depot();
        effecttest::EffectRenderer renderer(index, effecttest::Path::GPU);
        gltest::GLTestHost& host = renderer.host();
        ASSERT_TRUE(host.Begin());
        constexpr int kWidth = 9, kHeight = 5;
        TestFrame src(kWidth, kHeight, PixelFormatBGRA8);
        src.FillRandom(4);
        std::vector<unsigned char> zeros(static_cast<std::size_t>(kWidth) * kHeight * 4, 0);
        TextureParams in = host.MakeTexture(kWidth, kHeight, PixelFormatBGRA8, src.data(), src.stride());
        TextureParams out = host.MakeTexture(kWidth, kHeight, PixelFormatBGRA8, zeros.data());
        ASSERT_TRUE(in.pTexture && out.pTexture);
        RenderInfo info = effecttest::FrameInfo();

        const GLDepotCounts before = depot.Counts();
        EXPECT_TRUE(gpu->RenderGPU(kRenderTypeDefault, &host, host.Context(), &in, nullptr, &out, &info));
        GLDepotCounts after = depot.Counts();
        EXPECT_EQ(after.nTextures, before.nTextures);
        EXPECT_EQ(after.nShaders, before.nShaders);

        TextureParams untouched = host.MakeTexture(kWidth, kHeight, PixelFormatBGRA8, zeros.data());
        const GLDepotCounts withTarget = depot.Counts();
        for (auto fail : {depot.FailNextCreateShader, depot.FailNextCreateTexture, depot.FailNextSetRenderTarget}) {
            fail(1);
            EXPECT_FALSE(gpu->RenderGPU(kRenderTypeDefault, &host, host.Context(), &in, nullptr, &untouched, &info));
            depot.ResetControls();
            after = depot.Counts();
            EXPECT_EQ(after.nTextures, withTarget.nTextures);
            EXPECT_EQ(after.nShaders, withTarget.nShaders);
            std::vector<unsigned char> read(zeros.size(), 0xEE);
            ASSERT_TRUE(host.Read(untouched, read.data()));
            EXPECT_EQ(read, zeros);
        }
        host.FreeTexture(untouched);
        host.FreeTexture(in);
        host.FreeTexture(out);
        host.End();
    });
}

}  // namespace
