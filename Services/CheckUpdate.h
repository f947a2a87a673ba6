// The update check: asks the maker's site for the document of the latest
// builds, "<site>/downloads/Mac/<url name>.xml", and composes the message the
// update window shows. An update is offered when an entry newer than the
// installed build applies to this host.
//
//   <Version>
//     <Download Path="https://.../ReelBasics.dmg"/>
//     <Build Version="3.1">
//       <Fix Date="151020" NLE="Avid Media Composer" String="..."/>
//       <Feature Date="151105" NLE="All" String="..."/>
//     </Build>
//   </Version>
#pragma once

#include <cstddef>
#include <string>

#include "Common/MultiLingual.h"
#include "Common/VKString.h"

class CCheckUpdate {
public:
    // Answers larger than this are no update document.
    static constexpr std::size_t kMaxAnswerSize = 1 << 20;
    static constexpr long kTimeoutMs = 10000;

    // The site is the maker's address without a trailing slash; http or https.
    explicit CCheckUpdate(TranslationHelper* helper, std::string siteAddress = std::string());

    void ReadDataFromInternet(char const* urlName, char const* hostName, int installedBuild);
    // The answer's bytes (not NUL-terminated). urlName is not used.
    void ProcessXML(char const* data, std::size_t size, char const* urlName, char const* hostName,
                    int installedBuild);
    // nle equals "All" or the host name, ignoring case.
    bool CompareNLENames(VKString const& hostName, VKString const& nle) const;

    bool IsUpdateAvailable() const { return m_bUpdateAvailable; }
    VKString const& GetMessage() const { return m_Message; }
    VKString const& GetDownloadPath() const { return m_DownloadPath; }
    // Only an http or https address without blanks is ever opened.
    bool HasOpenableDownloadPath() const;
    // The address asked, "" before the first request or without a URL name.
    std::string const& GetRequestAddress() const { return m_RequestAddress; }

private:
    VKString Text(int type, char const* key, char const* defaultText) const;

    bool m_bUpdateAvailable;
    VKString m_Message;
    VKString m_DownloadPath;
    TranslationHelper* m_pTranslationHelper;
    std::string m_SiteAddress;
    std::string m_RequestAddress;
};
