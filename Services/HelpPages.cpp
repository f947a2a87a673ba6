// Help by number: a page of the local help folder through its context map,
// or the web help address completed with the collection, platform, host,
// language and the number.
#include "Services/EngineServices.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "Platform/cf/OpenURL.h"
#include "Platform/cf/Plist.h"

namespace {

// A context map is a short list; anything larger is not one.
constexpr std::streamoff kMaxContextMapSize = 1 << 20;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContainsIgnoringCase(std::string const& text, char const* word)
{
    const std::string w(word);
    if (w.size() > text.size()) return false;
    for (std::size_t i = 0; i + w.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < w.size() && Lower(text[i + k]) == Lower(w[k])) ++k;
        if (k == w.size()) return true;
    }
    return false;
}

bool IsWebLocation(std::string const& location)
{
    return location.size() >= 4 && Lower(location[0]) == 'h' && Lower(location[1]) == 't' &&
           Lower(location[2]) == 't' && Lower(location[3]) == 'p';
}

bool ReadSmallFile(std::string const& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxContextMapSize) return false;
    in.seekg(0);
    out.assign(static_cast<std::size_t>(size), '\0');
    return static_cast<bool>(in.read(&out[0], size));
}

// The help viewer's language: the translation hooks' "en", first letter up.
const char kHelpLanguage[] = "En";

}  // namespace

void HelpGotoPage(std::string const& page) { cf::OpenURL(page); }

void CEngineServices::OpenHelp(OpaqueWindowPtr*, unsigned helpId, bool)
{
    const std::string location = GetHelpFileCopy().ConstData();
    if (!IsWebLocation(location)) {
        ResourceBundle* bundle = GetResourceBundle();
        if (!bundle) return;
        const std::string map = bundle->FindResource("ContextMap", "xml", location.c_str());
        std::string data;
        cf::PlistDict dict;
        if (map.empty() || !ReadSmallFile(map, data) || !cf::ParsePlist(data.data(), data.size(), dict)) return;
        char key[16] = {};
        std::snprintf(key, sizeof(key), "%d", static_cast<int>(helpId));
        cf::PlistValue const* value = dict.Find(key);
        if (!value) return;
        const std::string relative =
            value->IsString() && !value->String().empty() ? value->String() : std::string("index.html");
        const std::string page = ResourceBundle::StripComponents(map, 1) + "/" + relative;
        // The map's pages live in the help folder; nothing outside the
        // resources is opened.
        if (!bundle->IsInsideResources(page)) return;
        HelpGotoPage(cf::FileURLForPath(page));
        return;
    }

    std::string url = location;
    if (url.find('?') == std::string::npos) url += "?dummy=0";
    const std::string collection = GetWebHelpName();
    if (!collection.empty() && !ContainsIgnoringCase(url, "collection=")) url += "&collection=" + collection;
    if (!ContainsIgnoringCase(url, "platform=")) url += "&platform=Mac";
    if (!ContainsIgnoringCase(url, "nle=")) url += "&nle=FinalCut";
    if (!ContainsIgnoringCase(url, "language=")) url += std::string("&language=") + kHelpLanguage;
    char id[16] = {};
    std::snprintf(id, sizeof(id), "%u", helpId);
    url += "&id=";
    url += id;
    // Refused silently when it is no http or https address.
    cf::OpenURL(url);
}
