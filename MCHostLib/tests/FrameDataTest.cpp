// The field code table and the byte-buffer key of the shader-error log.
#include "MCHostLib/MCField.h"
#include "MCHostLib/VKMemoryBuffer.h"

#include "MCHostLib/tests/support/PluginFixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Modes 0 and 1 accept field 0 or 3 and give 3. Modes 2 and 3 pass field 1 or 2 through, modes 4
// and 6 accept only 1, and modes 5 and 7 only 2. The other pairs in the table give 0.
TEST(MCField, MapsTheHostsFieldModesAndFields)
{
    struct Case {
        int mode;
        int field;
        int16_t code;
    } const cases[] = {
        {0, 0, 3}, {0, 3, 3}, {1, 0, 3}, {1, 3, 3}, {2, 1, 1}, {3, 1, 1}, {2, 2, 2}, {3, 2, 2},
        {4, 1, 1}, {6, 1, 1}, {5, 2, 2}, {7, 2, 2}, {0, 1, 0}, {2, 3, 0}, {4, 2, 0}, {5, 1, 0},
        {8, 3, 0}, {-1, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " field " << c.field);
        std::string const printed = mchosttest::Printed([&] {
            EXPECT_EQ(static_cast<int16_t>(MCField(static_cast<_avx2Field>(c.field), static_cast<_avx2FieldMode>(c.mode))),
                      c.code);
        });
        // Compares two truths, so the message must appear for code 0 and must be absent for every
        // other code.
        EXPECT_EQ(printed.find("Unsupported field mode") != std::string::npos, c.code == 0) << printed;
    }
}

TEST(VKMemoryBuffer, ShowsSignedBytes)
{
    // A zero byte shows as blanks, and the argument of ShowContent limits how many bytes are
    // shown.
    char const bytes[] = {1, 0, -2};
    EXPECT_EQ(VKMemoryBuffer(bytes, 3).ShowContent(20), "[  1,    ,  -2]");
    EXPECT_EQ(VKMemoryBuffer(bytes, 3).ShowContent(2), "[  1,    ]");
    EXPECT_EQ(VKMemoryBuffer(bytes, 0).ShowContent(20), "[");
    // A negative length counts as empty.
    EXPECT_EQ(VKMemoryBuffer(nullptr, -4).Size(), 0);
}

TEST(VKMemoryBuffer, OrdersBySignedBytesThenLength)
{
    char const a[] = {1, 2}, b[] = {1, -1}, c[] = {1};
    VKMemoryBuffer const ab(a, 2), bb(b, 2), cb(c, 1), empty(nullptr, 0);
    EXPECT_TRUE(bb < ab);  // -1 before 2
    EXPECT_TRUE(cb < ab);  // shorter with the same start
    EXPECT_TRUE(empty < cb);
    EXPECT_FALSE(ab < ab);
    // Copies are deep and equal keys meet in a map.
    std::map<VKMemoryBuffer, int> map;
    // The key is built from a, as ab was, so writing through a copy of ab must find this entry and
    // replace its 1 with 2.
    map[VKMemoryBuffer(a, 2)] = 1;
    VKMemoryBuffer copy = ab;
    map[copy] = 2;
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map[ab], 2);
    EXPECT_NE(copy.Data(), ab.Data());
}

}  // namespace
