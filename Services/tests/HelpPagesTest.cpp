// Help by number: web addresses completed with their query keys, and local
// pages through a context map, opened by the real opener (a recorder stands
// in for xdg-open).
#include "Platform/cf/OpenURL.h"
#include "Platform/cf/tests/UrlRecording.h"
#include "Services/tests/ServicesFixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace servicestest;

class HelpPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::StartRecordingURLs();
        s->Init(nullptr, nullptr, 0);
        ASSERT_NE(s->GetResourceBundle(), nullptr);
    }
    // The URLs opened for one help number at the location.
    std::vector<std::string> Help(char const* location, unsigned id)
    {
        HostInfo info = {const_cast<char*>("Avid Media Composer"), const_cast<char*>(location), 0, 0};
        s->SetHostInfo(info);
        testsupport::StartRecordingURLs();
        s->OpenHelp(nullptr, id, true);
        return testsupport::OpenedURLs();
    }
    std::string Resources() const { return s.p->GetResourceBundle()->ResourcesPath(); }

    Sandbox box;
    Services s;
};

TEST_F(HelpPagesTest, WebAddressesGetTheMissingQueryKeysInOrder)
{
    struct Case {
        char const* location;
        char const* name;
        unsigned id;
        char const* expected;  // null: nothing opened
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/help", "ReelBasics", 300,
         "http://127.0.0.1:8080/help?dummy=0&collection=ReelBasics&platform=Mac&nle=FinalCut&language=En&id=300"},
        {"https://www.example.com/helpfiles/redirect.php?nle=MediaComposer", "ReelBasics", 104,
         "https://www.example.com/helpfiles/redirect.php?nle=MediaComposer&collection=ReelBasics&platform=Mac&"
         "language=En&id=104"},
        {"http://h/x?Collection=Other", "ReelBasics", 1,
         "http://h/x?Collection=Other&platform=Mac&nle=FinalCut&language=En&id=1"},
        {"http://h/x", "", 5, "http://h/x?dummy=0&platform=Mac&nle=FinalCut&language=En&id=5"},
        // A substring counts: "runle=" holds "nle=".
        {"http://h/x?runle=1&PLATFORM=Linux&Language=De", "RB", 7,
         "http://h/x?runle=1&PLATFORM=Linux&Language=De&collection=RB&id=7"},
        {"HTTP://h/x?", "RB", 4294967295u,
         "HTTP://h/x?&collection=RB&platform=Mac&nle=FinalCut&language=En&id=4294967295"},
        {"http://h/x#top", "RB", 2, "http://h/x#top?dummy=0&collection=RB&platform=Mac&nle=FinalCut&language=En&id=2"},
        // Not openable: no request leaves.
        {"http://h/a b", "RB", 1, nullptr},
        {"httpx://h/", "RB", 1, nullptr},
        {"http://h/?name=RB Plus", "RB", 1, nullptr},
    };
    for (Case const& c : cases) {
        s->SetWebHelpName(c.name);
        const std::vector<std::string> expected = c.expected ? std::vector<std::string>{c.expected}
                                                             : std::vector<std::string>{};
        EXPECT_EQ(Help(c.location, c.id), expected) << c.location;
    }
}

TEST_F(HelpPagesTest, LocalPagesComeFromTheContextMapOfTheFolder)
{
    const std::string help = Resources() + "/Help";
    struct Case {
        char const* location;
        unsigned id;
        std::string expected;  // "" for nothing
    };
    const Case cases[] = {
        {"Help", 300, cf::FileURLForPath(help + "/pages/info.html")},
        {"Help", 301, ""},                               // not in the map
        {"Help", 302, ""},                               // leaves the resources
        {"Help", 303, cf::FileURLForPath(help + "/index.html")},  // not a text
        {"Help", 304, cf::FileURLForPath(help + "/index.html")},  // empty
        {"Help", 305, ""},                               // no such page
        {"", 300, cf::FileURLForPath(Resources() + "/index.html")},  // the resources' own map
        {"Broken", 300, ""},
        {"Deep", 300, ""},  // nested too deep to be read
        {"Crowded", 300, ""},  // an element with more attributes than may be read
        {"Nothing", 300, ""},
        {"../../..", 300, ""},
        {"/etc", 300, ""},
    };
    for (Case const& c : cases) {
        const std::vector<std::string> expected =
            c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected};
        EXPECT_EQ(Help(c.location, c.id), expected) << c.location << " " << c.id;
    }
}

TEST_F(HelpPagesTest, GoToSiteOpensTheSiteAddress)
{
    s->GoToSite();
    s->SetSiteAddress("http://127.0.0.1:9/");
    s->GoToSite();
    EXPECT_EQ(testsupport::OpenedURLs(),
              (std::vector<std::string>{"http://127.0.0.1:9", CEngineServices::kDefaultSiteAddress}));
}

}  // namespace
