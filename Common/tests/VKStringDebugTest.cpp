// The debug build of the strings: the unsupported UTF-16 conversions raise the
// assertion box with the condition "0", and ordinary use raises nothing.
#include "Common/VKString.h"
#include "Platform/ui/Alert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks which string calls raise the assertion box in a build that has assertions on. The
// fixture's presenter answers with the default button, so a raised assertion returns and the test
// can then count the recorded alerts. The recorder is shared, so it is reset around each test.
class VKStringDebugTest : public testing::Test {
protected:
    void SetUp() override
    {
        ui::SetAlertBackend(nullptr);
        ui::Headless().Reset();
        ui::Headless().SetPresenter([](ui::AlertRequest const&) { return ui::AlertButton::Default; });
    }
    void TearDown() override { ui::Headless().Reset(); }
};

TEST_F(VKStringDebugTest, Utf16ConversionsRaiseTheAssertion)
{
    VKUnicodeString s(L"text");
    testing::internal::CaptureStdout();
    VKString const utf16 = s.ToUTF16(false);
    s.FromUTF16(nullptr, true, 4);
    std::string const printed = testing::internal::GetCapturedStdout();

    // Once the box is answered both calls still finish: ToUTF16 gives an empty string, and
    // FromUTF16 leaves the text as it was.
    EXPECT_TRUE(utf16.IsEmpty());
    EXPECT_EQ(std::wstring(s.ConstData()), L"text");
    auto const shown = ui::Headless().Shown();
    ASSERT_EQ(shown.size(), 2u);
    for (auto const& alert : shown) {
        EXPECT_EQ(alert.title, "Assertion failed");
        EXPECT_EQ(alert.message.rfind("Condition: 0\n\nIn ", 0), 0u) << alert.message;
    }
    EXPECT_NE(shown[0].message.find("ToUTF16"), std::string::npos);
    EXPECT_NE(shown[1].message.find("FromUTF16"), std::string::npos);
    EXPECT_EQ(printed.rfind("Assertion failed: 0; in ", 0), 0u) << printed;
}

TEST_F(VKStringDebugTest, OrdinaryUseRaisesNothing)
{
    VKString const bytes("ab");
    VKUnicodeString const wide(L"ab");
    EXPECT_EQ(bytes[1], 'b');
    EXPECT_EQ(bytes[2], '\0');
    EXPECT_EQ(VKString()[0], '\0');
    EXPECT_EQ(wide[1], static_cast<unsigned int>(L'b'));
    // Reading past the end gives 0 and raises nothing, even at index 7 of an empty string.
    EXPECT_EQ(VKUnicodeString()[7], 0u);
    EXPECT_TRUE(ui::Headless().Shown().empty());
}

}  // namespace
