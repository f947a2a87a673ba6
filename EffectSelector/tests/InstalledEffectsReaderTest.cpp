// The installed-effects list from records in the user's Preferences (the
// test's own HOME), under a key of this test's own so that no record in the
// shared "/tmp/" is seen; and the two searches of Vector.
#include "EffectSelector/InstalledEffectsReader.h"

#include "Common/Mac/RegistryHelper.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <utility>
#include <vector>

namespace {

// Standard strings let the tests compare content and order at once, and let gtest print both lists
// when they differ.
std::vector<std::string> Names(Vector<VKString> const& list)
{
    std::vector<std::string> out;
    for (VKString const& s : list)
        out.emplace_back(s.ConstData(), s.Size());
    return out;
}

TEST(Vector, SearchesByValue)
{
    Vector<VKString> empty;
    // Not found is the largest unsigned long, so a result must be compared with that value and not
    // tested for being negative.
    EXPECT_EQ(empty.indexOf("a"), static_cast<unsigned long>(-1));
    EXPECT_FALSE(empty.has("a"));

    Vector<VKString> v{"b", "a", "a"};
    EXPECT_EQ(v.indexOf("a"), 1u);
    EXPECT_TRUE(v.has("b"));
    EXPECT_FALSE(v.has("A"));
    // Builds "a " at run time: one character more than the stored "a", so a match on the prefix
    // alone would be wrong.
    EXPECT_FALSE(v.has(VKString("a", 1) + " "));

    // Three copies of 7, so the 9 added next lands at index 3.
    Vector<int> numbers(3, 7);
    numbers.push_back(9);
    EXPECT_EQ(numbers.indexOf(9), 3u);
    EXPECT_EQ(numbers.indexOf(8), static_cast<unsigned long>(-1));
}

TEST(InstalledEffectsReader, ListsTheEffectsMarkedInstalled)
{
    struct Case {
        char const* what;
        std::vector<std::pair<char const*, char const*>> record;  // empty: no record at all
        std::vector<std::string> installed;
    };
    int n = 0;
    // In the fourth case "12abc" reads as 12 and counts, "" and "x" fall back to 0, and "-1" is
    // below the limit. In the last one "Flash Calm" leads with ten characters; the other two have
    // nine each and go by their bytes.
    for (Case const& c : std::vector<Case>{
             {"no record", {}, {}},
             {"longer names first", {{"Crispen", "1"}, {"Edge Trim", "0"}, {"Gentle Haze", "2"}},
              {"Gentle Haze", "Crispen"}},
             {"every value 0", {{"Crispen", "0"}, {"Edge Trim", "0"}}, {}},
             {"numbers at the start count",
              {{"a", "12abc"}, {"b", ""}, {"c", "x"}, {"d", "-1"}, {"e", "0"}, {"f", "1"}},
              {"a", "f"}},
             {"equal lengths in byte order", {{"Tone Wash", "1"}, {"Edge Trim", "1"}, {"Flash Calm", "1"}},
              {"Flash Calm", "Edge Trim", "Tone Wash"}},
         }) {
        // A key of its own for each case keeps the entries written by one from showing up in the
        // next.
        const std::string key = "Installed Effects Reader Test " + std::to_string(++n);
        // With an empty list nothing is written, so the key has no record at all, which differs
        // from a record full of zeros.
        for (auto const& entry : c.record)
            ASSERT_TRUE(RegistryHelper::SetRegistrySubkey(key.c_str(), "Installed effects", entry.first,
                                                          entry.second, kUserDomain));
        EXPECT_EQ(Names(InstalledEffectsReader::GetInstalledEffects(VKString(key.c_str()))), c.installed)
            << c.what;
        EXPECT_EQ(InstalledEffectsReader::IsSupportSingleEffectInstall(VKString(key.c_str())),
                  !c.installed.empty())
            << c.what;
    }
}

TEST(InstalledEffectsReader, ReadsTheFirstRecordFoundInLookupOrder)
{
    // The user's record hides the machine's, even when it installs nothing.
    const char* key = "Installed Effects Reader Order";
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey(key, "Installed effects", "Crispen", "1", kLocalDomain));
    EXPECT_EQ(Names(InstalledEffectsReader::GetInstalledEffects(key)), std::vector<std::string>{"Crispen"});
    // The two records are not merged: once the user's exists, Crispen from the machine's is no
    // longer listed, and the user's only entry is 0.
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey(key, "Installed effects", "Edge Trim", "0", kUserDomain));
    EXPECT_TRUE(InstalledEffectsReader::GetInstalledEffects(key).empty());
}

// A record nested too deep to be parsed safely lists nothing, like any
// record that cannot be read.
TEST(InstalledEffectsReader, ADeeplyNestedRecordInstallsNothing)
{
    const char* key = "Installed Effects Reader Deep";
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey(key, "Installed effects", "Crispen", "1", kUserDomain));
    // Shows that this key and name do list an effect while the record is readable, so the empty
    // list further down comes from the nesting.
    ASSERT_FALSE(InstalledEffectsReader::GetInstalledEffects(key).empty());
    // A valid Crispen entry stands before the nested part, so a reader that kept what it had
    // parsed before giving up would still list it.
    std::string record =
        "<plist version=\"1.0\"><dict><key>Installed effects</key><dict><key>Crispen</key><string>1</string>"
        "</dict><key>x</key>";
    // The elements are never closed, so each one lies a level deeper; a parser that calls itself
    // for every level would need 200000 nested calls.
    for (int i = 0; i < 200000; ++i) record += "<a>";
    // Replaces the user's record by writing its file directly, since SetRegistrySubkey takes only
    // a name and a value and could not produce such content.
    testsupport::WriteFile(std::string(std::getenv("HOME")) + "/Library/Preferences/" + RegistryHelper::FileName(key),
                           record);
    EXPECT_TRUE(InstalledEffectsReader::GetInstalledEffects(key).empty());
    EXPECT_FALSE(InstalledEffectsReader::IsSupportSingleEffectInstall(key));
}

}  // namespace
