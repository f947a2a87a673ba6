// Histograms in a process whose GL has no occlusion queries (the test runs
// with GL_ARB_occlusion_query taken away through MESA_EXTENSION_OVERRIDE):
// counting by queries is unsupported and refused without touching the
// caller's counts, while counting by points still works.
#include "GPUProcessors/Histogram.h"

#include "Common/OpenGLHelpers/ARBHelper.h"
#include "Common/OpenGLHelpers/tests/support/GPUTestSupport.h"

#include <cstdlib>
#include <string>
#include <vector>

using gltest::GPUTest;
using GPUProcessors::CHistogram;

namespace {

class HistogramWithoutQueriesTest : public GPUTest {};

// B, G, R, A bytes of 2 x 1 pixels: red 0 and 255, the rest 0.
std::vector<unsigned char> const kPair = {0, 0, 0, 0, 0, 0, 255, 0};

}  // namespace

TEST_F(HistogramWithoutQueriesTest, CountingByQueriesIsRefusedAndPointsStillCount)
{
    char const* override = std::getenv("MESA_EXTENSION_OVERRIDE");
    ASSERT_NE(override, nullptr);
    ASSERT_NE(std::string(override).find("-GL_ARB_occlusion_query"), std::string::npos);
    // The context really lacks the extension, and the record says so.
    ASSERT_FALSE(ARBHelper::IsExtensionSupported("GL_ARB_occlusion_query"));
    ASSERT_FALSE(m_helper.GetGLGuard().m_bOcclusionQuery);

    CHistogram histogram(&m_helper);
    EXPECT_FALSE(histogram.IsSupportedCPU());
    TextureParams& src = Texture(2, 1, PixelFormatBGRA8, kPair.data());
    std::vector<CHistogram::Bucket> buckets(2, CHistogram::Bucket{{-5, -5, -5, -5}});
    EXPECT_FALSE(histogram.ProcessCPU(src, buckets.data(), 15, 2));
    for (CHistogram::Bucket const& b : buckets)
        for (int count : b.count)
            EXPECT_EQ(count, -5);

    EXPECT_TRUE(histogram.IsSupportedGPU());
    EXPECT_TRUE(histogram.IsSupported());
    TextureParams& counts = Texture(2, 1, PixelFormatBGRA32F);
    ASSERT_TRUE(histogram.ProcessGPU(src, counts, 1, 2));
    // Red counts in component R: memory B, G, R, A of each bucket's texel.
    EXPECT_EQ(ReadFloats(counts), (std::vector<float>{0, 0, 1, 0, 0, 0, 1, 0}));
}
