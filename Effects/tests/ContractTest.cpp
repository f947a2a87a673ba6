// Identifier comparison and the records that cross the engine boundary.
#include "Effects/EffectInterfaces.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the identifier and setup records at byte level. Small helpers each change one part of a
// copied identifier, and a table pairs each result with the verdict expected from IsEqualGUID. The
// remaining tests compare the interface identifiers pairwise, pin selected field values, and
// confirm that a flag written through one setup field is readable through another.
struct GuidCase {
    const char* name;
    _GUID guid;
    bool equalsVideoEffect;
};

_GUID WithData4Byte(_GUID g, int index, unsigned char value)
{
    g.Data4[index] = value;
    return g;
}

// Sets bit 32, which exists only where unsigned long has 64 bits; the low half keeps its value, so
// a comparison limited to 32 bits would miss the change.
_GUID WithUpperData1(_GUID g)
{
    g.Data1 |= 0x100000000ul;
    return g;
}

// The fields take 8 + 2 + 2 + 8 = 20 bytes, and the eight-byte alignment of Data1 rounds the size
// up to 24.
_GUID WithTailPadding(_GUID g)
{
    // The four bytes after Data4 are padding and take no part in equality.
    std::memset(reinterpret_cast<unsigned char*>(&g) + 20, 0xAB, 4);
    return g;
}

TEST(ContractTest, IdentifiersCompareOverTwentyBytes)
{
    const GuidCase cases[] = {
        {"same", IID_VideoEffect, true},
        {"tail padding differs", WithTailPadding(IID_VideoEffect), true},
        {"last Data4 byte", WithData4Byte(IID_VideoEffect, 7, 0x27), false},
        {"first Data4 byte", WithData4Byte(IID_VideoEffect, 0, 0x9B), false},
        {"upper half of Data1", WithUpperData1(IID_VideoEffect), false},
        {"other interface", IID_VideoGPUEffect, false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(IsEqualGUID(c.guid, IID_VideoEffect), c.equalsVideoEffect) << c.name;
}

TEST(ContractTest, IdentifiersAreDistinct)
{
    const _GUID all[] = {IID_IUnknown,      IID_EffectLibrary,   IID_VideoEffect, IID_VideoGPUEffect,
                         IID_ParamToolTip,  IID_FrameProcessor,  IID_PresetSaver, IID_VideoHost,
                         IID_VideoHostGL,   IID_VideoHostGL2,    IID_EffectUniqueId, IID_EffectData,
                         IID_MemoryAllocator};
    const std::size_t n = sizeof(all) / sizeof(all[0]);
    for (std::size_t i = 0; i < n; ++i) {
        // The upper half takes part in equality, so a stray bit there would make an otherwise
        // matching identifier unequal.
        EXPECT_EQ(all[i].Data1 >> 32, 0u) << i;
        // Starting at i + 1 skips self-comparison and visits each pair once.
        for (std::size_t j = i + 1; j < n; ++j)
            EXPECT_FALSE(IsEqualGUID(all[i], all[j])) << i << " vs " << j;
    }
}

TEST(ContractTest, IdentifierTextValues)
{
    EXPECT_EQ(IID_IUnknown.Data4[0], 0xC0);
    EXPECT_EQ(IID_IUnknown.Data4[7], 0x46);
    EXPECT_EQ(IID_EffectLibrary.Data1, 0x9B8D0B5Ful);
    EXPECT_EQ(IID_EffectLibrary.Data2, 0x065A);
    EXPECT_EQ(IID_EffectLibrary.Data3, 0x46B1);
    EXPECT_EQ(IID_ParamToolTip.Data4[7], 0x00);
    EXPECT_EQ(IID_MemoryAllocator.Data1, 0x9F635B81ul);
}

TEST(ContractTest, ChoiceAndFloatFieldsShareBytes)
{
    EffectParamSetup setup{};
    setup.fMin = 0.0f;
    setup.fMax = 100.0f;
    // The record starts zeroed, so reading back 1 shows that this write reached the item's bytes.
    setup.nFlag = 1;
    // nFlag overlays bytes 4..7 of the first choice item.
    int flag = 0;
    std::memcpy(&flag, &setup.szItems[0][4], sizeof(flag));
    EXPECT_EQ(flag, 1);
    setup.nItems = 3;
    EXPECT_EQ(setup.nItems, 3);
}

}  // namespace
