// The GPU report over the real engine library and the real GL services on
// Mesa.
#include "Services/GPUReportHelper.h"

#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"
#include "Common/VKString.h"

#include <gtest/gtest.h>

#include <string>

#include "Effects/Basics.h"

namespace {

// The GL services with a GPU log of their own.
class LoggingHost : public gltest::GLTestHost {
public:
    // length: what the size query answers; written: what the second call
    // writes (and answers by its length, 0 writes nothing).
    LoggingHost(unsigned length, std::string written) : m_length(length), m_written(std::move(written)) {}
    unsigned GetGPULog(unsigned kinds, char* buffer, unsigned size) override
    {
        EXPECT_EQ(kinds, 7u);
        if (!buffer) return m_length;
        sizes.push_back(size);
        const std::size_t n = std::min<std::size_t>(m_written.size(), size);
        std::memcpy(buffer, m_written.data(), n);  // no terminator: the reader adds it
        return static_cast<unsigned>(n);
    }
    std::vector<unsigned> sizes;

private:
    unsigned m_length;
    std::string m_written;
};

struct Library {
    IEffectLibrary* p = GetEffectsLibrary();
    ~Library()
    {
        if (p) p->Release();
    }
};

std::string Report(IEffectLibrary* library, IVideoHost* host)
{
    return GPUReportHelper::GetReport<VKString>(library, host).ConstData();
}

std::string EffectLines()
{
    // Flash Calm fetches neighbouring frames and renders on the CPU only.
    const char* const names[] = {"Color Mender", "Edge Trim", "Line Booster", "Flash Calm", "Face Blocks",
                                 "Crispen", "Gentle Haze", "Tone Wash", "Skin Smooth", "Picture Adjust"};
    std::string lines;
    for (char const* name : names)
        lines += std::string(name) + (std::string(name) == "Flash Calm" ? " doesn`t support OpenGL.\n"
                                                                          : " supports OpenGL.\n");
    return lines;
}

TEST(GPUReportTest, MissingPieces)
{
    Library library;
    ASSERT_NE(library.p, nullptr);
    gltest::GLTestHost host;
    EXPECT_EQ(Report(library.p, nullptr), "Video host is empty.\n");
    EXPECT_EQ(Report(nullptr, &host), "Effect library is empty.\n");
    host.SetOfferGL(false);
    EXPECT_EQ(Report(library.p, &host), "Video host does not support GPU.\n");
}

TEST(GPUReportTest, EveryEffectThenTheLog)
{
    Library library;
    struct Case {
        unsigned length;
        std::string written;
        std::string log;  // expected in the report
    };
    const Case cases[] = {
        {0, "ignored", ""},
        {15, "GL_VERSION 4.5\n", "GL_VERSION 4.5\n"},
        // A host that writes more than it announced is cut to its length.
        {4, "GL_VERSION 4.5\n", "GL_V"},
        {5, "", ""},  // the second call answers 0: left out
        // A length that would overflow is cut; the text still arrives.
        {0xFFFFFFFFu, "huge", "huge"},
    };
    for (Case const& c : cases) {
        LoggingHost host(c.length, c.written);
        ASSERT_TRUE(host.Begin());
        const std::string report = Report(library.p, &host);
        host.End();
        const std::string expected = std::string("Testing ") + library.p->GetName() + ":\n" + EffectLines() +
                                     "=================\n" + c.log + "=================\n";
        EXPECT_EQ(report, expected) << c.length;
        if (c.length) {
            ASSERT_EQ(host.sizes.size(), 1u);
            EXPECT_EQ(host.sizes[0], std::min(c.length, GPUReportHelper::kMaxLogLength) + 1);
        }
        EXPECT_EQ(host.References(), 1u);  // every reference taken was released
    }
}

}  // namespace
