// Flash Calm in the stand-in editor: the real plug-in and engine render a
// numbered sequence with flashes that the test makes, frame by frame; the
// plug-in fetches the neighbouring frames the effect asks for from the
// editor's input.
#include "MCHostLib/tests/support/Instances.h"
#include "MCHostLib/tests/support/Pictures.h"
#include "MCHostLib/tests/support/PluginFixture.h"
#include "Platform/host/FrameSources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using avxhost::Picture;

constexpr int kWidth = 12, kHeight = 8;

// Frame f: a grey of the given level with a small pattern, opaque.
std::shared_ptr<Picture> Frame(int level, int f)
{
    auto picture = Picture::Make(kWidth, kHeight, 8);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            unsigned char* p = picture->Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>(level + (x * 3 + y * 5 + c * 7 + f) % 16);
            p[3] = 255;
        }
    return picture;
}

// The mix of two frames at weights 0.5, as the image library mixes bytes
// (weights of 128 / 255, the sum limited to 255).
std::shared_ptr<Picture> Mix(Picture const& a, Picture const& b)
{
    auto out = Picture::Make(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c)
                out->Pixel(x, y)[c] =
                    static_cast<unsigned char>(std::min(255, (a.Pixel(x, y)[c] * 128 + b.Pixel(x, y)[c] * 128) / 255));
    return out;
}

TEST(FlashCalmInTheEditor, RemovesTheFlashesOfAClip)
{
    avxhost::Editor& editor = *mchosttest::Plugin({mchosttest::EngineKind::Real, mchosttest::GLManagerKind::None}).editor;
    // Frame 4 is a flash between normal frames; 7 and 8 are two in a row.
    const std::vector<int> levels = {100, 104, 98, 102, 225, 101, 99, 230, 228, 103};
    std::vector<std::shared_ptr<Picture>> clip;
    for (std::size_t f = 0; f < levels.size(); ++f)
        clip.push_back(Frame(levels[f], static_cast<int>(f)));

    auto effect = mchosttest::Instance(editor, L"Flash Calm", 1, static_cast<unsigned>(clip.size()));
    ASSERT_NE(effect, nullptr);
    mchosttest::Set(*effect, L"Threshold", {70.0});
    effect->SetInput(0, avxhost::Sequence(clip));

    for (int f = 0; f < static_cast<int>(clip.size()); ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        effect->Requests().Clear();
        auto output = Picture::Make(kWidth, kHeight);
        ASSERT_EQ(effect->Render({f, static_cast<double>(f)}, output), ACF_OK);

        std::shared_ptr<Picture> expected = clip[static_cast<std::size_t>(f)];
        if (f == 4)
            expected = Mix(*clip[3], *clip[5]);  // the frames on either side
        else if (f == 7)
            expected = clip[6];  // the next frame flashes too: the one before alone
        else if (f == 8)
            expected = Mix(*clip[6], *clip[9]);
        const mchosttest::Difference d = mchosttest::Compare(*output, *expected);
        EXPECT_EQ(d.worst, 0) << mchosttest::Describe(d);

        // The neighbours came from the editor's input: on a flash, the five
        // frames before it (from frame 0 on) and the next one.
        std::set<int> asked;
        for (avxhost::FrameRequest const& r : effect->Requests().Requests()) {
            EXPECT_EQ(r.input, 0u);
            asked.insert(r.frame);
        }
        if (f == 4) {
            EXPECT_EQ(asked, (std::set<int>{0, 1, 2, 3, 4, 5}));
        }
    }
}

}  // namespace
