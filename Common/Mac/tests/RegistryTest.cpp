// The registry over real files in temporary user and machine folders. Keys are
// unique to the process, so the "/tmp/" step of the lookup finds nothing here;
// RegistryTmpTest covers that location.
#include "Common/Mac/tests/RegistryFixture.h"

#include "tests/support/OtherUser.h"
#include "tests/support/Python.h"

#include <cstring>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using registrytest::Entry;
using registrytest::FolderEntries;
using registrytest::Plist;
using registrytest::Registry;
using registrytest::Repeat;
using registrytest::StatOf;
using testsupport::MakeDirs;
using testsupport::PlistAsJson;
using testsupport::ReadFile;
using testsupport::RunPython;
using testsupport::TempDir;
using testsupport::WriteFile;

using ValueMap = std::map<VKString, VKString>;

// The table fixes how a key becomes a file name. Letters are lower-cased, '-', '_' and '.' stay,
// and spaces, other punctuation and bytes outside ASCII are dropped, so "a_b.c/d\\e:f" ends as
// "a_b.cdef". "Reel Basics" and "reelbasics" therefore share one file. An empty and a null key
// both still give a name, with nothing between its dots.
TEST(RegistryNames, KeysToFileNames)
{
    struct Case {
        char const* key;
        char const* file;
    } const cases[] = {
        {"Common", "com.varnook.common.plist"},
        {"Reel Basics", "com.varnook.reelbasics.plist"},
        {"reelbasics", "com.varnook.reelbasics.plist"},
        {"REEL-basics!", "com.varnook.reel-basics.plist"},
        {"a_b.c/d\\e:f", "com.varnook.a_b.cdef.plist"},
        {"caf\xc3\xa9 2", "com.varnook.caf2.plist"},
        {"", "com.varnook..plist"},
        {nullptr, "com.varnook..plist"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "(null)");
        EXPECT_EQ(RegistryHelper::FileName(c.key), c.file);
    }
}

TEST(RegistryNames, NormaliseNeverWritesPastItsBuffer)
{
    // A report key: "common.monitoring.reports." and a 255-byte identifier.
    std::string const key = "common.monitoring.reports." + std::string(255, 'X');
    // 26 bytes of prefix and 255 of identifier: longer than the 260-byte buffer below, so the key
    // has to be cut.
    ASSERT_EQ(key.size(), 281u);
    // Heap blocks of the exact size, so that the sanitizer sees any overrun.
    auto out = std::make_unique<char[]>(260);
    // Of 260 bytes one is the NUL, so 259 of the key's 281 characters are kept and the last 22 are
    // lost.
    RegistryHelper::Normalize(out.get(), 260, key.c_str());
    EXPECT_EQ(std::strlen(out.get()), 259u);
    EXPECT_EQ(std::string(out.get(), 26), "common.monitoring.reports.");
    // The last character before the NUL. It was 'X' in the key, so lower-casing goes on right up
    // to the cut.
    EXPECT_EQ(out[258], 'x');

    char small[6];
    std::memset(small, '#', sizeof small);
    // The size passed is 4 while the array has 6: three characters and the NUL fill it, and the
    // '#' behind them must survive.
    RegistryHelper::Normalize(small, 4, "A-b!C.d");
    EXPECT_STREQ(small, "a-b");
    EXPECT_EQ(small[4], '#');
    // With size 0 there is no room even for the NUL, so the 'a' of the call before has to be still
    // there.
    RegistryHelper::Normalize(small, 0, "abc");  // nothing at all
    EXPECT_EQ(small[0], 'a');

    std::string const file = RegistryHelper::FileName(key.c_str());
    // 12 bytes of "com.varnook.", 240 of the key and 6 of ".plist". The key is cut on the way here
    // too, yet the name is still longer than the 255 bytes a folder entry may have, which the next
    // test relies on.
    EXPECT_EQ(file.size(), 258u);
    EXPECT_EQ(file.compare(0, 12, "com.varnook."), 0);
}

// A key this long has no file, so the write, the buffer read and the string read must each report
// that in their own way: false, false and empty.
TEST_F(Registry, LongKeysFailCleanly)
{
    std::string const key = "common.monitoring.reports." + std::string(255, 'x');
    // The file name is longer than a folder entry may be.
    EXPECT_FALSE(RegistryHelper::SetRegistryKey(key.c_str(), "a", "b", kUserDomain));
    char out[16];
    EXPECT_FALSE(RegistryHelper::GetRegistryKey(key.c_str(), "a", out, sizeof out));
    EXPECT_TRUE(RegistryHelper::GetRegistryKey(VKString(key.c_str()), "a").IsEmpty());
    // FolderEntries gives an empty list for a folder that does not exist, so this holds whether or
    // not the refused write got as far as creating the folder.
    for (std::string const& name : FolderEntries(UserFolder()))
        ADD_FAILURE() << "left behind: " << name;
}

TEST_F(Registry, TheLongestKeyWhoseFileNameFits)
{
    // The limit follows from the file name: 255 bytes less 12 for "com.varnook." and 6 for
    // ".plist" leaves 237 for the key. All of its characters are ones that normalising keeps, so
    // none drops out of the count.
    std::string const key(RegistryHelper::kMaxFileKey, 'k');
    EXPECT_EQ(RegistryHelper::FileName(key.c_str()).size(), 255u);
    // The write has to succeed at the very limit, so a temporary name used on the way must not be
    // longer than a folder entry allows either.
    EXPECT_TRUE(RegistryHelper::SetRegistryKey(key.c_str(), "a", "b", kUserDomain));
    EXPECT_EQ(RegistryHelper::GetRegistryKey(VKString(key.c_str()), "a"), VKString("b"));
    // One more character gives a name of 256 bytes. The write is refused rather than the key
    // shortened, which would let two keys share a file.
    EXPECT_FALSE(RegistryHelper::SetRegistryKey((key + "k").c_str(), "a", "b", kUserDomain));
}

// SetRegistryKeys merges a set of entries into the file in one write. One bad entry refuses the
// whole set, so a caller never finds half of its values stored.
TEST_F(Registry, SeveralValuesInOneWriteOrNone)
{
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "keep", "kept", kUserDomain));
    cf::PlistDict values;
    values.SetString("a", "1");
    // The set names an entry that the file already holds, so the merge has to replace it as well
    // as add the other two.
    values.SetString("keep", "changed");
    values.SetString("b", "2");
    ASSERT_TRUE(RegistryHelper::SetRegistryKeys(m_key.c_str(), values, kUserDomain));
    EXPECT_EQ(Get("a"), VKString("1"));
    EXPECT_EQ(Get("b"), VKString("2"));
    EXPECT_EQ(Get("keep"), VKString("changed"));
    // Python's view of the whole file, which also shows that "keep" was replaced and not stored a
    // second time.
    EXPECT_EQ(PlistAsJson(UserFile()), R"({"a": "1", "b": "2", "keep": "changed"})");

    // The refusals below are checked against the file's bytes, so even a rewrite with the same
    // entries in another form would show.
    std::string const before = ReadFile(UserFile());
    cf::PlistDict nested;
    nested.SetString("n", "v");
    struct Case {
        char const* what;
        cf::PlistValue bad;
    } const cases[] = {
        {"a control character", cf::PlistValue::FromString("bell\x07")},
        {"invalid UTF-8", cf::PlistValue::FromString("caf\xe9")},
        {"not a string", cf::PlistValue::FromDict(nested)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        cf::PlistDict some = values;
        // A valid change beside the bad entry: were the good entries written before the bad one
        // was noticed, "a" would read "other" and the comparison would fail.
        some.SetString("a", "other");
        some.Set("c", c.bad);
        EXPECT_FALSE(RegistryHelper::SetRegistryKeys(m_key.c_str(), some, kUserDomain));
        EXPECT_EQ(ReadFile(UserFile()), before) << "nothing of it written";
    }
    // A set without entries is reported as a failure, not as a write with nothing to do, and so is
    // a null key.
    EXPECT_FALSE(RegistryHelper::SetRegistryKeys(m_key.c_str(), cf::PlistDict(), kUserDomain));
    EXPECT_FALSE(RegistryHelper::SetRegistryKeys(nullptr, values, kUserDomain));

    // The same for the entries of a subkey, in a domain or a folder.
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey(m_key.c_str(), "sub", "keep", "kept", kUserDomain));
    // "sub" holds only "keep" so far. The set is merged into that dictionary just as it was into
    // the top level, and the top-level "keep" is a separate entry.
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkeys(m_key.c_str(), "sub", values, kUserDomain));
    EXPECT_EQ(RegistryHelper::GetRegistrySubkeyValues(m_key.c_str(), "sub"),
              (ValueMap{{"a", "1"}, {"b", "2"}, {"keep", "changed"}}));
    EXPECT_EQ(Get("keep"), VKString("changed")) << "the top level as it was";
    std::string const withSubkey = ReadFile(UserFile());
    cf::PlistDict some = values;
    some.SetString("c", "caf\xe9");
    EXPECT_FALSE(RegistryHelper::SetRegistrySubkeys(m_key.c_str(), "sub", some, kUserDomain));
    EXPECT_FALSE(RegistryHelper::SetRegistrySubkeys(m_key.c_str(), nullptr, values, kUserDomain));
    EXPECT_EQ(ReadFile(UserFile()), withSubkey) << "nothing of it written";
    std::string const folder = m_dir / "folder";
    MakeDirs(folder);
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkeysAtPath(m_key.c_str(), "sub", values, folder.c_str()));
    cf::PlistDict sub;
    ASSERT_TRUE(RegistryHelper::GetRegistrySubkeyAtPath(folder, File(), "sub", sub));
    // The folder had no file before, so the subkey holds exactly the set's three entries: "a", "b"
    // and "keep".
    EXPECT_EQ(sub.Size(), 3u);
    EXPECT_FALSE(RegistryHelper::SetRegistrySubkeysAtPath(m_key.c_str(), "sub", values, nullptr));
}

// No domain is given in this write, and the file turns up in the user's folder: that is the
// default domain.
TEST_F(Registry, FirstWriteCreatesFolderAndFile)
{
    // StatOf leaves everything zero when nothing is there, while whatever exists has file type
    // bits in its mode. A zero mode thus means absent.
    ASSERT_FALSE(StatOf(UserFolder()).st_mode);
    EXPECT_TRUE(RegistryHelper::SetRegistryKey(VKString(m_key.c_str()), "Name", "value"));
    EXPECT_TRUE(S_ISDIR(StatOf(UserFolder()).st_mode));
    // The mask 07777 leaves out the file type and keeps the permission, set-id and sticky bits, so
    // a stray special bit would show as well.
    EXPECT_EQ(StatOf(UserFolder()).st_mode & 07777, 0700u);
    EXPECT_TRUE(S_ISREG(StatOf(UserFile()).st_mode));
    EXPECT_EQ(StatOf(UserFile()).st_mode & 07777, 0600u);  // from the 0700 folder
    EXPECT_EQ(Get("Name"), VKString("value"));
    EXPECT_TRUE(Get("name").IsEmpty());  // names are case-sensitive
    EXPECT_EQ(FolderEntries(UserFolder()), std::vector<std::string>{File()});
}

// An independent reader checks the written XML, so an error that the registry's own writer and
// reader had in common could not hide. The texts are those that need care: markup characters,
// quotes, non-ASCII in name and value, and white space at both ends.
TEST_F(Registry, PythonReadsWhatTheRegistryWrites)
{
    EXPECT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "plain", "yes", kUserDomain));
    EXPECT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "markup", "a & b <c> \"d\"", kUserDomain));
    EXPECT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "caf\xc3\xa9", "  na\xc3\xafve\t\n", kUserDomain));
    EXPECT_TRUE(RegistryHelper::SetRegistrySubkey(m_key.c_str(), "sub", "k", "v", kUserDomain));
    EXPECT_EQ(PlistAsJson(UserFile()),
              "{\"caf\\u00e9\": \"  na\\u00efve\\t\\n\", \"markup\": \"a & b <c> \\\"d\\\"\", "
              "\"plain\": \"yes\", \"sub\": {\"k\": \"v\"}}");
}

TEST_F(Registry, ReadsWhatPythonWritesAndKeepsItsOtherValues)
{
    MakeDirs(UserFolder());
    // The dictionary mixes strings with an integer and a boolean, so that the file holds types the
    // registry's string calls cannot return.
    ASSERT_EQ(RunPython("import plistlib, sys\n"
                        "d = {'Name': ' spaced & <marked> ', 'count': 7, 'flag': True,\n"
                        "     'sub': {'a': '1', 'b': 'caf\\u00e9'}}\n"
                        "with open(sys.argv[1], 'wb') as f: plistlib.dump(d, f)\n",
                        {UserFile()}),
              "");
    EXPECT_EQ(Get("Name"), VKString(" spaced & <marked> "));
    char out[16];
    // An integer is not turned into text: the read fails although the name is there.
    EXPECT_FALSE(RegistryHelper::GetRegistryKey(m_key.c_str(), "count", out, sizeof out));
    ValueMap const sub = RegistryHelper::GetRegistrySubkeyValues(m_key.c_str(), "sub");
    EXPECT_EQ(sub, (ValueMap{{"a", "1"}, {"b", "caf\xc3\xa9"}}));

    // A rewrite keeps the values the registry does not model.
    EXPECT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "Name", "new", kUserDomain));
    EXPECT_EQ(PlistAsJson(UserFile()),
              "{\"Name\": \"new\", \"count\": 7, \"flag\": true, \"sub\": {\"a\": \"1\", \"b\": \"caf\\u00e9\"}}");
}

// Each name is placed in the three files so that its result tells which file answered: user first,
// then the machine's folder, then its Network folder.
TEST_F(Registry, LookupOrderAndTheFirstHolderWins)
{
    // The user file holds three entries that cannot be returned as asked: an integer, a string of
    // 600 bytes and a string where a dictionary is wanted. The machine file below has a usable one
    // for each, which shows whether the lookup goes on.
    Put(UserFolder(), Entry("both", "user") + "<key>number</key><integer>5</integer>\n" + Entry("long", std::string(600, 'u')) +
                          "<key>sub</key><string>not a dictionary</string>\n");
    Put(LocalFolder(), Entry("both", "local") + Entry("local", "L") + Entry("number", "local number") +
                           Entry("long", "short") + "<key>sub</key><dict>" + Entry("s", "local sub") + "</dict>\n");
    Put(NetworkFolder(), Entry("local", "network") + Entry("net", "N") +
                             "<key>sub</key><dict>" + Entry("s", "network sub") + "</dict>\n");

    EXPECT_EQ(Get("both"), VKString("user"));
    // Both machine files have "local". "L" shows that the Network folder comes after its parent.
    EXPECT_EQ(Get("local"), VKString("L"));
    EXPECT_EQ(Get("net"), VKString("N"));
    EXPECT_TRUE(Get("none").IsEmpty());
    // The user file holds these names; the later locations are not asked.
    EXPECT_TRUE(Get("number").IsEmpty());
    // The 600 bytes are more than this form returns, and the result is empty rather than "short"
    // from the machine file: the first file to hold a name settles the lookup, even when its value
    // is of no use.
    EXPECT_TRUE(Get("long").IsEmpty());
    // A subkey that is not a dictionary counts as absent.
    EXPECT_EQ(RegistryHelper::GetRegistrySubkeyValues(m_key.c_str(), "sub"), (ValueMap{{"s", "local sub"}}));

    // The reader takes any order (the services object's starts with the user).
    RegistryLocation const order[] = {RegistryLocation::LocalNetwork, RegistryLocation::User};
    char out[64];
    // With the network folder put first, the same name now gives "network" where the default order
    // gave "L".
    EXPECT_TRUE(RegistryHelper::GetRegistryKeyFrom(order, 2, m_key.c_str(), "local", out, sizeof out));
    EXPECT_STREQ(out, "network");
    EXPECT_TRUE(RegistryHelper::GetRegistryKeyFrom(order, 2, m_key.c_str(), "both", out, sizeof out));
    EXPECT_STREQ(out, "user");
    // The count, not the array, bounds the search: with 1 only the network folder is asked, and
    // "both" is not in it.
    EXPECT_FALSE(RegistryHelper::GetRegistryKeyFrom(order, 1, m_key.c_str(), "both", out, sizeof out));
    ValueMap map;
    EXPECT_TRUE(RegistryHelper::GetRegistrySubkeyFrom(order, 2, m_key.c_str(), "sub", map));
    EXPECT_EQ(map, (ValueMap{{"s", "network sub"}}));
}

// The limits differ by call: 510 bytes for the forms that return a string, the caller's buffer
// less its NUL for the char* form, and 511 bytes for the name and the value of a subkey entry.
// Past its limit each form reports failure or nothing, never a shortened value.
TEST_F(Registry, ValueLimits)
{
    std::string const v510(510, 'a'), v511(511, 'b'), v512(512, 'c');
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "v510", v510.c_str(), kUserDomain));
    // Writing has no such limit: 511 bytes are stored without complaint, and only the reading form
    // below turns them down.
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "v511", v511.c_str(), kUserDomain));
    EXPECT_EQ(Get("v510"), VKString(v510.c_str()));
    EXPECT_TRUE(Get("v511").IsEmpty());  // not cut: empty
    EXPECT_EQ(RegistryHelper::GetRegistryKeyAtPath(m_key.c_str(), "v510", UserFolder().c_str()),
              VKString(v510.c_str()));
    EXPECT_TRUE(RegistryHelper::GetRegistryKeyAtPath(m_key.c_str(), "v511", UserFolder().c_str()).IsEmpty());

    // The char* form: the value and its NUL must fit.
    char out[8];
    std::memset(out, '#', sizeof out);
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "seven", "1234567", kUserDomain));
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "eight", "12345678", kUserDomain));
    // Seven characters and the NUL fill the 8 bytes exactly; "12345678" would need nine.
    EXPECT_TRUE(RegistryHelper::GetRegistryKey(m_key.c_str(), "seven", out, 8));
    EXPECT_STREQ(out, "1234567");
    EXPECT_FALSE(RegistryHelper::GetRegistryKey(m_key.c_str(), "eight", out, 8));
    EXPECT_FALSE(RegistryHelper::GetRegistryKey(m_key.c_str(), "seven", out, 0));
    EXPECT_FALSE(RegistryHelper::GetRegistryKey(m_key.c_str(), "seven", nullptr, 8));

    // Subkey entries go through 512-byte buffers: up to 511 bytes.
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey(m_key.c_str(), "ok", v511.c_str(), v511.c_str(), kUserDomain));
    ValueMap map;
    EXPECT_TRUE(RegistryHelper::GetRegistrySubkey(m_key.c_str(), "ok", map));
    EXPECT_EQ(map, (ValueMap{{v511.c_str(), v511.c_str()}}));
    // The two entries that are too long go into subkeys of their own, so that each read fails for
    // one reason only.
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey(m_key.c_str(), "long value", "n", v512.c_str(), kUserDomain));
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey(m_key.c_str(), "long name", v512.c_str(), "v", kUserDomain));
    map.clear();
    EXPECT_FALSE(RegistryHelper::GetRegistrySubkey(m_key.c_str(), "long value", map));
    EXPECT_FALSE(RegistryHelper::GetRegistrySubkey(m_key.c_str(), "long name", map));
    // The failed reads must leave nothing behind in the caller's map, not even a cut entry.
    EXPECT_TRUE(map.empty());
}

// A subkey write changes one entry of one dictionary. Everything beside it, in the same subkey, in
// other subkeys and at the top level, has to come through the rewrite of the file.
TEST_F(Registry, SubkeysKeepEveryOtherEntry)
{
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "plain", "p", kUserDomain));
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey(m_key.c_str(), "sub", "first", "1", kUserDomain));
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey(VKString(m_key.c_str()), "sub", "second", "2", kUserDomain));
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey(m_key.c_str(), "other", "x", "y", kUserDomain));
    // The name is in "sub" already, so this replaces the value; the check below finds two entries,
    // not three.
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey(m_key.c_str(), "sub", "first", "one", kUserDomain));
    EXPECT_EQ(Get("plain"), VKString("p"));
    ValueMap const sub = RegistryHelper::GetRegistrySubkeyValues(m_key.c_str(), "sub");
    EXPECT_EQ(sub, (ValueMap{{"first", "one"}, {"second", "2"}}));
    // Longer names first.
    EXPECT_EQ(sub.begin()->first, VKString("second"));
    EXPECT_EQ(RegistryHelper::GetRegistrySubkeyValues(m_key.c_str(), "other"), (ValueMap{{"x", "y"}}));

    // A plain value under the subkey's name is replaced by a dictionary.
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey(m_key.c_str(), "plain", "k", "v", kUserDomain));
    EXPECT_EQ(RegistryHelper::GetRegistrySubkeyValues(m_key.c_str(), "plain"), (ValueMap{{"k", "v"}}));
    // The name now holds a dictionary, which the plain read reports as empty.
    EXPECT_TRUE(Get("plain").IsEmpty());

    // Entries already in out stay unless replaced.
    ValueMap map{{"keep", "me"}, {"x", "old"}};
    EXPECT_TRUE(RegistryHelper::GetRegistrySubkey(m_key.c_str(), "other", map));
    EXPECT_EQ(map, (ValueMap{{"keep", "me"}, {"x", "y"}}));
    // A missing subkey is told apart by the result of this form; the form that returns a map can
    // only give an empty one.
    EXPECT_FALSE(RegistryHelper::GetRegistrySubkey(m_key.c_str(), "missing", map));
    EXPECT_TRUE(RegistryHelper::GetRegistrySubkeyValues(m_key.c_str(), "missing").empty());
}

// A write loads the file of its own domain, changes it and stores it there. Had it started from
// the merged lookup, the machine's entries would be copied into the user's file and would hide
// later changes to the machine's.
TEST_F(Registry, WritesStartFromThatDomainsFile)
{
    Put(LocalFolder(), Entry("machine", "m"));
    // The mode is set outright because the written file's mode is derived from it, and the 0644
    // expected below needs a folder that everyone may read.
    chmod(LocalFolder().c_str(), 0755);
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "user", "u", kUserDomain));
    cf::PlistDict dict;
    ASSERT_TRUE(RegistryHelper::GetDictionaryAtDomain(kUserDomain, File(), dict));
    EXPECT_EQ(dict.Size(), 1u);
    EXPECT_EQ(dict.Find("machine"), nullptr);
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "machine2", "m2", kLocalDomain));
    ASSERT_TRUE(RegistryHelper::GetDictionaryAtDomain(kLocalDomain, File(), dict));
    // "machine" and "machine2". The dictionary still held "user" from the read before, so a read
    // that added to it instead of replacing it would give three.
    EXPECT_EQ(dict.Size(), 2u);
    EXPECT_EQ(StatOf(LocalFolder() + "/" + File()).st_mode & 07777, 0644u);  // from the 0755 folder

    cf::PlistValue value;
    EXPECT_TRUE(RegistryHelper::GetRegistryKeyAtDomain(kLocalDomain, File(), "machine", value));
    EXPECT_EQ(value.String(), "m");
    EXPECT_FALSE(RegistryHelper::GetRegistryKeyAtDomain(kUserDomain, File(), "machine", value));
    // This domain number finds nothing, although the name and file are ones that the local domain
    // has just answered for.
    EXPECT_FALSE(RegistryHelper::GetRegistryKeyAtDomain(-32764, File(), "machine", value));
}

TEST_F(Registry, AtPathFormsUseOnlyThatFolder)
{
    std::string const folder = m_dir / "folder";
    // Unlike a write to the user domain, which creates its folder, the path form needs a folder
    // that exists.
    EXPECT_FALSE(RegistryHelper::SetRegistryKeyAtPath(m_key.c_str(), "a", "1", folder.c_str()));
    EXPECT_FALSE(StatOf(folder).st_mode);  // not created
    MakeDirs(folder);
    EXPECT_TRUE(RegistryHelper::SetRegistryKeyAtPath(m_key.c_str(), "a", "1", folder.c_str()));
    // The slashes at the end of the folder must not matter: all three writes have to reach the
    // same file, which the reads below show by finding every entry there.
    EXPECT_TRUE(RegistryHelper::SetRegistryKeyAtPath(m_key.c_str(), "b", "2", (folder + "/").c_str()));
    EXPECT_TRUE(RegistryHelper::SetRegistrySubkeyAtPath(m_key.c_str(), "s", "n", "v", (folder + "//").c_str()));
    EXPECT_EQ(RegistryHelper::GetRegistryKeyAtPath(m_key.c_str(), "a", folder.c_str()), VKString("1"));
    EXPECT_EQ(RegistryHelper::GetRegistryKeyAtPath(m_key.c_str(), "b", (folder + "/").c_str()), VKString("2"));
    cf::PlistDict sub;
    EXPECT_TRUE(RegistryHelper::GetRegistrySubkeyAtPath(folder, File(), "s", sub));
    EXPECT_EQ(sub.Find("n")->String(), "v");
    EXPECT_FALSE(RegistryHelper::GetRegistrySubkeyAtPath(folder, File(), "a", sub));  // a string
    // Nothing of it in the lookup locations.
    EXPECT_TRUE(Get("a").IsEmpty());
    EXPECT_FALSE(RegistryHelper::SetRegistryKeyAtPath(m_key.c_str(), "a", "1", ""));
    EXPECT_FALSE(RegistryHelper::SetRegistryKeyAtPath(m_key.c_str(), "a", "1", nullptr));
}

// Text that a property list cannot carry is refused before the file is touched. XML 1.0 has no way
// to write most control characters, so a file containing one would not read back, and every other
// entry in it would be lost with it.
TEST_F(Registry, BadTextsFailAndLoseNothing)
{
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "keep", "kept", kUserDomain));
    std::string const before = ReadFile(UserFile());
    struct Case {
        char const* what;
        char const* name;
        char const* value;
    } const cases[] = {
        {"control character in the value", "n", "bell\x07"},
        {"escape in the value", "n", "\x1b[31mred"},
        {"control character in the name", "n\x01", "v"},
        {"invalid UTF-8 value", "n", "caf\xe9"},
        {"invalid UTF-8 name", "\xff", "v"},
        {"null value", "n", nullptr},
        {"null name", nullptr, "v"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(RegistryHelper::SetRegistryKey(m_key.c_str(), c.name, c.value, kUserDomain));
        // The subkey form gets the same names and values, since it stores them one level deeper in
        // the same file.
        EXPECT_FALSE(RegistryHelper::SetRegistrySubkey(m_key.c_str(), "s", c.name, c.value, kUserDomain));
        EXPECT_EQ(ReadFile(UserFile()), before);
    }
    EXPECT_FALSE(RegistryHelper::SetRegistryKey(nullptr, "n", "v", kUserDomain));
    EXPECT_FALSE(RegistryHelper::SetRegistrySubkey(m_key.c_str(), nullptr, "n", "v", kUserDomain));
    // The subkey's own name becomes a key in the file as well and must meet the same rules as an
    // entry's name.
    EXPECT_FALSE(RegistryHelper::SetRegistrySubkey(m_key.c_str(), "\xff", "n", "v", kUserDomain));
    EXPECT_FALSE(RegistryHelper::SetRegistrySubkey(m_key.c_str(), "s\x02", "n", "v", kUserDomain));
    // A read with an invalid name finds nothing.
    char out[16];
    EXPECT_FALSE(RegistryHelper::GetRegistryKey(m_key.c_str(), "\xff", out, sizeof out));
    ValueMap map;
    EXPECT_FALSE(RegistryHelper::GetRegistrySubkey(m_key.c_str(), "\xff", map));
    EXPECT_FALSE(RegistryHelper::GetRegistryKey(m_key.c_str(), nullptr, out, sizeof out));
    EXPECT_EQ(Get("keep"), VKString("kept"));
    // Neither a temporary file nor a copy moved aside: a bad text is the caller's failure and says
    // nothing against the file.
    EXPECT_EQ(FolderEntries(UserFolder()), std::vector<std::string>{File()});
}

// What the XML reader says of a text that is no XML.
std::string ParseError(std::string const& text)
{
    cf::PlistDict dict;
    std::string why;
    // A non-fatal check, as the fatal ones of GoogleTest cannot be used in a function that returns
    // a value. Taking the message from the parser keeps its wording out of the tests that expect
    // it.
    EXPECT_FALSE(cf::ParsePlist(text.data(), text.size(), dict, &why));
    return why;
}

// Each attribute gets a name of its own, because XML forbids repeating one in an element: only
// their number can then be the reason for a refusal. The space in front of each lets the text
// follow straight after "<plist".
std::string WithAttributes(int count)
{
    std::string attributes;
    for (int i = 0; i < count; ++i)
        attributes += " a" + std::to_string(i) + "=\"x\"";
    return attributes;
}

// A file that cannot be read reads as absent, but no write loses it: it is
// moved aside, each under a number of its own, before the new file is
// written, and the writer says so.
TEST_F(Registry, UnreadableFilesAreMovedAsideBeforeAWrite)
{
    MakeDirs(UserFolder());
    struct Case {
        char const* what;
        std::string content;
        std::string why;
    };
    // Cut at 40 bytes, the text is the 38-byte XML declaration, a newline and a lone '<'. In the
    // last entry the outer <dict> and 62 more make 63 levels, and the key and string of "z" are
    // the 64th: allowed as it stands, but 65 once <plist> is around it. A file that could be read
    // but not written back counts as unreadable too.
    std::vector<Case> cases = {
        {"not XML", "garbage", ParseError("garbage")},
        {"array root", "<plist version=\"1.0\"><array/></plist>",
         "it is not a property list with a dictionary at its root"},
        {"cut short", Plist(Entry("a", "1")).substr(0, 40), ParseError(Plist(Entry("a", "1")).substr(0, 40))},
        {"too large", Plist(Entry("a", std::string(RegistryHelper::kMaxFileSize, 'x'))), "it is larger than 1 MiB"},
        // Deep enough to overflow the parser's stack, were it parsed.
        {"nested 200,000 deep", Plist(Entry("a", "1") + "<key>b</key>" + Repeat("<a>", 200000)),
         "elements nest deeper than 64 levels"},
        {"declared ISO-8859-15", Plist(Entry("a", "5 \xa4"), "ISO-8859-15"),
         "the document declares the encoding \"ISO-8859-15\", which cannot be read"},
        {"declared windows-1250", Plist(Entry("a", "\x9a"), "windows-1250"),
         "the document declares the encoding \"windows-1250\", which cannot be read"},
        {"Latin-1 byte in UTF-8", Plist(Entry("a", "caf\xe9")), "the document is not UTF-8"},
        {"65 attributes on <plist>", "<plist" + WithAttributes(65) + "><dict>" + Entry("a", "1") + "</dict></plist>",
         "an element has more than 64 attributes"},
        // Rewritten inside <plist>, it would nest 65 deep.
        {"64 levels without <plist>",
         "<dict>" + Entry("a", "1") + Repeat("<key>k</key><dict>", 62) + Entry("z", "z") + Repeat("</dict>", 63),
         "elements nest deeper than 64 levels once written inside <plist>"},
    };
    // Root reads a file whatever its mode, so this case can only be made for another user. That is
    // why the cases are in a vector.
    if (geteuid() != 0)
        cases.push_back({"no permission to read", Plist(Entry("a", "1")), "Permission denied"});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Case const& c = cases[i];
        SCOPED_TRACE(c.what);
        WriteFile(UserFile(), c.content);
        if (std::strcmp(c.what, "no permission to read") == 0)
            chmod(UserFile().c_str(), 0);
        EXPECT_TRUE(Get("a").IsEmpty());
        // Earlier rounds leave their copies in the folder, so the number goes up by one each time:
        // the first case gives ".unreadable-1", the second ".unreadable-2".
        std::string const aside = UserFile() + ".unreadable-" + std::to_string(i + 1);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "b", "2", kUserDomain));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[Varnook] " + UserFile() + " cannot be read (" + c.why + "): moved it aside to " + aside + "\n");
        cf::PlistDict dict;
        ASSERT_TRUE(RegistryHelper::GetDictionaryAtDomain(kUserDomain, File(), dict));
        // Only the new entry "b" is there: nothing is salvaged from the old text, even where it
        // has an "a" that a person could read.
        EXPECT_EQ(dict.Size(), 1u);
        EXPECT_EQ(Get("b"), VKString("2"));
        // The copy keeps the mode it had, which is 0 in the permission case, and could not be read
        // for the comparison without this.
        chmod(aside.c_str(), 0600);
        EXPECT_EQ(ReadFile(aside), c.content) << "kept whole";
    }
    // Every copy stays: none was written over.
    EXPECT_EQ(FolderEntries(UserFolder()).size(), cases.size() + 1);

    // A file of exactly the cap still reads.
    std::string const head = "<plist version=\"1.0\">\n<dict>\n" + Entry("a", "1");
    std::string const tail = "</dict>\n</plist>\n";
    // Spaces between two elements carry no meaning in the list, so they can bring the file to the
    // exact size: the cap less the lengths of head and tail. The limit is inclusive.
    WriteFile(UserFile(), head + std::string(RegistryHelper::kMaxFileSize - head.size() - tail.size(), ' ') + tail);
    ASSERT_EQ(StatOf(UserFile()).st_size, static_cast<off_t>(RegistryHelper::kMaxFileSize));
    EXPECT_EQ(Get("a"), VKString("1"));
}

// Other tools write property lists in UTF-16: they read, and a write keeps
// every entry (in UTF-8).
TEST_F(Registry, UTF16FilesReadAndKeepEveryEntryOnAWrite)
{
    MakeDirs(UserFolder());
    for (char const* encoding : {"utf-16-le", "utf-16-be"}) {
        SCOPED_TRACE(encoding);
        // Python's utf-16-le and utf-16-be codecs write no byte-order mark, so the script puts
        // U+FEFF in front itself. U+1F3AC lies outside the basic plane and takes a surrogate pair
        // in UTF-16, which the reader has to join into the four UTF-8 bytes expected below.
        ASSERT_EQ(RunPython("import plistlib, sys\n"
                            "d = {'Name': 'caf\\u00e9 \\U0001F3AC', 'count': 7, 'sub': {'a': '1'}}\n"
                            "text = plistlib.dumps(d).decode().replace('UTF-8', 'UTF-16').replace('\\n', '\\r\\n')\n"
                            "with open(sys.argv[1], 'wb') as f: f.write(('\\ufeff' + text).encode(sys.argv[2]))\n",
                            {UserFile(), encoding}),
                  "");
        EXPECT_EQ(Get("Name"), VKString("caf\xc3\xa9 \xf0\x9f\x8e\xac"));
        EXPECT_EQ(RegistryHelper::GetRegistrySubkeyValues(m_key.c_str(), "sub"), (ValueMap{{"a", "1"}}));
        testing::internal::CaptureStderr();
        ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "added", "yes", kUserDomain));
        // Silence matters: a message would mean that the file was taken for unreadable and moved
        // aside, and its entries lost to the new one.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(PlistAsJson(UserFile()),
                  R"({"Name": "caf\u00e9 \ud83c\udfac", "added": "yes", "count": 7, "sub": {"a": "1"}})");
        // The first five bytes are plain ASCII, so the rewritten file has neither a byte-order
        // mark nor two-byte characters.
        EXPECT_EQ(ReadFile(UserFile()).compare(0, 5, "<?xml"), 0);
        EXPECT_EQ(FolderEntries(UserFolder()), std::vector<std::string>{File()});
    }
}

// Where a file that cannot be read cannot be moved aside either, the write is
// refused and the file stays as it was.
TEST_F(Registry, AnUnreadableFileThatCannotBeMovedRefusesTheWrite)
{
    if (std::string const why = testsupport::WhyNoOtherUsers(); !why.empty())
        GTEST_SKIP() << why;
    // The user's Preferences folder is not writable, even for its owner.
    ASSERT_EQ(chmod(m_dir.path().c_str(), 0755), 0);
    std::string const home = m_dir / "victim";
    std::string const folder = home + "/Library/Preferences";
    MakeDirs(folder);
    std::string const file = folder + "/" + File();
    WriteFile(file, "garbage");
    // Every level belongs to that user, so that the folder's mode set below, and not its
    // ownership, is what stops the move.
    for (std::string const& path : {home, home + "/Library", folder, file})
        ASSERT_EQ(chown(path.c_str(), testsupport::kVictim.uid, testsupport::kVictim.gid), 0);
    // Read and enter, but not write: the file can still be opened and found to be garbage, while
    // renaming it needs write permission on the folder.
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    std::string const key = m_key;
    auto writeAsUser = [&home, &key](std::string& err) {
        return testsupport::RunAs(
            testsupport::kVictim,
            [&home, &key](std::string& text) {
                // The fixture's HOME points to its own folder, so the child needs the one that
                // belongs to its user.
                setenv("HOME", home.c_str(), 1);
                // The capture has to be in the child, where the message is written; RunAs hands
                // the text back through err.
                testing::internal::CaptureStderr();
                bool const written = RegistryHelper::SetRegistryKey(key.c_str(), "b", "2", kUserDomain);
                text = testing::internal::GetCapturedStderr();
                return written ? 1 : 0;
            },
            &err);
    };
    std::string err;
    EXPECT_EQ(writeAsUser(err), 0) << "refused";
    EXPECT_EQ(err, "[Varnook] " + file + " cannot be read (" + ParseError("garbage") +
                       ") nor moved aside (Permission denied): left as it is, not written\n");
    EXPECT_EQ(ReadFile(file), "garbage");
    // No temporary file and no copy: the refusal comes with the folder exactly as it was.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{File()});

    // A file of root's that the user may not read is moved aside where the
    // folder lets the user.
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    WriteFile(file, Plist(Entry("a", "1")));
    // A rename asks for permission on the folder and not on the file. The user may therefore move
    // root's file aside without being able to read it, and the copy keeps its content.
    ASSERT_EQ(chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(writeAsUser(err), 1);
    EXPECT_EQ(err, "[Varnook] " + file + " cannot be read (Permission denied): moved it aside to " + file +
                       ".unreadable-1\n");
    EXPECT_EQ(ReadFile(file + ".unreadable-1"), Plist(Entry("a", "1")));
    // The file in use is a new one made for the user, not root's file written over.
    EXPECT_EQ(StatOf(file).st_uid, testsupport::kVictim.uid);
}

// A link at the file's place must not let a read or a write reach what it points to. It is handled
// like any unreadable file: moved aside, with a regular file written in its place.
TEST_F(Registry, PlantedLinkIsReplacedNotFollowed)
{
    MakeDirs(UserFolder());
    std::string const victim = m_dir / "victim.txt";
    WriteFile(victim, Plist(Entry("stolen", "secret")));
    chmod(victim.c_str(), 0600);
    // The target is a valid property list, so a read that followed the link would find "stolen"
    // instead of failing for some other reason.
    ASSERT_EQ(symlink(victim.c_str(), UserFile().c_str()), 0);

    // Reads do not go through the link either.
    EXPECT_TRUE(Get("stolen").IsEmpty());
    EXPECT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "a", "1", kUserDomain));
    EXPECT_EQ(ReadFile(victim), Plist(Entry("stolen", "secret")));
    EXPECT_EQ(StatOf(victim).st_mode & 07777, 0600u);
    EXPECT_TRUE(S_ISREG(StatOf(UserFile()).st_mode));
    // StatOf uses lstat, so this sees the link itself and not its target.
    EXPECT_TRUE(S_ISLNK(StatOf(UserFile() + ".unreadable-1").st_mode)) << "the link kept beside it";
    EXPECT_EQ(Get("a"), VKString("1"));
    EXPECT_TRUE(Get("stolen").IsEmpty());

    // The same with the path form: FixPermissions leaves a link alone.
    ASSERT_EQ(unlink(UserFile().c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), UserFile().c_str()), 0);
    // In a folder of mode 0777 a file is given 0644. Had FixPermissions followed the link, the
    // target's 0600 would have changed, which makes the check below tell.
    chmod(UserFolder().c_str(), 0777);
    FixPermissions(UserFile().c_str());
    EXPECT_EQ(StatOf(victim).st_mode & 07777, 0600u);
}

TEST_F(Registry, FifoCountsAsAbsentAndIsReplaced)
{
    MakeDirs(UserFolder());
    ASSERT_EQ(mkfifo(UserFile().c_str(), 0644), 0);
    // No writer ever opens the FIFO: a blocking open would hang here until
    // the test's time-out.
    EXPECT_TRUE(Get("a").IsEmpty());
    cf::PlistDict dict;
    // The domain form must not wait on the FIFO either, and reports it as absent.
    EXPECT_FALSE(RegistryHelper::GetDictionaryAtDomain(kUserDomain, File(), dict));
    EXPECT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "a", "1", kUserDomain));
    EXPECT_TRUE(S_ISREG(StatOf(UserFile()).st_mode));
    EXPECT_TRUE(S_ISFIFO(StatOf(UserFile() + ".unreadable-1").st_mode)) << "the FIFO kept beside it";
    EXPECT_EQ(Get("a"), VKString("1"));
}

TEST_F(Registry, FailedWriteLeavesNoTemporaryFile)
{
    // A folder where the file should be: the rename fails.
    MakeDirs(UserFile());
    EXPECT_FALSE(RegistryHelper::SetRegistryKey(m_key.c_str(), "a", "1", kUserDomain));
    // One entry only: no temporary file is left, and the folder in the file's place has not been
    // moved aside as a link or a FIFO would be.
    EXPECT_EQ(FolderEntries(UserFolder()), std::vector<std::string>{File()});
    EXPECT_TRUE(S_ISDIR(StatOf(UserFile()).st_mode));
}

// The file gets the folder's read bits, and write for its owner only. 0750 gives 0640; 0775 gives
// 0644, as the group's write bit is dropped; 06711 gives 0600, as entering a folder is not reading
// it. The set-id and sticky bits are never passed on.
TEST_F(Registry, FileModeFollowsTheFolderWithoutSharedWriting)
{
    struct Case {
        mode_t folder;
        mode_t file;
    } const cases[] = {
        {0700, 0600}, {0755, 0644}, {0750, 0640}, {0775, 0644},
        {0777, 0644}, {01777, 0644}, {02775, 0644}, {06711, 0600},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.folder);
        TempDir dir;
        // A chmod is not subject to the umask, so the folder has exactly the mode in the table.
        ASSERT_EQ(chmod(dir.path().c_str(), c.folder), 0);
        ASSERT_TRUE(RegistryHelper::SetRegistryKeyAtPath(m_key.c_str(), "a", "1", dir.path().c_str()));
        EXPECT_EQ(StatOf(dir / File()).st_mode & 07777, c.file);
        // The rule is also checked by itself, so a failure shows whether the rule or the write
        // that applies it is at fault.
        EXPECT_EQ(FileModeForFolder(c.folder), c.file);
        chmod(dir.path().c_str(), 0700);
    }
}

// A file that root writes into someone's folder must belong to the folder's owner. With modes such
// as 0600, the owner could otherwise not read the settings.
TEST_F(Registry, WrittenFileTakesTheFolderOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give files away";
    // The entry is in storage that a later getpwnam or getpwuid call may overwrite, so no such
    // call belongs between here and the last use of nobody.
    struct passwd const* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    std::string const folder = m_dir / "owned";
    MakeDirs(folder);
    ASSERT_EQ(chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_TRUE(RegistryHelper::SetRegistryKeyAtPath(m_key.c_str(), "a", "1", folder.c_str()));
    struct stat const st = StatOf(folder + "/" + File());
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_gid, nobody->pw_gid);

    // The path form does the same for a file made by someone else.
    std::string const other = folder + "/other.plist";
    WriteFile(other, "x");
    // The most open mode, with set-user-id: the check below wants 0644, so that bit, the execute
    // bits and writing by others all have to go.
    chmod(other.c_str(), 04777);
    FixPermissions(other.c_str());
    struct stat const ost = StatOf(other);
    EXPECT_EQ(ost.st_uid, nobody->pw_uid);
    EXPECT_EQ(ost.st_mode & 07777, 0644u);
}

TEST(RegistryHex, EncodeAndDecode)
{
    // The lengths are given because the first byte is a NUL, which would end a C string before
    // anything was encoded. The digits come out in upper case, two for each byte.
    EXPECT_EQ(RegistryHelper::EncodeToHex(VKString("\x00\xab\x7f", 3)), VKString("00AB7F"));
    EXPECT_EQ(RegistryHelper::DecodeFromHex(VKString("00AB7F")), VKString("\x00\xab\x7f", 3));
    EXPECT_TRUE(RegistryHelper::EncodeToHex(VKString()).IsEmpty());
    EXPECT_EQ(RegistryHelper::EncodeToHex(VKString("Az")), VKString("417A"));
    // Text of odd length decodes to nothing at all: "ABC" does not yield the byte of its first two
    // digits.
    struct Case {
        char const* hex;
        VKString bytes;
    } const cases[] = {
        {"", VKString()},
        {"0", VKString()},
        {"ABC", VKString()},
        {"FF10", VKString("\xff\x10", 2)},
        // Lower-case digits count c - 55 ('a' is 42): right by chance as a
        // high digit or after a high digit with bit 1 set, wrong otherwise.
        {"a0", VKString("\xa0", 1)},
        {"ab", VKString("\xab", 1)},
        {"0a", VKString("\x2a", 1)},
        {"1f", VKString("\x3f", 1)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(RegistryHelper::DecodeFromHex(VKString(c.hex)), c.bytes);
    }
}

}  // namespace
