// Every reader of outside XML, as a table: the preferences registry, the
// installer's record, preset files, the update check's answer and window
// layouts. Each reads a document of its own kind whose text carries a
// value, with the attributes of one element and the declared encoding
// varied.
#include "Common/Mac/RegistryHelper.h"
#include "Effects/PresetSerializer.h"
#include "EffectSelector/InstalledEffectsReader.h"
#include "Platform/ui/Layout.h"
#include "Services/CheckUpdate.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Reader {
    char const* name;
    // The attributes its document has on the element that gets more.
    int own;
    // Its document with the declaration, more attributes on that element,
    // and value as a text the reader hands on.
    std::string (*document)(std::string const& declaration, std::string const& attributes, std::string const& value);
    // The document read; false when refused. value: the text read.
    bool (*read)(std::string const& document, std::string& value);
};

std::string Preferences() { return std::string(std::getenv("HOME")) + "/Library/Preferences"; }

// A key of this process's own: the registry reads the shared "/tmp/" first.
std::string RegistryKey() { return "Xml Readers Test " + std::to_string(getpid()); }

std::string PlistDocument(std::string const& declaration, std::string const& attributes, std::string const& inner)
{
    return declaration + "<plist version=\"1.0\"" + attributes + "><dict>" + inner + "</dict></plist>";
}

void WriteRecord(std::string const& document)
{
    testsupport::MakeDirs(Preferences());
    testsupport::WriteFile(Preferences() + "/" + RegistryHelper::FileName(RegistryKey().c_str()), document);
}

const Reader kReaders[] = {
    {"registry", 1,
     [](std::string const& declaration, std::string const& attributes, std::string const& value) {
         return PlistDocument(declaration, attributes, "<key>Name</key><string>" + value + "</string>");
     },
     [](std::string const& document, std::string& value) {
         WriteRecord(document);
         char out[512] = {};
         if (!RegistryHelper::GetRegistryKey(RegistryKey().c_str(), "Name", out, sizeof out - 1)) return false;
         value = out;
         return true;
     }},
    {"installer record", 1,
     [](std::string const& declaration, std::string const& attributes, std::string const& value) {
         return PlistDocument(declaration, attributes,
                              "<key>Installed effects</key><dict><key>" + value + "</key><string>1</string></dict>");
     },
     [](std::string const& document, std::string& value) {
         WriteRecord(document);
         Vector<VKString> const installed = InstalledEffectsReader::GetInstalledEffects(RegistryKey().c_str());
         if (installed.size() != 1) return false;
         value.assign(installed[0].ConstData(), installed[0].Size());
         return true;
     }},
    {"preset file", 3,
     [](std::string const& declaration, std::string const& attributes, std::string const& value) {
         return declaration + "<Preset Name=\"" + value +
                "\" LibraryName=\"Varnook Reel Basics\" EffectName=\"Crispen\"" + attributes +
                "><parameter type=\"2\" value=\"0.5\"/></Preset>";
     },
     [](std::string const& document, std::string& value) {
         testsupport::TempDir dir;
         testsupport::WriteFile(dir / "p.fxprbsf", document);
         CEffectPreset preset{};
         if (!CPresetSerializer().Load((dir / "p.fxprbsf").c_str(), &preset)) return false;
         value = preset.szName;
         return true;
     }},
    {"update answer", 0,
     [](std::string const& declaration, std::string const& attributes, std::string const& value) {
         return declaration + "<Version" + attributes +
                "><Download Path=\"https://x/y.dmg\"/><Build Version=\"3.2\">"
                "<Fix Date=\"160101\" NLE=\"All\" String=\"" +
                value + "\"/></Build></Version>";
     },
     [](std::string const& document, std::string& value) {
         CCheckUpdate check(nullptr);
         check.ProcessXML(document.data(), document.size(), "reelbasics", "Avid Media Composer", 151001);
         if (!check.IsUpdateAvailable()) return false;
         // The fix is listed after its bullet, up to the note.
         std::string const message = check.GetMessage().ConstData();
         std::string const bullet = "\n \xC3\xAF ";
         std::size_t const begin = message.find(bullet);
         std::size_t const end = message.find("\n\n\nNote");
         if (begin == std::string::npos || end == std::string::npos) return false;
         value = message.substr(begin + bullet.size(), end - begin - bullet.size());
         return true;
     }},
    {"window layout", 3,
     [](std::string const& declaration, std::string const& attributes, std::string const& value) {
         return declaration + "<window width=\"10\" height=\"10\" title=\"" + value + "\"" + attributes + "/>";
     },
     [](std::string const& document, std::string& value) {
         ui::Window window;
         if (ui::ParseLayout(document, window) != ui::LayoutResult::Loaded) return false;
         value = window.title;
         return true;
     }},
};

std::string MoreAttributes(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += " x" + std::to_string(i) + "=\"\"";
    return text;
}

const char kUTF8[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// 64 attributes on an element are read; one more, or 80,000 (which TinyXML
// would take minutes to check), and the document is refused unparsed.
TEST(XmlReaders, AnElementWithMoreAttributesThanTheBoundIsRefused)
{
    for (Reader const& reader : kReaders) {
        std::string value;
        ASSERT_TRUE(reader.read(reader.document(kUTF8, MoreAttributes(64 - reader.own), "Warm"), value))
            << reader.name;
        EXPECT_EQ(value, "Warm") << reader.name;
        for (int count : {65, 80000}) {
            EXPECT_FALSE(reader.read(reader.document(kUTF8, MoreAttributes(count - reader.own), "Warm"), value))
                << reader.name << ", " << count << " attributes";
        }
    }
}

// As older tools wrote them: a document declared in a single-byte encoding
// reads as UTF-8. Bytes that are no UTF-8 where UTF-8 or nothing is
// declared are refused, as are bytes the declared encoding does not have.
TEST(XmlReaders, ADeclaredSingleByteEncodingReadsAsUTF8)
{
    struct Case {
        char const* what;
        std::string declaration;
        std::string value;
        char const* read;  // null: refused
    };
    const Case cases[] = {
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", "Caf\xE9", "Caf\xC3\xA9"},
        {"windows-1252", "<?xml version='1.0' encoding='windows-1252'?>", "\x93Hot\x94 \x80",
         "\xE2\x80\x9CHot\xE2\x80\x9D \xE2\x82\xAC"},
        {"UTF-8", kUTF8, "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"Latin-1 bytes, UTF-8 declared", kUTF8, "Caf\xE9", nullptr},
        {"Latin-1 bytes, no declaration", "", "Caf\xE9", nullptr},
        {"a byte windows-1252 leaves out", "<?xml version='1.0' encoding='windows-1252'?>", "a\x81", nullptr},
        {"an encoding that is not read", "<?xml version='1.0' encoding='x-mac-roman'?>", "Caf\x8E", nullptr},
    };
    for (Reader const& reader : kReaders) {
        for (Case const& c : cases) {
            std::string value;
            bool const read = reader.read(reader.document(c.declaration, "", c.value), value);
            EXPECT_EQ(read, c.read != nullptr) << reader.name << ", " << c.what;
            if (read && c.read) {
                EXPECT_EQ(value, c.read) << reader.name << ", " << c.what;
            }
        }
    }
}

}  // namespace
