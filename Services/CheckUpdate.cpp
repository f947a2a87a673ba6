#include "Services/CheckUpdate.h"

#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "Common/Web/HttpRequest.h"
#include "Platform/cf/OpenURL.h"
#include "Platform/cf/XmlDocument.h"

namespace {

// Item types of the texts.
constexpr int kMessageItem = 8;
constexpr int kButtonItem = 10;

std::string Attribute(TiXmlElement const* e, char const* name)
{
    char const* value = e->Attribute(name);
    return value ? std::string(value) : std::string();
}

// The build number that a Date text starts with, read as atoi reads it (0
// when it starts with none); false when that number does not fit a build
// number (an int) and so names no build.
bool ReadBuildNumber(std::string const& text, int& number)
{
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN) return false;
    number = static_cast<int>(value);
    return true;
}

}  // namespace

CCheckUpdate::CCheckUpdate(TranslationHelper* helper, std::string siteAddress)
    : m_bUpdateAvailable(false), m_pTranslationHelper(helper), m_SiteAddress(std::move(siteAddress))
{
}

VKString CCheckUpdate::Text(int type, char const* key, char const* defaultText) const
{
    if (!m_pTranslationHelper) return VKString(defaultText);
    char const* text =
        m_pTranslationHelper->TranslateCommon(static_cast<EffectLangItemType>(type), key, defaultText, nullptr);
    return VKString(text ? text : defaultText);
}

void CCheckUpdate::ReadDataFromInternet(char const* urlName, char const* hostName, int installedBuild)
{
    m_bUpdateAvailable = false;
    m_Message = Text(kMessageItem, "CantConnect", "Can't connect to the server. Please check your internet connection.");
    m_RequestAddress.clear();
    if (!urlName || !*urlName) {
        // A product the site does not know: nothing to ask.
        m_Message = Text(kMessageItem, "CantGetData", "Can't get data about new updates from the server.");
        return;
    }
    char address[512] = {};
    std::snprintf(address, sizeof(address) - 1, "%s/downloads/Mac/%s.xml", m_SiteAddress.c_str(), urlName);
    m_RequestAddress = address;

    http::Limits limits;
    limits.totalMs = kTimeoutMs;
    limits.maxBodyBytes = kMaxAnswerSize;  // a larger answer fails as no connection
    const http::Response response = http::Get(m_RequestAddress, limits);
    // Any status: an error page is a body too, and reads as no data.
    if (!response.transferred) return;
    ProcessXML(response.body.data(), response.body.size(), urlName, hostName, installedBuild);
}

void CCheckUpdate::ProcessXML(char const* data, std::size_t size, char const*, char const* hostName,
                              int installedBuild)
{
    const VKString cantGetData = Text(kMessageItem, "CantGetData", "Can't get data about new updates from the server.");
    if (!data) {
        m_Message = cantGetData;
        return;
    }
    TiXmlDocument doc;
    // The body carries no terminator of its own. A document that does not
    // parse to its end is no answer, whatever part of it was read; nor is one
    // that cannot be decoded, or that nests too deep or holds too many
    // attributes on an element to be parsed safely.
    const std::string text(data, size);
    TiXmlElement const* version =
        cf::ParseXmlDocument(doc, text, TIXML_ENCODING_UTF8) ? doc.FirstChildElement("Version") : nullptr;
    if (!version) {
        m_Message = cantGetData;
        return;
    }

    const VKString host(hostName);
    std::string fixes, features, latestVersion, latestDate;
    int newest = 0;
    if (TiXmlElement const* download = version->FirstChildElement("Download")) {
        const VKString downloadPath(Attribute(download, "Path").c_str());
        if (TiXmlElement const* build = version->FirstChildElement("Build")) {
            latestVersion = Attribute(build, "Version");
            struct List {
                char const* element;
                char const* bullet;
                std::string* out;
            };
            const List lists[] = {{"Fix", "\n \xC3\xAF ", &fixes}, {"Feature", "\n -", &features}};
            for (List const& list : lists) {
                for (TiXmlElement const* e = build->FirstChildElement(list.element); e;
                     e = e->NextSiblingElement(list.element)) {
                    const std::string dateText = Attribute(e, "Date");
                    int date = 0;
                    if (!ReadBuildNumber(dateText, date)) {
                        // No build has that number: the answer is broken.
                        m_bUpdateAvailable = false;
                        m_Message = cantGetData;
                        return;
                    }
                    if (date <= installedBuild) continue;
                    if (date > newest) {
                        latestDate = dateText;
                        newest = date;
                    }
                    if (CompareNLENames(host, VKString(Attribute(e, "NLE").c_str()))) {
                        m_bUpdateAvailable = true;
                        *list.out += list.bullet + Attribute(e, "String");
                    }
                }
            }
        }
        m_DownloadPath = downloadPath;
    }

    if (!m_bUpdateAvailable) {
        m_Message = Text(kMessageItem, "MostCurrentVersion", "You have the most current version.");
        return;
    }
    std::string message = std::string(Text(kMessageItem, "LatestVersion", "Latest available version").ConstData()) +
                          " " + latestVersion + " " + Text(kButtonItem, "Build", "Build").ConstData() + " " +
                          latestDate + ".";
    if (!fixes.empty())
        message += std::string("\n\n\n") + Text(kMessageItem, "ListOfBugs", "List of bugs that are fixed:").ConstData() +
                   "\n" + fixes;
    if (!features.empty())
        message += std::string("\n\n\n") +
                   Text(kMessageItem, "ListOfFeatures", "List of features that are added:").ConstData() + "\n" +
                   features;
    message += std::string("\n\n\n") +
               Text(kMessageItem, "Note", "Note that the NLE must be closed for the install to take place.").ConstData();
    m_Message = VKString(message.c_str());
}

bool CCheckUpdate::CompareNLENames(VKString const& hostName, VKString const& nle) const
{
    return nle.EqualsIgnoreCase(VKString("All")) || nle.EqualsIgnoreCase(hostName);
}

bool CCheckUpdate::HasOpenableDownloadPath() const
{
    const std::string path = m_DownloadPath.ConstData();
    return cf::IsOpenableWebURL(path);
}
