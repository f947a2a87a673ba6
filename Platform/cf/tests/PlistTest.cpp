/*
 * Checks the property list reader and writer against each other, against fixed texts and against
 * Python's plistlib. Most tests build or parse a PlistDict, write it with Serialize and read the
 * result again, so a loss on either side shows as a difference. Refusals are checked with a
 * dictionary or output string that already holds something, which must come back empty. Further
 * tests cover UTF-16 input, the limit of 64 nesting levels, and elements that are kept as read
 * because the dictionary has no type of its own for them.
 */
#include "Platform/cf/Plist.h"

#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

namespace {

using cf::PlistDict;
using cf::PlistValue;
using testsupport::PlistAsJson;
using testsupport::RunPython;

// The size goes along with the pointer, so a NUL inside the text reaches the parser instead of
// ending the input.
bool Parse(std::string const& text, PlistDict& out) { return cf::ParsePlist(text.data(), text.size(), out); }

// A refused dictionary is recorded as a failure here but does not stop the calling test, which
// goes on with whatever is in out.
std::string Serialize(PlistDict const& dict)
{
    std::string out;
    EXPECT_TRUE(cf::SerializePlist(dict, out));
    return out;
}

// WritesApplesLayout compares the writer's output with this frame byte for byte, so a change to
// the header or line ends here must match the writer.
std::string Wrap(std::string const& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

struct TextCase {
    char const* what;
    std::string text;
};

// Texts that must come back byte for byte, as names and as values.
std::vector<TextCase> const kRoundTrip = {
    {"plain", "value"},
    {"empty", ""},
    {"markup", "a & b <c> \"d\" 'e'"},
    {"reference-like", "&#x41;&amp;&lt;"},
    {"cdata end", "x]]>y"},
    {"outer blanks", "  two blanks  "},
    {"blanks only", "   "},
    {"tab and newline", "a\tb\nc"},
    {"carriage return", "a\r\nb\rc"},
    {"accents", "caf\xc3\xa9 na\xc3\xafve"},
    {"four-byte", "\xf0\x9f\x8e\xac"},
    {"delete", "a\x7f"},
    // TinyXML skips a byte order mark as it skips blanks.
    {"byte order mark", "\xef\xbb\xbf"},
    {"blanks and byte order marks", " \xef\xbb\xbf\t\xef\xbb\xbf"},
    {"byte order mark first", "\xef\xbb\xbf" "a"},
    // Only a reference carries a CR, and TinyXML keeps the text around it
    // because of the mark.
    {"byte order mark and carriage return", "\xef\xbb\xbf\r"},
    {"blanks, a mark and carriage returns", " \r\xef\xbb\xbf\n\r\t"},
};

TEST(Plist, TextsRoundTripAsNamesAndValues)
{
    for (TextCase const& c : kRoundTrip) {
        SCOPED_TRACE(c.what);
        PlistDict dict;
        // The same text serves as name and value, so one pass covers the escaping of both. The
        // second entry shows that the reader finds where an unusual name or value ends: the size
        // must be 2.
        dict.SetString(c.text, c.text);
        dict.SetString("other", "x");
        PlistDict back;
        ASSERT_TRUE(Parse(Serialize(dict), back));
        ASSERT_EQ(back.Size(), 2u);
        PlistValue const* value = back.Find(c.text);
        ASSERT_NE(value, nullptr);
        EXPECT_TRUE(value->IsString());
        EXPECT_EQ(value->String(), c.text);
    }
}

// Pins the exact output: entries in the order they were set, one more tab for each nested
// dictionary, no indent for the root inside plist, and an empty dictionary as a single closed
// element.
TEST(Plist, WritesApplesLayout)
{
    PlistDict sub;
    sub.SetString("k", "v");
    PlistDict dict;
    dict.SetString("name", "a&b");
    dict.SetDict("sub", sub);
    dict.SetDict("none", PlistDict());
    EXPECT_EQ(Serialize(dict), Wrap("<dict>\n"
                                    "\t<key>name</key>\n"
                                    "\t<string>a&amp;b</string>\n"
                                    "\t<key>sub</key>\n"
                                    "\t<dict>\n"
                                    "\t\t<key>k</key>\n"
                                    "\t\t<string>v</string>\n"
                                    "\t</dict>\n"
                                    "\t<key>none</key>\n"
                                    "\t<dict/>\n"
                                    "</dict>"));
}

TEST(Plist, RefusesTextsThatXmlCannotCarry)
{
    // The byte sequences are wrong in different ways: C3 opens a two-byte character that never
    // ends, C0 AF spells the slash 2F in two bytes, ED A0 80 is the surrogate U+D800, and F4 90 80
    // 80 is U+110000, one past the last character.
    struct Case {
        char const* what;
        std::string text;
    } const cases[] = {
        {"SOH", std::string("a\x01")},
        {"ESC", "a\x1b[0m"},
        {"unit separator", "\x1f"},
        {"NUL", std::string("a\0b", 3)},
        {"U+FFFF", "\xef\xbf\xbf"},
        {"lone continuation byte", "\x80"},
        {"truncated sequence", "caf\xc3"},
        {"overlong slash", "\xc0\xaf"},
        {"surrogate", "\xed\xa0\x80"},
        {"above U+10FFFF", "\xf4\x90\x80\x80"},
        {"latin-1", "caf\xe9"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        PlistDict asValue;
        asValue.SetString("name", c.text);
        PlistDict asName;
        asName.SetString(c.text, "value");
        PlistDict nested;
        // The bad text now sits one level down, so the failure has to travel up from the inner
        // dictionary to the outer call.
        nested.SetDict("sub", asValue);
        std::string out = "untouched";
        // A refusal also empties the output, so the caller is not left with the earlier content or
        // half a document.
        EXPECT_FALSE(cf::SerializePlist(asValue, out));
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(cf::SerializePlist(asName, out));
        EXPECT_FALSE(cf::SerializePlist(nested, out));
    }
}

TEST(Plist, ReadsEntriesOfEveryKind)
{
    PlistDict dict;
    ASSERT_TRUE(Parse(Wrap("<dict>\n"
                           "  <!-- a comment -->\n"
                           "  <key>s</key><string>text</string>\n"
                           "  <key>empty</key><string/>\n"
                           "  <key>n</key><integer>42</integer>\n"
                           "  <key>d</key><dict><key>a</key><string>b</string></dict>\n"
                           "  <key>t</key><true/>\n"
                           "  <key>mixed</key><string>a<![CDATA[ <b> ]]>c</string>\n"
                           "  <key>s</key><string>second</string>\n"
                           "</dict>"),
                      dict));
    // Seven entries are read but "s" occurs twice, which leaves six names.
    ASSERT_EQ(dict.Size(), 6u);
    EXPECT_EQ(dict.Find("s")->String(), "second");  // a repeated name: the last one holds
    EXPECT_TRUE(dict.Find("empty")->IsString());
    EXPECT_EQ(dict.Find("empty")->String(), "");
    // An element other than string or dict is kept under its element name. String() gives an empty
    // text for it, so callers must look at the kind to tell it from an empty string.
    EXPECT_EQ(dict.Find("n")->GetKind(), PlistValue::Kind::Other);
    EXPECT_EQ(dict.Find("n")->ElementName(), "integer");
    EXPECT_EQ(dict.Find("n")->String(), "");
    ASSERT_TRUE(dict.Find("d")->IsDict());
    EXPECT_EQ(dict.Find("d")->Dict()->Find("a")->String(), "b");
    EXPECT_EQ(dict.Find("t")->ElementName(), "true");
    // The CDATA section joins the text around it and its markup is not parsed: "a", " <b> " and
    // "c" give "a <b> c".
    EXPECT_EQ(dict.Find("mixed")->String(), "a <b> c");
    EXPECT_EQ(dict.Find("missing"), nullptr);
}

TEST(Plist, ReadsABareDictionaryAndCrLfFiles)
{
    PlistDict dict;
    ASSERT_TRUE(Parse("<dict><key>a</key><string>1</string></dict>", dict));
    EXPECT_EQ(dict.Find("a")->String(), "1");
    // Line ends are normalised as XML does; a reference keeps a CR.
    ASSERT_TRUE(Parse("<dict>\r\n<key>a</key>\r\n<string>x\r\ny\ry&#13;</string>\r\n</dict>\r\n", dict));
    // In "x\r\ny\ry&#13;" the CR LF pair becomes one LF and the lone CR becomes another, while the
    // referenced CR at the end stays.
    EXPECT_EQ(dict.Find("a")->String(), "x\ny\ny\r");
}

// The text in UTF-16 with the byte-order mark, as the C library writes it.
std::string InUTF16(std::string const& text, bool bigEndian)
{
    // Naming the byte order keeps the converter from writing a mark of its own, so the one added
    // at the return is the only one.
    iconv_t const cd = iconv_open(bigEndian ? "UTF-16BE" : "UTF-16LE", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no converter to UTF-16";
        return std::string();
    }
    // A copy, because iconv takes a pointer to input that is not const.
    std::string in = text;
    // Four bytes for each input byte is more than enough: an ASCII letter grows from one byte to
    // two, and a four-byte character stays at four.
    std::string out(text.size() * 4, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    EXPECT_NE(iconv(cd, &from, &inLeft, &to, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    // outLeft counts the bytes not written, so this cuts the buffer to the converted text. Three
    // letters start with 12 bytes, leave 6 over and end as 6.
    out.resize(out.size() - outLeft);
    return (bigEndian ? "\xFE\xFF" : "\xFF\xFE") + out;
}

// Property lists that other tools wrote in UTF-16 read as their UTF-8 twins,
// CR LF line ends and characters whose halves are the bytes CR and LF
// included; what they hold is written back in UTF-8.
TEST(Plist, ReadsUTF16WithAByteOrderMark)
{
    // The "halves" text is U+0D0A, U+0A0D and U+2028. Their UTF-16 units hold the bytes 0D 0A, 0A
    // 0D and 20 28, so a reader that looked for line ends or blanks before decoding would damage
    // them. The body must start with "<dict>", as those six characters are cut off further down.
    std::string const body = "<dict>\r\n\t<key>caf\xc3\xa9</key>\r\n\t<string>na\xc3\xafve \xf0\x9f\x8e\xac</string>\r\n"
                             "\t<key>halves</key><string>\xe0\xb4\x8a\xe0\xa8\x8d\xe2\x80\xa8</string>\r\n"
                             "\t<key>lines</key><string>a\r\nb&#13;</string>\r\n"
                             "\t<key>n</key><integer>3</integer>\r\n"
                             "\t<key>sub</key><dict><key>k</key><string> v </string></dict>\r\n</dict>";
    PlistDict expected;
    ASSERT_TRUE(Parse(Wrap(body), expected));
    std::string const declared = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<plist version=\"1.0\">" + body +
                                 "</plist>\r\n";
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        PlistDict dict;
        std::string why;
        // Pointer and size come from two separate conversions of the same text, so they agree, and
        // both temporaries live until the whole call is done.
        ASSERT_TRUE(cf::ParsePlist(InUTF16(declared, bigEndian).data(), InUTF16(declared, bigEndian).size(), dict, &why))
            << why;
        // Comparing the written forms also covers the integer and the nested dictionary, which the
        // lookups below do not touch.
        EXPECT_EQ(Serialize(dict), Serialize(expected));
        EXPECT_EQ(dict.Find("caf\xc3\xa9")->String(), "na\xc3\xafve \xf0\x9f\x8e\xac");
        EXPECT_EQ(dict.Find("halves")->String(), "\xe0\xb4\x8a\xe0\xa8\x8d\xe2\x80\xa8");
        EXPECT_EQ(dict.Find("lines")->String(), "a\nb\r");
        // A declaration that names another encoding gives way to the mark.
        std::string const latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><dict>" + body.substr(6);
        // This text has a bare dictionary as its root. It is parsed into the same dict, whose
        // entries must be replaced and not added to.
        ASSERT_TRUE(cf::ParsePlist(InUTF16(latin1, bigEndian).data(), InUTF16(latin1, bigEndian).size(), dict, &why))
            << why;
        EXPECT_EQ(Serialize(dict), Serialize(expected));
    }

    // Each entry names its own message. The added "x" makes the byte count odd; D8 00 is, in big
    // endian, the first half of a pair with nothing after it; the array is well formed but is no
    // dictionary.
    struct Case {
        char const* what;
        std::string bytes;
        char const* why;
    } const broken[] = {
        {"odd length", InUTF16(declared, false) + "x", "the UTF-16 text has an odd number of bytes"},
        {"unpaired surrogate", InUTF16(declared, true) + std::string("\xD8\x00", 2),
         "the UTF-16 text holds an unpaired surrogate"},
        {"NUL character", InUTF16(Wrap("<dict><key>a</key><string>x") + '\0' + "</string></dict>", false),
         "the document holds a NUL byte"},
        {"no dictionary", InUTF16(Wrap("<array/>"), true), "it is not a property list with a dictionary at its root"},
    };
    for (Case const& c : broken) {
        SCOPED_TRACE(c.what);
        PlistDict dict;
        // An entry from before the call shows that a failed parse empties the dictionary instead
        // of leaving old content behind.
        dict.SetString("stale", "x");
        std::string why;
        EXPECT_FALSE(cf::ParsePlist(c.bytes.data(), c.bytes.size(), dict, &why));
        EXPECT_TRUE(dict.Empty());
        EXPECT_EQ(why, c.why);
    }
}

TEST(Plist, AnythingButADictionaryPlistIsAbsent)
{
    // The entries fail at different stages: some are not well-formed XML, some have the wrong
    // root, some break the pairing of key and value, and some hold characters that the writer
    // would refuse. The last group includes elements that would merely be kept, at any depth.
    struct Case {
        char const* what;
        std::string text;
    } const cases[] = {
        {"empty", ""},
        {"not XML", "hello"},
        {"broken XML", Wrap("<dict><key>a</key><string>b</string>")},
        {"array root", Wrap("<array><string>a</string></array>")},
        {"string root", Wrap("<string>a</string>")},
        {"empty plist", Wrap("")},
        {"two values in plist", Wrap("<dict/><dict/>")},
        {"two roots", "<dict/><dict/>"},
        {"key without value", Wrap("<dict><key>a</key></dict>")},
        {"value without key", Wrap("<dict><string>a</string></dict>")},
        {"two keys", Wrap("<dict><key>a</key><key>b</key><string>c</string></dict>")},
        {"text in dict", Wrap("<dict>junk<key>a</key><string>b</string></dict>")},
        {"element in string", Wrap("<dict><key>a</key><string><b/></string></dict>")},
        {"broken nested dict", Wrap("<dict><key>a</key><dict><key>b</key></dict></dict>")},
        {"invalid UTF-8 value", Wrap("<dict><key>a</key><string>caf\xe9</string></dict>")},
        {"invalid UTF-8 elsewhere", Wrap("<dict><key>a</key><integer>1</integer></dict><!-- \xff -->")},
        {"NUL byte", Wrap(std::string("<dict><key>a</key><string>x") + '\0' + "y</string></dict>")},
        // References to what the writer could not write back.
        {"control in a string", Wrap("<dict><key>a</key><string>x&#1;y</string></dict>")},
        {"control in a key", Wrap("<dict><key>&#x1b;</key><string>x</string></dict>")},
        {"U+FFFE in a key", Wrap("<dict><key>&#xFFFE;</key><string>x</string></dict>")},
        {"surrogate in a string", Wrap("<dict><key>a</key><string>&#xD800;</string></dict>")},
        {"control in a kept value", Wrap("<dict><key>a</key><integer>&#2;</integer></dict>")},
        {"control in a kept attribute", Wrap("<dict><key>a</key><data x=\"&#x7;\"/></dict>")},
        {"control deep in a kept value", Wrap("<dict><key>a</key><array><array>&#x1f;</array></array></dict>")},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        PlistDict dict;
        dict.SetString("stale", "x");
        EXPECT_FALSE(Parse(c.text, dict));
        EXPECT_TRUE(dict.Empty());
    }
    PlistDict dict;
    // A null pointer is refused even though the size claims ten bytes.
    EXPECT_FALSE(cf::ParsePlist(nullptr, 10, dict));
}

// Nested dictionaries as deep as a document may nest read and write back; a
// file nested deeper (200,000 levels would overflow the parser's stack)
// reads as no dictionary, and so does one without <plist> that the writer
// would write one level deeper.
TEST(Plist, DeepNestingIsRefusedUnread)
{
    // Builds dictionaries inside each other, the inner ones under the name "k". With 2 and "X" it
    // gives <dict><key>k</key><dict>X</dict></dict>.
    auto nested = [](int dicts, std::string const& inner) {
        std::string text;
        for (int i = 0; i < dicts; ++i) text += i == 0 ? "<dict>" : "<key>k</key><dict>";
        text += inner;
        for (int i = 0; i < dicts; ++i) text += "</dict>";
        return text;
    };
    // <plist> is the first level, the entries of the innermost dictionary
    // the 64th.
    PlistDict deepest;
    // plist is level 1 and the 62 dictionaries are levels 2 to 63, which puts the key and string
    // at level 64, the deepest allowed.
    ASSERT_TRUE(Parse(Wrap(nested(62, "<key>a</key><string>b</string>")), deepest));
    PlistDict back;
    ASSERT_TRUE(Parse(Serialize(deepest), back));
    PlistDict const* inner = &back;
    // Starts at 1 because back is already the outermost dictionary; 61 steps lead to the 62nd.
    for (int i = 1; i < 62; ++i) {
        ASSERT_NE(inner->Find("k"), nullptr);
        inner = inner->Find("k")->Dict();
        ASSERT_NE(inner, nullptr);
    }
    ASSERT_NE(inner->Find("a"), nullptr);
    EXPECT_EQ(inner->Find("a")->String(), "b");

    // Without <plist>, a level more is left for the entries, the last one
    // where the writer adds <plist>.
    ASSERT_TRUE(Parse(nested(62, "<key>a</key><string>b</string>"), deepest));
    // Read bare, the entries were at level 63. The writer puts plist around them, which makes 64,
    // so the result can still be read.
    EXPECT_TRUE(Parse(Serialize(deepest), back));
    std::string const arrays = "<array><array/></array>";
    // Here 61 dictionaries and two arrays reach level 63 when bare and 64 once written, which
    // shows that kept elements count like dictionaries.
    ASSERT_TRUE(Parse(nested(61, "<key>a</key>" + arrays), deepest));
    EXPECT_TRUE(Parse(Serialize(deepest), back));

    std::string many;
    // These elements are never closed, yet the expected message is about depth: the limit has to
    // be noticed before the parser gets to complain about missing end tags.
    for (int i = 0; i < 200000; ++i) many += "<a>";
    struct Case {
        char const* what;
        std::string text;
        std::string why;
    } const cases[] = {
        {"65 levels", Wrap(nested(63, "<key>a</key><string>b</string>")), "elements nest deeper than 64 levels"},
        {"200,000 levels in a key", Wrap("<dict><key>a</key>" + many), "elements nest deeper than 64 levels"},
        {"200,000 levels in an array", Wrap("<dict><key>a</key><array>" + many + "</array></dict>"),
         "elements nest deeper than 64 levels"},
        {"200,000 levels alone", many, "elements nest deeper than 64 levels"},
        {"64 levels without <plist>", nested(63, "<key>a</key><string>b</string>"),
         "elements nest deeper than 64 levels once written inside <plist>"},
        {"64 levels of kept values without <plist>", nested(62, "<key>a</key>" + arrays),
         "elements nest deeper than 64 levels once written inside <plist>"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        PlistDict dict;
        dict.SetString("stale", "x");
        std::string why;
        // Some of these texts are over 600,000 characters long, so a failure shows just the start.
        EXPECT_FALSE(cf::ParsePlist(c.text.data(), c.text.size(), dict, &why)) << c.text.substr(0, 200);
        EXPECT_EQ(why, c.why);
        EXPECT_TRUE(dict.Empty());
    }
}

TEST(Plist, DictionaryEditing)
{
    PlistDict dict;
    dict.SetString("a", "1");
    dict.SetString("b", "2");
    dict.SetString("a", "3");  // replaced in place, order kept
    ASSERT_EQ(dict.Size(), 2u);
    EXPECT_EQ(dict.Entries()[0].name, "a");
    EXPECT_EQ(dict.Entries()[0].value.String(), "3");
    // The result tells whether the name was there, so the second removal gives false. The
    // remaining entry then moves up to index 0.
    EXPECT_TRUE(dict.Remove("a"));
    EXPECT_FALSE(dict.Remove("a"));
    EXPECT_EQ(dict.Entries()[0].name, "b");
}

TEST(Plist, PythonReadsWhatIsWrittenAndOtherValuesSurviveARewrite)
{
    // Values the dictionary does not model come back as they were read.
    std::string const original =
        Wrap("<dict>\n"
             "\t<key>n</key><integer>-7</integer>\n"
             "\t<key>r</key><real>2.5</real>\n"
             "\t<key>yes</key><true/>\n"
             "\t<key>list</key><array><string>a &amp; b</string><integer>1</integer><array/></array>\n"
             "\t<key>blob</key><data>AAEC</data>\n"
             "\t<key>when</key><date>2020-01-02T03:04:05Z</date>\n"
             "\t<key>sub</key><dict><key>deep</key><dict><key>x</key><integer>5</integer></dict></dict>\n"
             "</dict>");
    PlistDict dict;
    ASSERT_TRUE(Parse(original, dict));
    // One value combines markup, a tab, a CR, a LF and blanks at the end, which a careless writer
    // or reader would alter or trim.
    dict.SetString("added", "caf\xc3\xa9 <&> \t\r\n  ");
    dict.SetString("blank", "  ");

    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "out.plist", Serialize(dict));
    // The names are expected in sorted order, not in document order, and data as hexadecimal: AAEC
    // is base64 for the bytes 00 01 02.
    EXPECT_EQ(PlistAsJson(dir / "out.plist"),
              "{\"added\": \"caf\\u00e9 <&> \\t\\r\\n  \", \"blank\": \"  \", "
              "\"blob\": {\"data\": \"000102\"}, \"list\": [\"a & b\", 1, []], \"n\": -7, "
              "\"r\": 2.5, \"sub\": {\"deep\": {\"x\": 5}}, "
              "\"when\": {\"date\": \"2020-01-02T03:04:05\"}, \"yes\": true}");
}

// Values the dictionary does not model are written back so that they read
// as they were, also where texts and elements mix.
TEST(Plist, KeptValuesReadBackTheSame)
{
    // These mix text with elements, split text with a comment, and put a tab and a line feed in
    // attributes as references. Written raw, those two would be read back as blanks, because XML
    // normalises white space in attributes.
    std::string const values[] = {
        "<array>\n\t<integer>1</integer>=array/>\n</array>",
        "<array>text<integer>1</integer>more<array>in<true/></array></array>",
        "<array><string>  </string><integer> 2 </integer></array>",
        "<integer>1<!-- split -->2</integer>",
        "<data a=\"x&amp;y\" b=\"tab&#9;line&#10;\">AAEC</data>",
        "<array>\xef\xbb\xbf<true/></array>",
        "<array>\xef\xbb\xbf&#13;</array>",
        "<array><string><![CDATA[]]></string></array>",
    };
    for (std::string const& value : values) {
        SCOPED_TRACE(value);
        PlistDict first;
        ASSERT_TRUE(Parse(Wrap("<dict><key>k</key>" + value + "</dict>"), first));
        std::string const written = Serialize(first);
        PlistDict second;
        ASSERT_TRUE(Parse(written, second));
        // The second writing is compared with the first and not with the source, as the writer may
        // spell things differently, such as CDATA as plain text. From then on nothing may change.
        EXPECT_EQ(Serialize(second), written);
    }
}

TEST(Plist, ReadsWhatPythonWrites)
{
    testsupport::TempDir dir;
    std::string const path = dir / "py.plist";
    // The script prints nothing when it succeeds, so any output fails the test before the file is
    // read. The doubled backslashes leave the escapes for Python to decode.
    ASSERT_EQ(RunPython("import plistlib, sys\n"
                        "d = {'plain': 'v', 'markup': 'a & b <c>', 'caf\\u00e9': 'na\\u00efve \\U0001F3AC',\n"
                        "     'spaced': '  x  ', 'lines': 'a\\nb\\tc', 'n': 3, 'sub': {'k': 'w', 'z': 1.5}}\n"
                        "with open(sys.argv[1], 'wb') as f: plistlib.dump(d, f)\n",
                        {path}),
              "");
    std::string const text = testsupport::ReadFile(path);
    PlistDict dict;
    ASSERT_TRUE(Parse(text, dict));
    EXPECT_EQ(dict.Size(), 7u);
    EXPECT_EQ(dict.Find("plain")->String(), "v");
    EXPECT_EQ(dict.Find("markup")->String(), "a & b <c>");
    EXPECT_EQ(dict.Find("caf\xc3\xa9")->String(), "na\xc3\xafve \xf0\x9f\x8e\xac");
    // Blanks around a text are part of the value and must survive, although those between elements
    // are only layout.
    EXPECT_EQ(dict.Find("spaced")->String(), "  x  ");
    EXPECT_EQ(dict.Find("lines")->String(), "a\nb\tc");
    EXPECT_EQ(dict.Find("n")->ElementName(), "integer");
    ASSERT_TRUE(dict.Find("sub")->IsDict());
    EXPECT_EQ(dict.Find("sub")->Dict()->Find("k")->String(), "w");
    EXPECT_EQ(dict.Find("sub")->Dict()->Find("z")->ElementName(), "real");
}

}  // namespace
