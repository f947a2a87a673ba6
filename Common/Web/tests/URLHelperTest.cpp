// URL escaping (the URL form, the forced form for query values, escape every
// byte), the encode test and its locale, and the connectivity test over
// interface lists.
#include "Common/Web/URLHelper.h"
#include "Common/Web/URLReader.h"

#include "Common/tests/LocaleSwitch.h"

#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace {

std::string Str(VKString const& s) { return std::string(s.ConstData(), s.Size()); }
// Passes the size along with the pointer, so the NUL inside the three-byte case a, NUL, b reaches
// the escaper instead of ending the text after its first byte.
VKString Vk(std::string const& s) { return VKString(s.data(), s.size()); }

struct EscapeCase {
    std::string text, url, forced;
};

TEST(URLHelper, EscapesUrlsAndQueryValues)
{
    // The two forms differ over the reserved characters alone: an ampersand stays as it is in a
    // URL but becomes %26 in a query value, where it would otherwise start the next parameter.
    // Both escape the percent sign, so neither may be applied twice: a space becomes %20 and then
    // %2520.
    for (EscapeCase const& c : std::vector<EscapeCase>{
             {"", "", ""},
             {"abcXYZ019", "abcXYZ019", "abcXYZ019"},
             {"a b&c", "a%20b&c", "a%20b%26c"},
             {"-_.~@", "-_.~@", "-_.~@"},
             {"!*'();/?:&=+$,", "!*'();/?:&=+$,", "%21%2A%27%28%29%3B%2F%3F%3A%26%3D%2B%24%2C"},
             {"\"#%<>[\\]^`{|}", "%22%23%25%3C%3E%5B%5C%5D%5E%60%7B%7C%7D",
              "%22%23%25%3C%3E%5B%5C%5D%5E%60%7B%7C%7D"},
             {"\x01\t\x7F", "%01%09%7F", "%01%09%7F"},
             {"caf\xC3\xA9", "caf%C3%A9", "caf%C3%A9"},
             {std::string("a\0b", 3), "a%00b", "a%00b"},
         }) {
        EXPECT_EQ(Str(URLHelper::EscapeStringForUrl(Vk(c.text))), c.url) << c.text;
        EXPECT_EQ(Str(URLHelper::EscapeStringForUrlForced(Vk(c.text))), c.forced) << c.text;
    }
}

// 0xC3 opens a two-byte UTF-8 sequence that nothing completes here. The URL form answers with an
// empty string, the same as for empty input, so the result alone does not tell a caller which of
// the two it was.
TEST(URLHelper, TextThatIsNotUtf8)
{
    // The URL form takes text only; the forced form takes any byte.
    EXPECT_EQ(Str(URLHelper::EscapeStringForUrl(Vk("\xC3"))), "");
    EXPECT_EQ(Str(URLHelper::EscapeStringForUrlForced(Vk("\xC3"))), "%C3");
}

TEST(URLHelper, EscapesWideTextAsUtf8)
{
    // U+00E9 becomes the UTF-8 bytes C3 A9 and U+00FC becomes C3 BC; each byte is then escaped on
    // its own, while '@' passes even in the forced form.
    EXPECT_EQ(Str(URLHelper::EscapeStringForUrlForced(VKUnicodeString(L"\u00e9 \u00fc@x"))),
              "%C3%A9%20%C3%BC@x");
    EXPECT_EQ(Str(URLHelper::EscapeStringForUrlForced(VKUnicodeString())), "");
}

TEST(URLReader, EscapesEveryByte)
{
    EXPECT_EQ(Str(URLReader::EscapeStringForUrl(Vk("AB"))), "%41%42");
    // The explicit length of 3 keeps the leading NUL; as a plain literal the text would be empty.
    EXPECT_EQ(Str(URLReader::EscapeStringForUrl(Vk(std::string("\0\xFF/", 3)))), "%00%FF%2F");
    EXPECT_EQ(Str(URLReader::EscapeStringForUrl(VKString())), "");
}

TEST(URLReader, TellsWhichBytesNeedEncoding)
{
    struct Case {
        unsigned char c;
        bool need;
    };
    // The answer for bytes above 127 depends on the locale, so the table fixes one: its 0xE9 row
    // expects true, while the next test expects false for the same byte in Latin-1.
    localetest::ScopedLocale c("C");
    // This set is not the one URLHelper::EscapeStringForUrl goes by: '-' and '~' need encoding
    // here but pass there, and the backslash is the other way round.
    for (Case k : std::vector<Case>{{0, true},     {'a', false},  {'Z', false}, {'7', false},
                                    {':', false},  {'/', false},  {'.', false}, {'_', false},
                                    {'\\', false}, {' ', true},   {'-', true},  {'%', true},
                                    {'~', true},   {'\n', true},  {0x7F, true}, {0xE9, true}}) {
        EXPECT_EQ(URLReader::isNeedEncode(k.c), k.need) << int(k.c);
    }
}

TEST(URLReader, BytesAbove127FollowTheLocale)
{
    localetest::ScopedLocale latin1(localetest::kLatin1Comma);
    if (!latin1.ok())
        GTEST_SKIP() << "no Latin-1 locale on this machine";
    EXPECT_FALSE(URLReader::isNeedEncode(0xE9));  // a letter in Latin-1
    EXPECT_TRUE(URLReader::isNeedEncode(0xD7));   // the multiplication sign
}

// A list of interfaces built in the test, as getifaddrs would give it.
class Interfaces {
public:
    void Add(char const* name, unsigned flags, int family)
    {
        // Each entry has its own heap block because the list points into it: the name, the address
        // and the previous entry's ifa_next must stay valid when the vector grows and moves its
        // elements.
        auto entry = std::make_unique<Entry>();
        entry->name = name;
        entry->node.ifa_name = entry->name.data();
        entry->node.ifa_flags = flags;
        entry->address.ss_family = static_cast<sa_family_t>(family);
        // A family of -1 gives a null ifa_addr, which getifaddrs may also report; the family
        // stored in the address is then out of reach.
        entry->node.ifa_addr = family < 0 ? nullptr : reinterpret_cast<sockaddr*>(&entry->address);
        if (!m_entries.empty())
            m_entries.back()->node.ifa_next = &entry->node;
        m_entries.push_back(std::move(entry));
    }
    ifaddrs const* List() const { return m_entries.empty() ? nullptr : &m_entries.front()->node; }

private:
    struct Entry {
        std::string name;
        // Zeroed, so ifa_next is null until another entry is added and the last node ends the
        // list.
        ifaddrs node{};
        sockaddr_storage address{};
    };
    std::vector<std::unique_ptr<Entry>> m_entries;
};

TEST(URLHelper, ReachableThroughALiveInterfaceOtherThanLoopback)
{
    constexpr unsigned live = IFF_UP | IFF_RUNNING;
    struct Iface {
        char const* name;
        unsigned flags;
        int family;  // -1: no address
    };
    struct Case {
        char const* what;
        std::vector<Iface> list;
        bool reachable;
    };
    // A single entry has to meet every condition: up, running, not loopback, and an IPv4 or IPv6
    // address. The last case shows that an unsuitable entry does not end the search.
    for (Case const& c : std::vector<Case>{
             {"no interfaces", {}, false},
             {"loopback only", {{"lo", live | IFF_LOOPBACK, AF_INET}}, false},
             {"IPv4", {{"lo", live | IFF_LOOPBACK, AF_INET}, {"eth0", live, AF_INET}}, true},
             {"IPv6", {{"eth0", live, AF_INET6}}, true},
             {"up, not running", {{"eth0", IFF_UP, AF_INET}}, false},
             {"running, not up", {{"eth0", IFF_RUNNING, AF_INET}}, false},
             {"link-layer address only", {{"eth0", live, AF_PACKET}}, false},
             {"no address", {{"eth0", live, -1}}, false},
             {"later entry", {{"eth0", IFF_UP, AF_INET}, {"wlan0", live, AF_INET}}, true},
         }) {
        Interfaces list;
        for (Iface const& i : c.list)
            list.Add(i.name, i.flags, i.family);
        EXPECT_EQ(URLHelper::HasReachableInterface(list.List()), c.reachable) << c.what;
    }
}

}  // namespace
