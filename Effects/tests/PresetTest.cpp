// Preset files and the preset saver, on real files in the test's temporary
// folder, with the panels and alerts of the headless window backend.
#include "Effects/PresetSaver.h"
#include "Effects/PresetSerializer.h"

#include "Common/tests/LocaleSwitch.h"
#include "Effects/tests/TestEffectLibrary.h"
#include "Platform/ui/Alert.h"
#include "Platform/ui/Panels.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Checks that effect presets survive the trip to XML and back, and that bad input is refused
// without harm. The serializer is tested first on files written by hand or by itself, then the
// saver, which wraps it with a file panel, alerts and a check of the preset against an effect
// library, and last the entries of an effect chain. Helpers build a record from an effect's
// defaults and compare records either by meaning or byte by byte. Records are prefilled with odd
// bytes before many loads, so a partial write or a missing terminator shows. In saver tests the
// panel's answer must be queued before the call, and the alert is collected after it.
const char kLibraryName[] = "Varnook Reel Basics";

// The defaults of an effect as a preset, as the host fills one.
CEffectPreset DefaultsOf(IEffectLibrary& library, unsigned index, const char* name = "My preset")
{
    CEffectPreset preset;
    // Entries from nCount on keep 0xCD, so code that reads past the count meets junk instead of
    // harmless zeros.
    std::memset(&preset, 0xCD, sizeof(preset));  // whatever the host's memory held
    preset.SetName(name);
    preset.SetLibraryName(library.GetName());
    // The index must name a slot that holds an effect. The call hands over a reference, which the
    // Release below gives back.
    IVideoEffect* effect = library.CreateEffect(index);
    preset.SetEffectName(effect->GetName());
    int n = 0;
    EffectParamSetup setup{};
    while (effect->EnumParam(static_cast<unsigned>(n), &setup)) preset.Params[n++] = setup.Param;
    // The loop stops at the first index EnumParam refuses, so n is the number of parameters the
    // effect has.
    preset.nCount = n;
    effect->Release();
    return preset;
}

// Compares what a preset means, not its memory: names as strings and entries below nCount. Bytes
// after a name's end and unused entries may differ.
bool SameValues(CEffectPreset const& a, CEffectPreset const& b)
{
    if (std::strcmp(a.szName, b.szName) || std::strcmp(a.szLibraryName, b.szLibraryName) ||
        std::strcmp(a.szEffectName, b.szEffectName) || a.nCount != b.nCount)
        return false;
    for (int i = 0; i < a.nCount; ++i) {
        if (a.Params[i].Type != b.Params[i].Type) return false;
        // Compares just the bytes the type uses: the bool itself, both coordinates of a point
        // through the 64-bit member, and four bytes for the rest. Floats must therefore match bit
        // for bit, with no tolerance.
        const bool sameBytes =
            a.Params[i].Type == ParamTypeBool ? a.Params[i].bValue == b.Params[i].bValue
            : a.Params[i].Type == ParamTypePoint ? a.Params[i].llValue == b.Params[i].llValue
                                                 : a.Params[i].nChoice == b.Params[i].nChoice;
        if (!sameBytes) return false;
    }
    return true;
}

// Stricter than SameValues, since unused entries and the bytes after each name count too. It suits
// failed loads, where not a byte may change.
bool Untouched(CEffectPreset const& a, CEffectPreset const& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// The order is whatever readdir gives, so callers compare folders that hold at most one entry. A
// folder that can't be opened gives an empty list, the same as an empty folder.
std::vector<std::string> FilesIn(std::string const& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        }
        closedir(d);
    }
    return names;
}

std::string PresetXml(std::string const& body, const char* effect = "Edge Trim")
{
    // Body and effect name go in without escaping, which lets the cases plant raw bytes, character
    // references and broken markup.
    return std::string("<?xml version=\"1.0\" ?>\n<Preset Name=\"p\" LibraryName=\"Varnook Reel Basics\" EffectName=\"") +
           effect + "\">\n" + body + "</Preset>\n";
}

// Elements nested depth deep; without their end tags when not closed.
std::string Nested(int depth, bool closed = true)
{
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; closed && i < depth; ++i) text += "</a>";
    return text;
}

// ---------------------------------------------------------------------------
// The file format

TEST(PresetSerializerTest, ColorMenderDefaultsWriteTheFileFormat)
{
    testlib::TestLibrary library(kLibraryName, testlib::ReelBasicsLike());
    TempDir dir;
    CEffectPreset preset = DefaultsOf(library, 0, "Warm");
    ASSERT_TRUE(CPresetSerializer().Save((dir / "p.fxprbsa").c_str(), &preset));

    const std::string text = ReadFile(dir / "p.fxprbsa");
    // With position 0, rfind can match only at the very start, so this checks that the declaration
    // opens the file.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"", 0), 0u) << text;
    EXPECT_NE(text.find("<!-- Effect's Preset File -->"), std::string::npos) << text;

    TiXmlDocument doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.Error()) << text;
    TiXmlElement* root = doc.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Value(), "Preset");
    EXPECT_STREQ(root->Attribute("Name"), "Warm");
    EXPECT_STREQ(root->Attribute("LibraryName"), "Varnook Reel Basics");
    EXPECT_STREQ(root->Attribute("EffectName"), "Color Mender");

    struct Expected {
        const char* type;
        const char* value;
    };
    // Colours are written as decimal integers: 16744576 is 0xFF8080. Floats get six decimals, so
    // 0.1 becomes 0.100000.
    const Expected expected[] = {
        {"3", "16744576"}, {"2", "0.100000"}, {"2", "0.500000"}, {"2", "0.500000"}, {"2", "0.500000"}};
    // Counts child elements of any name. An extra one trips the bound inside the loop and a
    // missing one the comparison after it.
    std::size_t i = 0;
    for (TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement(), ++i) {
        ASSERT_LT(i, std::size(expected));
        EXPECT_STREQ(e->Value(), "parameter");
        EXPECT_STREQ(e->Attribute("type"), expected[i].type) << i;
        EXPECT_STREQ(e->Attribute("value"), expected[i].value) << i;
    }
    EXPECT_EQ(i, std::size(expected));
}

TEST(PresetSerializerTest, EveryTypeIsWrittenAsItsAttributes)
{
    CEffectPreset preset{};
    preset.Params[0] = testlib::Point(0.25f, 1.0f);
    preset.Params[1] = testlib::Choice(3);
    preset.Params[2] = testlib::Float(0.02f);
    preset.Params[3] = testlib::Color(0xFFFFFFFFu);  // written as a signed int
    preset.Params[4] = testlib::Bool(true);
    preset.Params[5] = testlib::Float(0.5f);
    // The entry still holds the bytes of 0.5, so the absent value attribute in the last row shows
    // that a group's value is not written.
    preset.Params[5].Type = ParamTypeGroup;
    preset.nCount = 6;
    TempDir dir;
    ASSERT_TRUE(CPresetSerializer().Save((dir / "t").c_str(), &preset));
    TiXmlDocument doc;
    doc.Parse(ReadFile(dir / "t").c_str());
    TiXmlElement* e = doc.RootElement()->FirstChildElement("parameter");
    const char* rows[][4] = {
        // type, x, y, value
        {"0", "0.250000", "1.000000", nullptr}, {"1", nullptr, nullptr, "3"},
        {"2", nullptr, nullptr, "0.020000"},    {"3", nullptr, nullptr, "-1"},
        {"4", nullptr, nullptr, "1"},           {"5", nullptr, nullptr, nullptr},
    };
    for (auto const& row : rows) {
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->Attribute("type"), row[0]);
        // A null expectation means that the attribute must be absent; otherwise it must be present
        // with exactly this text.
        auto same = [](const char* got, const char* want) { return want ? got && !std::strcmp(got, want) : !got; };
        EXPECT_TRUE(same(e->Attribute("x"), row[1])) << row[0];
        EXPECT_TRUE(same(e->Attribute("y"), row[2])) << row[0];
        EXPECT_TRUE(same(e->Attribute("value"), row[3])) << row[0];
        e = e->NextSiblingElement("parameter");
    }
    // Six entries were in the record, so nothing may follow the sixth element.
    EXPECT_EQ(e, nullptr);
}

TEST(PresetSerializerTest, NumbersUseADecimalPointUnderACommaLocale)
{
    localetest::ScopedLocale locale(localetest::kLatin1Comma);
    ASSERT_TRUE(locale.ok()) << "localedef could not build " << localetest::kLatin1Comma;
    char probe[32];
    std::snprintf(probe, sizeof(probe), "%f", 0.5);
    ASSERT_STREQ(probe, "0,500000");  // the process locale really is a comma locale

    testlib::TestLibrary library(kLibraryName, testlib::ReelBasicsLike());
    TempDir dir;
    CEffectPreset preset = DefaultsOf(library, 4);
    ASSERT_TRUE(CPresetSerializer().Save((dir / "p").c_str(), &preset));
    const std::string text = ReadFile(dir / "p");
    EXPECT_NE(text.find("x=\"0.511628\""), std::string::npos) << text;
    // No name in this preset contains a comma, so any comma found would come from a number.
    EXPECT_EQ(text.find(','), std::string::npos) << text;

    CEffectPreset loaded{};
    // Reading happens under the same locale. A locale-dependent strtod would stop at the point and
    // read 0.511628 as 0.
    ASSERT_TRUE(CPresetSerializer().Load((dir / "p").c_str(), &loaded));
    EXPECT_TRUE(SameValues(preset, loaded));
}

TEST(PresetSerializerTest, EveryEffectsDefaultsRoundTrip)
{
    testlib::TestLibrary library(kLibraryName, testlib::ReelBasicsLike());
    TempDir dir;
    // The slots are listed by hand because DefaultsOf needs an effect in each; slot 3, for one, is
    // refused by the saver tests as having none.
    for (unsigned index : {0u, 1u, 4u, 5u, 6u}) {
        CEffectPreset saved = DefaultsOf(library, index);
        const std::string path = dir / ("p" + std::to_string(index));
        ASSERT_TRUE(CPresetSerializer().Save(path.c_str(), &saved)) << index;
        CEffectPreset loaded;
        // The saved record began with 0xCD and this one with 0x5A, so values that agree must have
        // come through the file.
        std::memset(&loaded, 0x5A, sizeof(loaded));
        ASSERT_TRUE(CPresetSerializer().Load(path.c_str(), &loaded)) << index;
        EXPECT_TRUE(SameValues(saved, loaded)) << index;
        EXPECT_TRUE(CPresetSaver::ValidatePreset(&library, index, &loaded)) << index;
    }
}

TEST(PresetSerializerTest, NamesAreCutTo259Characters)
{
    TempDir dir;
    const std::string longName(300, 'n');
    WriteFile(dir / "p", "<Preset Name=\"" + longName + "\" LibraryName=\"L\"><parameter type=\"2\" value=\"0.5\"/></Preset>");
    CEffectPreset preset;
    // The fill is a printable character without any zero byte, so the names compare equal only if
    // the loader writes their terminators.
    std::memset(&preset, 'x', sizeof(preset));
    ASSERT_TRUE(CPresetSerializer().Load((dir / "p").c_str(), &preset));
    EXPECT_EQ(std::string(preset.szName), longName.substr(0, 259));
    EXPECT_STREQ(preset.szLibraryName, "L");
    EXPECT_STREQ(preset.szEffectName, "");  // a missing attribute leaves the field empty

    CEffectPreset named{};
    named.SetName(longName.c_str());
    EXPECT_EQ(std::strlen(named.szName), 259u);
    named.SetEffectName(nullptr);
    EXPECT_STREQ(named.szEffectName, "");

    // A character that would not fit whole is left out whole.
    const std::string accented = std::string(258, 'n') + "\xC3\xA9";
    // The accented letter takes two bytes, and 258 + 2 is one more than the 259 that fit. A plain
    // cut would leave half a character, so the name ends at 258.
    WriteFile(dir / "p", "<Preset Name=\"" + accented + "\"><parameter type=\"2\" value=\"0.5\"/></Preset>");
    ASSERT_TRUE(CPresetSerializer().Load((dir / "p").c_str(), &preset));
    EXPECT_EQ(std::string(preset.szName), std::string(258, 'n'));
    // The same rule for a three-byte character: 257 + 3 is 260 and drops it whole, while 256 + 3
    // in the next case is exactly 259 and keeps it.
    named.SetLibraryName((std::string(257, 'n') + "\xE2\x82\xAC").c_str());
    EXPECT_EQ(std::string(named.szLibraryName), std::string(257, 'n'));
    named.SetLibraryName((std::string(256, 'n') + "\xE2\x82\xAC").c_str());
    EXPECT_EQ(std::string(named.szLibraryName), std::string(256, 'n') + "\xE2\x82\xAC");
}

// Texts that could not be read back as they are written are not written.
TEST(PresetSerializerTest, SaveRefusesNamesThatCouldNotBeReadBack)
{
    struct Case {
        const char* what;
        const char* name;
        const char* library;
    };
    // The bytes 0xE6 and 0xE9 open three-byte UTF-8 characters and 0xC3 a two-byte one, but here
    // no continuation byte follows. The last two names are valid UTF-8 and are refused for their
    // control characters.
    const Case cases[] = {
        {"lone 0xE6 byte in the library name", "p", "Varnook\xE6"},
        {"invalid UTF-8 before a <", "a\xC3<b", "L"},
        {"latin-1 name", "caf\xE9", "L"},
        {"control character", "a\x1b[0m", "L"},
        {"new line", "two\nlines", "L"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        CEffectPreset preset{};
        preset.SetName(c.name);
        preset.SetLibraryName(c.library);
        preset.Params[0] = testlib::Float(0.5f);
        preset.nCount = 1;
        EXPECT_FALSE(CPresetSerializer().Save((dir / "p").c_str(), &preset)) << c.what;
        // A refused save must not leave an empty or half-written file behind.
        EXPECT_TRUE(FilesIn(dir.path()).empty()) << c.what;
    }
}

TEST(PresetSerializerTest, MissingValuesCarryThePreviousElementsValue)
{
    TempDir dir;
    // The loader keeps one current value while it walks the elements, and an attribute overwrites
    // only its own part of it. After 0.25 the fourth element sets x to 0.75 and keeps y, and the
    // next two carry that 0.75 until the choice replaces it.
    WriteFile(dir / "p", PresetXml("<parameter type=\"2\"/>\n"                         // 0 before the first
                                   "<parameter type=\"2\" value=\"0.25\"/>\n"
                                   "<parameter type=\"2\"/>\n"                         // carries 0.25
                                   "<parameter type=\"0\" x=\"0.75\"/>\n"              // y carries too
                                   "<parameter type=\"9\" value=\"0.5\"/>\n"           // no values of its own
                                   "<parameter value=\"3\"/>\n"                        // no type: a point
                                   "<parameter type=\"1\" value=\"2\"/>\n"
                                   "<parameter type=\"4\" value=\"7\"/>\n"));          // any non-zero is true
    CEffectPreset preset{};
    ASSERT_TRUE(CPresetSerializer().Load((dir / "p").c_str(), &preset));
    ASSERT_EQ(preset.nCount, 8);
    EXPECT_EQ(preset.Params[0].Type, ParamTypeFloat);
    EXPECT_EQ(preset.Params[0].fValue, 0.0f);
    EXPECT_EQ(preset.Params[1].fValue, 0.25f);
    EXPECT_EQ(preset.Params[2].fValue, 0.25f);
    EXPECT_EQ(preset.Params[3].Type, ParamTypePoint);
    EXPECT_EQ(preset.Params[3].fPoint[0], 0.75f);
    EXPECT_EQ(preset.Params[3].fPoint[1], 0.0f);  // the bytes 4..7 of the float entries were 0
    // An unknown type number is kept as it is and does not make the load fail.
    EXPECT_EQ(preset.Params[4].Type, static_cast<ParamType>(9));
    // A float value would land in the same bytes as the first coordinate, so 0.75 shows that the
    // 0.5 given with type 9 was not taken.
    EXPECT_EQ(preset.Params[4].fPoint[0], 0.75f);
    EXPECT_EQ(preset.Params[5].Type, ParamTypePoint);
    // A missing type counts as type 0, a point, which reads x and y; the value of 3 on that
    // element is therefore ignored.
    EXPECT_EQ(preset.Params[5].fPoint[0], 0.75f);
    EXPECT_EQ(preset.Params[6].nChoice, 2);
    EXPECT_TRUE(preset.Params[7].bValue);
}

// Every broken file fails to load and leaves the record as it was.
TEST(PresetSerializerTest, MalformedFilesFailCleanly)
{
    // The XML is well formed and the padding alone exceeds the limit, so nothing but the size
    // check can refuse it.
    std::string huge = PresetXml("<parameter type=\"2\" value=\"0.5\"/>" + std::string(CPresetSerializer::kMaxFileSize, ' '));
    const std::string parameter = "<parameter type=\"2\" value=\"0.5\"/>";

    struct Case {
        const char* name;
        std::string content;
    };
    // Several cases depend on exact numbers. The cut at 110 lands 12 characters into the parameter
    // tag. Nested(64) inside Preset makes 65 levels, one too many. A choice or colour of -1 is the
    // bit pattern 0xFFFFFFFF, which is NaN when the next element carries it as a float or a
    // coordinate, so it is refused like a written nan.
    const Case cases[] = {
        {"empty file", ""},
        {"not XML", "garbage \x01\x02 not xml"},
        {"truncated in an element", PresetXml("<parameter type=\"2\" value=\"0.5\"/>").substr(0, 110)},
        {"truncated before the end tag", "<Preset Name=\"p\"><parameter type=\"2\" value=\"0.5\"/>"},
        {"wrong root", "<Presets><parameter type=\"2\" value=\"0.5\"/></Presets>"},
        {"Preset not at the top", "<Root><Preset><parameter type=\"2\" value=\"0.5\"/></Preset></Root>"},
        {"no parameter", PresetXml("")},
        {"only other children", PresetXml("<param type=\"2\" value=\"0.5\"/>")},
        {"type not a number", PresetXml("<parameter type=\"float\" value=\"0.5\"/>")},
        {"type with junk", PresetXml("<parameter type=\"2x\" value=\"0.5\"/>")},
        {"type too large", PresetXml("<parameter type=\"99999999999\" value=\"0.5\"/>")},
        {"float not a number", PresetXml("<parameter type=\"2\" value=\"half\"/>")},
        {"float with a comma", PresetXml("<parameter type=\"2\" value=\"0,5\"/>")},
        {"int not a number", PresetXml("<parameter type=\"1\" value=\"one\"/>")},
        {"int with a fraction", PresetXml("<parameter type=\"3\" value=\"1.5\"/>")},
        {"bool not a number", PresetXml("<parameter type=\"4\" value=\"yes\"/>")},
        {"nan", PresetXml("<parameter type=\"2\" value=\"nan\"/>")},
        {"inf", PresetXml("<parameter type=\"2\" value=\"inf\"/>")},
        {"-inf point", PresetXml("<parameter type=\"0\" x=\"0.5\" y=\"-inf\"/>")},
        {"beyond float", PresetXml("<parameter type=\"2\" value=\"1e300\"/>")},
        {"over the size limit", huge},
        // Deep enough to overflow the parser's stack, were it parsed.
        {"nested 200,000 deep", PresetXml(parameter + Nested(200000, false))},
        {"nested past the bound", PresetXml(parameter + Nested(64))},
        // A value carried from another type's element is that type's bytes.
        {"float carried from a choice of -1", PresetXml("<parameter type=\"1\" value=\"-1\"/><parameter type=\"2\"/>")},
        {"point carried from a colour", PresetXml("<parameter type=\"3\" value=\"-1\"/><parameter type=\"0\"/>")},
        // Names that could not be saved and read back as they are.
        {"lone 0xE6 byte in the library name",
         "<Preset Name=\"p\" LibraryName=\"Varnook\xE6\"><parameter type=\"2\" value=\"0.5\"/></Preset>"},
        {"0xE6 byte by reference in the library name",
         "<Preset Name=\"p\" LibraryName=\"Varnook&#xE6;\"><parameter type=\"2\" value=\"0.5\"/></Preset>"},
        {"invalid UTF-8 and a < in the effect name",
         PresetXml("<parameter type=\"2\" value=\"0.5\"/>", "Edge\xC3&lt;Trim")},
        {"surrogate by reference", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Preset Name=\"&#xD800;\">"
                                   "<parameter type=\"2\" value=\"0.5\"/></Preset>"},
        {"control character in the name", PresetXml("<parameter type=\"2\" value=\"0.5\"/>", "a&#x1;b")},
        {"tab in the name", PresetXml("<parameter type=\"2\" value=\"0.5\"/>", "a&#9;b")},
        {"delete in the name", PresetXml("<parameter type=\"2\" value=\"0.5\"/>", "a\x7F")},
        {"C1 control in the name", PresetXml("<parameter type=\"2\" value=\"0.5\"/>", "a\xC2\x85")},
        // TinyXML reads past its buffer on a text that ends inside a character.
        {"file ending inside a character", PresetXml("<parameter type=\"2\" value=\"0.5\"/>") + "<a b=\"\xF3"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteFile(dir / "p", c.content);
        CEffectPreset preset;
        std::memset(&preset, 0x77, sizeof(preset));
        // The copy is taken after the fill and before the load, and the whole record must still
        // equal it. A loader therefore can't write names or early entries into the caller's record
        // before it knows that the rest is good.
        const CEffectPreset before = preset;
        EXPECT_FALSE(CPresetSerializer().Load((dir / "p").c_str(), &preset)) << c.name;
        EXPECT_TRUE(Untouched(preset, before)) << c.name;
    }

    CEffectPreset preset{};
    EXPECT_FALSE(CPresetSerializer().Load((dir / "missing").c_str(), &preset));
    EXPECT_FALSE(CPresetSerializer().Load(dir.path().c_str(), &preset));  // a folder
    // Opening a FIFO for reading normally blocks until a writer appears, so a loader that simply
    // opened the path would hang the test here.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(CPresetSerializer().Load((dir / "fifo").c_str(), &preset));  // refused, never waits
    EXPECT_FALSE(CPresetSerializer().Load(nullptr, &preset));
    EXPECT_FALSE(CPresetSerializer().Load((dir / "p").c_str(), nullptr));
}

TEST(PresetSerializerTest, AHundredParametersAndBlanksAroundNumbersLoad)
{
    std::string hundred;
    // Leading and trailing blanks and a plus sign are accepted around a number, unlike the
    // trailing junk of 2x among the malformed cases.
    for (int i = 0; i < 100; ++i) hundred += "<parameter type=\" 2\" value=\" +0.5 \"/>";
    TempDir dir;
    WriteFile(dir / "p", PresetXml(hundred));
    CEffectPreset preset{};
    ASSERT_TRUE(CPresetSerializer().Load((dir / "p").c_str(), &preset));
    // One hundred entries fill the record completely, and the last one must arrive like the
    // others.
    EXPECT_EQ(preset.nCount, 100);
    EXPECT_EQ(preset.Params[99].fValue, 0.5f);
}

// The Preset element is the first level.
TEST(PresetSerializerTest, ElementsNestedToTheBoundLoad)
{
    TempDir dir;
    // Preset and 63 nested elements make 64 levels, the deepest that loads. The malformed cases
    // hold the same text with one level more.
    WriteFile(dir / "p", PresetXml("<parameter type=\"2\" value=\"0.25\"/>" + Nested(63)));
    CEffectPreset preset{};
    ASSERT_TRUE(CPresetSerializer().Load((dir / "p").c_str(), &preset));
    EXPECT_EQ(preset.nCount, 1);
    EXPECT_EQ(preset.Params[0].fValue, 0.25f);
}

// A file of another version may hold more parameters than a record: the
// first 100 are used, and what follows them is not read.
TEST(PresetSerializerTest, MoreThanAHundredParametersLoadTheFirstHundred)
{
    std::string first;
    // Each value equals its position, so a skipped, repeated or shifted entry shows up in the
    // check below.
    for (int i = 0; i < 100; ++i) first += "<parameter type=\"1\" value=\"" + std::to_string(i) + "\"/>";
    // Three kinds of surplus: one more of the same, a mix of types, and an element that would fail
    // the load if it were read.
    const std::string rest[] = {
        "<parameter type=\"1\" value=\"100\"/>",
        "<parameter type=\"2\" value=\"0.5\"/><parameter type=\"7\"/><parameter type=\"0\" x=\"1\" y=\"2\"/>",
        "<parameter type=\"float\" value=\"half\"/>",  // unreadable, but past the first 100
    };
    TempDir dir;
    for (std::string const& more : rest) {
        SCOPED_TRACE(more);
        WriteFile(dir / "p", PresetXml(first + more));
        CEffectPreset preset;
        std::memset(&preset, 0x77, sizeof(preset));
        ASSERT_TRUE(CPresetSerializer().Load((dir / "p").c_str(), &preset));
        ASSERT_EQ(preset.nCount, 100);
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(preset.Params[i].Type, ParamTypeChoice) << i;
            EXPECT_EQ(preset.Params[i].nChoice, i) << i;
        }
        // It reads back as it saves.
        ASSERT_TRUE(CPresetSerializer().Save((dir / "again").c_str(), &preset));
        CEffectPreset again;
        // A fill unlike the 0x77 used above keeps leftover bytes from passing for loaded ones.
        std::memset(&again, 0x55, sizeof(again));
        ASSERT_TRUE(CPresetSerializer().Load((dir / "again").c_str(), &again));
        EXPECT_TRUE(SameValues(preset, again));
    }
    // A broken one among the first 100 is still refused.
    WriteFile(dir / "p", PresetXml("<parameter type=\"2\" value=\"half\"/>" + first));
    CEffectPreset preset{};
    EXPECT_FALSE(CPresetSerializer().Load((dir / "p").c_str(), &preset));
}

TEST(PresetSerializerTest, SaveWritesAtMostAHundredEntriesAndRefusesWhatCannotBeRead)
{
    TempDir dir;
    CEffectPreset preset{};
    // Fills the whole array, so that any of the 100 entries can be written while nCount claims
    // more.
    for (auto& p : preset.Params) p = testlib::Float(0.5f);
    // Both counts exceed the array. Save must stop at 100 entries, since going by nCount would
    // read beyond the record.
    for (int count : {101, 5000}) {
        preset.nCount = count;
        ASSERT_TRUE(CPresetSerializer().Save((dir / "p").c_str(), &preset)) << count;
        TiXmlDocument doc;
        doc.Parse(ReadFile(dir / "p").c_str());
        int n = 0;
        for (TiXmlElement* e = doc.RootElement()->FirstChildElement("parameter"); e; e = e->NextSiblingElement("parameter")) ++n;
        EXPECT_EQ(n, 100) << count;
    }
    // A negative count is treated as no entries and the save succeeds, although Load refuses a
    // file without parameters.
    preset.nCount = -3;
    ASSERT_TRUE(CPresetSerializer().Save((dir / "p").c_str(), &preset));
    EXPECT_EQ(ReadFile(dir / "p").find("<parameter"), std::string::npos);

    // With a count of 2 the NaN in entry 1 is among those written. Load would refuse the text, so
    // Save must refuse the value.
    preset.nCount = 2;
    preset.Params[1].fValue = std::nanf("");
    EXPECT_FALSE(CPresetSerializer().Save((dir / "nan").c_str(), &preset));
    EXPECT_FALSE(CPresetSerializer().Save((dir / "no-such-folder/p").c_str(), &preset));
    EXPECT_FALSE(CPresetSerializer().Save(nullptr, &preset));
}

// ---------------------------------------------------------------------------
// The preset saver

TEST(PresetSaverTest, Extensions)
{
    struct Case {
        const char* library;
        unsigned index;
        const char* expected;
    };
    // The last letter follows the slot: 0 gives a, 6 gives g and 9 gives j. The letters before it
    // depend on the exact library name, so the lower-case spelling gets the prefix for unknown
    // libraries. A null name gives prs whatever the index.
    const Case cases[] = {
        {"Varnook Reel Basics", 0, "fxprbsa"}, {"Varnook Reel Basics", 6, "fxprbsg"},
        {"Varnook Reel Basics", 9, "fxprbsj"}, {"varnook reel basics", 1, "fxpunkb"},
        {"Other", 2, "fxpunkc"},              {nullptr, 3, "prs"},
    };
    for (const Case& c : cases) {
        // Seven letters and the terminator fill the eight bytes exactly, and the z fill exposes a
        // terminator that was not written.
        char out[8];
        std::memset(out, 'z', sizeof(out));
        CPresetSaver::GetEffectExtension(c.library, c.index, out);
        EXPECT_STREQ(out, c.expected);
    }
    // Case is ignored. A null extension asks whether the file name has any at all, and a dot in a
    // folder name does not count as one.
    EXPECT_TRUE(CPresetSaver::HasExtension("/a/b.FxpRbsA", "fxprbsa"));
    EXPECT_TRUE(CPresetSaver::HasExtension("/a/b.x", nullptr));
    EXPECT_FALSE(CPresetSaver::HasExtension("/a.fxprbsa/b", nullptr));
    EXPECT_FALSE(CPresetSaver::HasExtension(nullptr, "x"));
}

TEST(PresetSaverTest, ReferenceCounting)
{
    CPresetSaver* saver = new CPresetSaver;
    EXPECT_EQ(saver->QueryInterface(IID_PresetSaver, nullptr), E_FAIL);
    void* out = reinterpret_cast<void*>(1);
    // A refused interface clears the pointer and must not add a reference; the counts at the end
    // would be off by one otherwise.
    EXPECT_EQ(saver->QueryInterface(IID_EffectLibrary, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(saver->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<IPresetSaver*>(saver));
    ASSERT_EQ(saver->QueryInterface(IID_PresetSaver, &out), S_OK);
    // One reference from new and two from the successful queries make three, so the releases
    // return 2, 1 and 0.
    EXPECT_EQ(saver->Release(), 2u);
    EXPECT_EQ(saver->Release(), 1u);
    EXPECT_EQ(saver->Release(), 0u);
}

// Gives the saver tests a library, a temporary folder and a fresh saver. The headless panels and
// alerts are shared state, so they are reset on both sides of a test. The usual sequence is
// Choose, then Save or Load, then TakeAlert.
class PresetSaverFlow : public testing::Test {
protected:
    void SetUp() override
    {
        ui::HeadlessPanels().Reset();
        ui::Headless().Reset();
        // Starting from zero keeps an effect left over from an earlier test from being blamed on
        // this one.
        testlib::LiveEffects() = 0;
    }
    void TearDown() override
    {
        // Runs for every test of the fixture, so each path through the saver, failures included,
        // has to release the effects it created. A test must also release its own before it ends.
        EXPECT_EQ(testlib::LiveEffects(), 0) << "an effect was not released";
        ui::HeadlessPanels().Reset();
        ui::Headless().Reset();
    }

    // The one alert shown since the last call ("" when none), its title and text.
    std::string TakeAlert()
    {
        const auto shown = ui::Headless().Shown();
        // The list was copied first; clearing the backend now means the next call reports only
        // alerts raised after this one.
        ui::Headless().Reset();
        if (shown.empty()) return "";
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].ButtonTitle(ui::AlertButton::Default), "OK");
        return shown[0].title + " | " + shown[0].message;
    }

    // Queues the answer for a panel that has not opened yet, so it must come before Save or Load.
    // With nothing queued the panel behaves as if the user had cancelled.
    static void Choose(std::string const& path) { ui::HeadlessPanels().QueueAnswer(ui::PanelResult::Chosen(path)); }

    testlib::TestLibrary library{kLibraryName, testlib::ReelBasicsLike()};
    CPresetSaver* saver = new CPresetSaver;
    TempDir dir;

    // Drops the reference that came from new. The saver is counted, so it is released and not
    // deleted.
    ~PresetSaverFlow() override { saver->Release(); }
};

// These are the title and message as TakeAlert joins them, and they must match the saver's wording
// letter for letter.
const char kSaveAlert[] = "Couldn't save preset | An unexpected error occured. Your preset was unable to be saved.";
const char kLoadAlert[] = "Couldn't load preset | An unexpected error occured. The preset was unable to be loaded.";
// Shown when the file could be read but its content does not fit the chosen effect; a file that
// can't be read gets the load alert instead.
const char kMismatchAlert[] = "Couldn't load preset | The saved preset doesn't match the current version of the effect.";

TEST_F(PresetSaverFlow, SavedPresetLoadsBackWithTheSameValues)
{
    CEffectPreset preset = DefaultsOf(library, 1, "Fix Overscan");
    preset.Params[0].fValue = 0.215f;
    preset.Params[1].fValue = 0.17f;
    preset.Params[2].fValue = 0.35f;
    preset.Params[3].nChoice = 3;
    preset.SetLibraryName("stale");  // the saver names the library and effect itself
    // The chosen path has no extension on purpose. Slot 1 gives the letter b, so the file found
    // below must be overscan.fxprbsb.
    Choose(dir / "overscan");
    ASSERT_EQ(saver->Save(nullptr, &library, 1, &preset, nullptr), 0);
    EXPECT_EQ(TakeAlert(), "");
    // The saver corrects the names in the caller's record too, not just in the file.
    EXPECT_STREQ(preset.szLibraryName, kLibraryName);

    const auto panels = ui::HeadlessPanels().Shown();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].kind, ui::PanelKind::Save);
    EXPECT_EQ(panels[0].directory, testsupport::ProcessRoot() + "/home");
    // The suggestion is a fixed name with the effect's extension; the preset's own name, Fix
    // Overscan, is not used.
    EXPECT_EQ(panels[0].suggestedName, "MyPreset.fxprbsb");
    EXPECT_EQ(panels[0].fileTypes, std::vector<std::string>{"fxprbsb"});
    ASSERT_EQ(FilesIn(dir.path()), std::vector<std::string>{"overscan.fxprbsb"});

    CEffectPreset loaded;
    std::memset(&loaded, 0, sizeof(loaded));
    Choose(dir / "overscan.fxprbsb");
    ASSERT_EQ(saver->Load(nullptr, &library, 1, &loaded, nullptr), 0);
    EXPECT_EQ(TakeAlert(), "");
    EXPECT_TRUE(SameValues(preset, loaded));
    EXPECT_EQ(loaded.Params[3].nChoice, 3);
    // An exact comparison: 0.17 is written as 0.170000, and reading that gives the same float
    // again.
    EXPECT_EQ(loaded.Params[1].fValue, 0.17f);
    EXPECT_EQ(ui::HeadlessPanels().Shown().back().kind, ui::PanelKind::Open);
    EXPECT_FALSE(ui::HeadlessPanels().Shown().back().allowsMultipleSelection);
}

TEST_F(PresetSaverFlow, SaveFailures)
{
    // Longer than the 4096 bytes Linux allows for a path, so no file can be created there.
    const std::string tooLong = dir / std::string(5000, 'a');
    // Serves as the file that stands where a folder is needed, and as the one entry the folder may
    // still hold after each failure.
    WriteFile(dir / "file", "x");
    struct Case {
        const char* name;
        unsigned index;
        bool choose;
        std::string path;
        const char* alert;
    };
    const Case cases[] = {
        {"cancel", 0, false, "", ""},
        {"unwritable folder", 0, true, dir / "no-such-folder/p", kSaveAlert},
        {"a file as the folder", 0, true, dir / "file/p", kSaveAlert},
        {"over-long path", 0, true, tooLong, kSaveAlert},
        {"unknown effect", 3, true, dir / "p", kSaveAlert},
        {"index past the library", 10, true, dir / "p", kSaveAlert},
    };
    for (const Case& c : cases) {
        // Drops answers that an earlier case left in the queue, as the bad indices do by failing
        // before a panel opens.
        ui::HeadlessPanels().Reset();
        if (c.choose) Choose(c.path);
        CEffectPreset preset = DefaultsOf(library, 0);
        EXPECT_EQ(saver->Save(nullptr, &library, c.index, &preset, nullptr), 1) << c.name;
        // Cancelling returns 1 like the failures but shows no alert, since the user chose to stop.
        EXPECT_EQ(TakeAlert(), c.alert) << c.name;
        EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"file"}) << c.name;  // nothing written anywhere
    }
    // A bad index is refused before the user is asked for a file.
    ui::HeadlessPanels().Reset();
    CEffectPreset preset = DefaultsOf(library, 0);
    EXPECT_EQ(saver->Save(nullptr, &library, 3, &preset, nullptr), 1);
    EXPECT_TRUE(ui::HeadlessPanels().Shown().empty());
    // Discards the alert of the refused index, so the check for silence below covers the null
    // arguments alone.
    TakeAlert();

    // A null library or preset is refused without panel or alert, unlike a bad index, which does
    // alert the user.
    EXPECT_EQ(saver->Save(nullptr, nullptr, 0, &preset, nullptr), 1);
    EXPECT_EQ(saver->Save(nullptr, &library, 0, nullptr, nullptr), 1);
    EXPECT_EQ(TakeAlert(), "");
    EXPECT_TRUE(ui::HeadlessPanels().Shown().empty());
}

TEST_F(PresetSaverFlow, SaveRefusesANameThatCouldNotBeReadBack)
{
    // The byte 0xE9 stands alone and is not valid UTF-8. The panel is answered with a usable path,
    // so the failure comes from the name, and no file may be left there.
    CEffectPreset preset = DefaultsOf(library, 0, "caf\xE9");
    Choose(dir / "latin1");
    EXPECT_EQ(saver->Save(nullptr, &library, 0, &preset, nullptr), 1);
    EXPECT_EQ(TakeAlert(), kSaveAlert);
    EXPECT_TRUE(FilesIn(dir.path()).empty());
}

TEST_F(PresetSaverFlow, LoadFailuresLeaveThePresetUntouched)
{
    // Files written by the saver's own format with one thing wrong each.
    auto edgeTrim = [](const char* crop, const char* style, const char* library = kLibraryName) {
        // Crop fills the first of three floats and style the choice after them. Both go in as
        // text, so a case can plant nan or an out-of-range number while the other entries stay
        // valid.
        return std::string("<Preset Name=\"p\" LibraryName=\"") + library +
               "\" EffectName=\"Edge Trim\">"
               "<parameter type=\"2\" value=\"" + crop + "\"/><parameter type=\"2\" value=\"0.5\"/>"
               "<parameter type=\"2\" value=\"0.5\"/><parameter type=\"1\" value=\"" + style + "\"/></Preset>";
    };
    WriteFile(dir / "good.fxprbsb", edgeTrim("0.5", "3"));
    struct Case {
        const char* name;
        unsigned index;
        std::string content;  // empty: no file is chosen (cancel)
        const char* alert;
    };
    // The expected alert tells where a file is stopped. The values 1.5 and 4 parse but don't fit
    // the effect, so they count as a mismatch; nan already fails in the reader. The cut at 90
    // falls right after the first type= and leaves XML that can't be parsed.
    const Case cases[] = {
        {"cancel", 1, "", ""},
        {"Edge Trim preset into Gentle Haze", 6, edgeTrim("0.5", "0"), kMismatchAlert},
        {"another library", 1, edgeTrim("0.5", "0", "Varnook Other"), kMismatchAlert},
        {"float above 1", 1, edgeTrim("1.5", "0"), kMismatchAlert},
        {"float below 0", 1, edgeTrim("-0.01", "0"), kMismatchAlert},
        {"choice beyond the items", 1, edgeTrim("0.5", "4"), kMismatchAlert},
        {"negative choice", 1, edgeTrim("0.5", "-1"), kMismatchAlert},
        {"type differs", 1, PresetXml("<parameter type=\"2\" value=\"0.5\"/><parameter type=\"2\" value=\"0.5\"/>"
                                      "<parameter type=\"2\" value=\"0.5\"/><parameter type=\"2\" value=\"0.5\"/>"),
         kMismatchAlert},
        {"too few entries", 1, PresetXml("<parameter type=\"2\" value=\"0.5\"/>"), kMismatchAlert},
        {"non-finite", 1, edgeTrim("nan", "0"), kLoadAlert},
        {"garbage", 1, "this is not a preset", kLoadAlert},
        {"truncated", 1, edgeTrim("0.5", "0").substr(0, 90), kLoadAlert},
        {"no parameters", 1, PresetXml(""), kLoadAlert},
    };
    for (const Case& c : cases) {
        ui::HeadlessPanels().Reset();
        if (!c.content.empty()) {
            WriteFile(dir / "case", c.content);
            Choose(dir / "case");
        }
        CEffectPreset preset;
        std::memset(&preset, 0x3C, sizeof(preset));
        const CEffectPreset before = preset;
        EXPECT_EQ(saver->Load(nullptr, &library, c.index, &preset, nullptr), 1) << c.name;
        EXPECT_EQ(TakeAlert(), c.alert) << c.name;
        // Holds for mismatches as well, where the file was read in full: the saver must validate
        // the values before handing them to the caller.
        EXPECT_TRUE(Untouched(preset, before)) << c.name;
    }

    // The same good file loads; extra entries past the effect's are allowed.
    WriteFile(dir / "extra", edgeTrim("0.5", "3").insert(edgeTrim("0.5", "3").size() - 9,
                                                         "<parameter type=\"4\" value=\"1\"/>"));
    // The extra file is the good one with a fifth entry inserted before the nine characters of the
    // closing Preset tag. The effect has four parameters, and the surplus is not held against the
    // file.
    for (const char* name : {"good.fxprbsb", "extra"}) {
        Choose(dir / name);
        CEffectPreset preset{};
        EXPECT_EQ(saver->Load(nullptr, &library, 1, &preset, nullptr), 0) << name;
        EXPECT_EQ(TakeAlert(), "") << name;
        // Three is the highest choice accepted here; the cases above show 4 being refused.
        EXPECT_EQ(preset.Params[3].nChoice, 3) << name;
    }
}

TEST_F(PresetSaverFlow, LoadRefusesBadIndicesAndOverLongPaths)
{
    CEffectPreset preset{};
    EXPECT_EQ(saver->Load(nullptr, &library, 10, &preset, nullptr), 1);
    EXPECT_EQ(TakeAlert(), kLoadAlert);
    // The index is checked before a file is asked for, as it is when saving.
    EXPECT_TRUE(ui::HeadlessPanels().Shown().empty());

    // This time the index is good and the panel is answered, so it is the path that makes the load
    // fail.
    Choose(dir / std::string(5000, 'a'));
    EXPECT_EQ(saver->Load(nullptr, &library, 6, &preset, nullptr), 1);
    EXPECT_EQ(TakeAlert(), kLoadAlert);

    EXPECT_EQ(saver->Load(nullptr, nullptr, 0, &preset, nullptr), 1);
    EXPECT_EQ(saver->Load(nullptr, &library, 0, nullptr, nullptr), 1);
    EXPECT_EQ(TakeAlert(), "");
}

// Paths longer than a fixed buffer are used whole, never cut to another file.
TEST_F(PresetSaverFlow, LongPathsAreKeptWhole)
{
    // Each step adds 61 characters until at least 600 are reached. Names of 60 stay well below the
    // usual limit of 255 for one name, so the path is long but usable.
    std::string folder = dir.path();
    while (folder.size() < 600) folder += "/" + std::string(60, 'd');
    testsupport::MakeDirs(folder);
    const std::string path = folder + "/" + std::string(100, 'p') + ".fxprbsg";
    // The 600 of the folder, a slash, 100 letters and the eight characters of the extension give
    // at least 709.
    ASSERT_GT(path.size(), 700u);

    CEffectPreset preset = DefaultsOf(library, 6);
    preset.Params[0].fValue = 0.25f;
    Choose(path);
    ASSERT_EQ(saver->Save(nullptr, &library, 6, &preset, nullptr), 0);
    EXPECT_EQ(TakeAlert(), "");
    // The name already ends in the right extension, so it must not be added a second time, and
    // nothing may be cut off.
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{std::string(100, 'p') + ".fxprbsg"});

    CEffectPreset loaded{};
    Choose(path);
    ASSERT_EQ(saver->Load(nullptr, &library, 6, &loaded, nullptr), 0);
    EXPECT_EQ(loaded.Params[0].fValue, 0.25f);
}

TEST(PresetValidateTest, Rules)
{
    testlib::TestLibrary library(kLibraryName, testlib::ReelBasicsLike());
    CEffectPreset good = DefaultsOf(library, 4);
    EXPECT_TRUE(CPresetSaver::ValidatePreset(&library, 4, &good));
    EXPECT_FALSE(CPresetSaver::ValidatePreset(&library, 4, nullptr));
    // The record is good but slot 3 has no effect to compare it with.
    EXPECT_FALSE(CPresetSaver::ValidatePreset(&library, 3, &good));

    CEffectPreset offFrame = good;  // points are not limited to the frame
    offFrame.Params[0] = testlib::Point(-0.5f, 1.5f);
    EXPECT_TRUE(CPresetSaver::ValidatePreset(&library, 4, &offFrame));
    CEffectPreset infinite = good;
    // Coordinates may lie outside the frame but must be finite.
    infinite.Params[0].fPoint[1] = INFINITY;
    EXPECT_FALSE(CPresetSaver::ValidatePreset(&library, 4, &infinite));
    CEffectPreset wrongCase = good;
    // Effect names are compared with regard to case, so this spelling does not match.
    wrongCase.SetEffectName("face blocks");
    EXPECT_FALSE(CPresetSaver::ValidatePreset(&library, 4, &wrongCase));
    CEffectPreset huge = good;
    huge.nCount = 1000;  // more entries than a record holds: only 100 are looked at
    EXPECT_TRUE(CPresetSaver::ValidatePreset(&library, 4, &huge));

    // Without a library, any preset with an entry fits.
    CEffectPreset empty{};
    // The record is all zero and has no entries, which is refused even when there is no library to
    // check against.
    EXPECT_FALSE(CPresetSaver::ValidatePreset(nullptr, 0, &empty));
    empty.nCount = 1;
    EXPECT_TRUE(CPresetSaver::ValidatePreset(nullptr, 0, &empty));
    // Neither building the defaults nor validating may leave an effect alive, on the refused paths
    // as well.
    EXPECT_EQ(testlib::LiveEffects(), 0);
}

}  // namespace

namespace {

// An effect-data object whose values are the effect's defaults plus one.
class PlusOneData : public IEffectData {
public:
    // Borrows the effect without adding a reference, so the test must keep it alive as long as
    // this object is in use.
    explicit PlusOneData(IVideoEffect* effect) : m_effect(effect) {}
    HRESULT QueryInterface(_GUID const&, void** out) override
    {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the object lives on the test's stack; a Release that deleted it
    // would be wrong.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    bool GetParamValue(unsigned index, EffectParam* out) override
    {
        EffectParamSetup setup{};
        // Passing on the refusal keeps the number of values equal to the number of the effect's
        // parameters.
        if (!m_effect->EnumParam(index, &setup)) return false;
        *out = setup.Param;
        // Only floats are shifted, which is enough to tell live values from the defaults; a colour
        // comes through unchanged.
        if (out->Type == ParamTypeFloat) out->fValue += 1.0f;
        return true;
    }

private:
    IVideoEffect* m_effect;
};

TEST(EffectChainTest, EntriesWriteTheirLiveValuesAndReadBackWithoutObjects)
{
    testlib::TestLibrary library("Varnook Reel Basics", testlib::ReelBasicsLike());
    IVideoEffect* effect = library.CreateEffect(0);
    ASSERT_NE(effect, nullptr);
    PlusOneData data(effect);
    EffectLink link{};
    std::strcpy(link.szLibraryName, "Varnook Reel Basics");
    std::strcpy(link.szEffectName, "Color Mender");
    link.pEffect = effect;
    link.pEffectData = &data;
    // Leaves the visible flag unset, so the element must say Visible="0" and the read below must
    // give the flag back as unset.
    link.dwFlags = 0;

    TiXmlElement element("Effect");
    CPresetSerializer serializer;
    ASSERT_TRUE(serializer.AddEffectParam(&element, &link));
    EXPECT_STREQ(element.Attribute("LibraryName"), "Varnook Reel Basics");
    EXPECT_STREQ(element.Attribute("Visible"), "0");

    EffectLink back{};
    back.pEffect = effect;  // cleared by the read
    back.pEffectData = &data;
    ASSERT_TRUE(serializer.GetEffectParam(&element, &back));
    EXPECT_STREQ(back.szEffectName, "Color Mender");
    EXPECT_EQ(back.dwFlags & EffectLink::kVisible, 0u);
    EXPECT_EQ(back.pEffect, nullptr);
    EXPECT_EQ(back.pEffectData, nullptr);
    // Five is the parameter count of this effect; the values come from the element, because the
    // pointers were cleared by the read.
    ASSERT_EQ(back.nCount, 5);
    EXPECT_EQ(back.Params[0].Type, ParamTypeColor);
    EXPECT_EQ(back.Params[0].dwColor, 0xFF8080u);
    // The default 0.1 plus one, and 0.5 plus one for entry 4. The comparison allows a few units of
    // rounding from the addition and the six decimals.
    EXPECT_FLOAT_EQ(back.Params[1].fValue, 1.1f);
    EXPECT_FLOAT_EQ(back.Params[4].fValue, 1.5f);
    effect->Release();

    // Without objects only the attributes; a missing Visible is visible.
    TiXmlElement bare("Effect");
    EffectLink none{};
    // With no effect and no data there are no values to ask for, so the element gets attributes
    // and no children, and that still counts as success.
    ASSERT_TRUE(serializer.AddEffectParam(&bare, &none));
    EXPECT_EQ(bare.FirstChildElement(), nullptr);
    bare.RemoveAttribute("Visible");
    ASSERT_TRUE(serializer.GetEffectParam(&bare, &none));
    EXPECT_EQ(none.dwFlags & EffectLink::kVisible, EffectLink::kVisible);
    // An entry without values reads back successfully, whereas a preset file without parameters is
    // refused.
    EXPECT_EQ(none.nCount, 0);
}

TEST(EffectChainTest, MoreValuesThanAnEntryHoldsAreRefused)
{
    // An entry holds 82 values, so 83 is the first count that must fail. A preset file with too
    // many parameters is cut to its first hundred instead.
    for (int count : {82, 83}) {
        TiXmlElement element("Effect");
        element.SetAttribute("LibraryName", std::string(150, 'L'));
        for (int i = 0; i < count; ++i) {
            TiXmlElement p("parameter");
            p.SetAttribute("type", 2);
            p.SetAttribute("value", "0.5");
            element.InsertEndChild(p);
        }
        EffectLink link{};
        CPresetSerializer serializer;
        EXPECT_EQ(serializer.GetEffectParam(&element, &link), count == 82) << count;
        // Checked for both counts: the name is cut from 150 to 99 characters, and it is filled in
        // even when the values are refused. A failed read here can therefore leave the link
        // changed.
        EXPECT_EQ(std::string(link.szLibraryName), std::string(99, 'L'));
    }
}

}  // namespace
