// Decoding the queue's messages, and the settings the tool takes from its
// environment.
#include "Common/OpenGLHelpers/GPUWatchHelper.h"
#include "Common/OpenGLHelpers/GPUWatchProtocol.h"
#include "GPUWatch/GPUWatchMessage.h"
#include "GPUWatch/ToolSettings.h"
#include "Common/OpenGLHelpers/tests/support/ForeignQueue.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace GPUWatching;

namespace {

constexpr char kId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

std::string Repeat(std::string const& piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

// One row of the decoding table. The text is a std::string so that it can hold a NUL and its size
// still counts the bytes after it; a malformed row ends at its result, as nothing further is
// compared.
struct DecodeCase {
    char const* what;
    std::string text;
    DecodeResult result;
    std::string host = "";
    std::string identifier = "";
    int type = 0;
};

}  // namespace

// Compares the result, host, identifier and type of each row; product and effect are left to
// FieldsInOrder.
TEST(GPUWatchDecode, MessagesAsTheToolReadsThem)
{
    std::string const id = kId;
    std::string const effect = "Crispen";
    // The size rows rest on arithmetic: "H;P;E;" is 6 bytes, the identifier 36 and ";1" 2, so 1025
    // - 44 blanks make 1025 bytes; 1018 'h' and ";;;;;1" make 1024, and there the fifth ';' opens
    // the type text, which reads as 0. Cuts keep whole characters within 255 bytes: 127 of two
    // bytes take 254, 85 of three take 255, 63 of four take 252. Sixteen digits lose their final 1
    // to the 15-byte cut. The literal "\0" "5" is split because "\05" would be one octal escape.
    DecodeCase const cases[] = {
        {"start", "Avid Media Composer;Varnook Reel Basics;Crispen;" + id + ";1", DecodeResult::Ok,
         "Avid Media Composer", id, 1},
        {"end with an empty host", ";P;E;" + id + ";2", DecodeResult::Ok, "", id, 2},
        {"another type only renews", "H;P;E;" + id + ";7", DecodeResult::Ok, "H", id, 7},
        {"the type is read as atoi does", "H;P;E;" + id + ";1x", DecodeResult::Ok, "H", id, 1},
        {"leading blanks and a sign", "H;P;E;" + id + "; -3", DecodeResult::Ok, "H", id, -3},
        {"no number", "H;P;E;" + id + ";x1", DecodeResult::Ok, "H", id, 0},
        {"an empty type", "H;P;E;" + id + ";", DecodeResult::Ok, "H", id, 0},
        {"a fifth ';' stays in the type text", "H;P;E;" + id + ";2;9", DecodeResult::Ok, "H", id, 2},
        {"the type text is cut at 15 bytes", "H;P;E;" + id + ";0000000000000001", DecodeResult::Ok, "H", id, 0},
        {"a number beyond int is no type", "H;P;E;" + id + ";4294967297", DecodeResult::Ok, "H", id, 0},
        {"three separators", "H;P;E;" + id, DecodeResult::MissingSeparator},
        {"none", "Avid Media Composer", DecodeResult::MissingSeparator},
        {"the text ends at a NUL", std::string("H;P;E\0;", 7) + id + ";1", DecodeResult::MissingSeparator},
        {"a NUL in the type", "H;P;E;" + id + std::string(";1\0" "5", 4), DecodeResult::Ok, "H", id, 1},
        {"empty", "", DecodeResult::BadSize},
        {"one byte over the limit", "H;P;E;" + id + ";1" + std::string(1025 - 44, ' '), DecodeResult::BadSize},
        {"exactly the limit", std::string(1024 - 6, 'h') + ";;;;;1", DecodeResult::Ok, std::string(255, 'h'), "", 0},
        {"a long host is cut", std::string(300, 'h') + ";P;E;" + id + ";1", DecodeResult::Ok, std::string(255, 'h'),
         id, 1},
        {"two-byte characters are cut whole", Repeat("\xC3\xA9", 150) + ";P;E;" + id + ";1", DecodeResult::Ok,
         Repeat("\xC3\xA9", 127), id, 1},
        {"three-byte characters fit exactly", Repeat("\xE2\x82\xAC", 100) + ";P;E;" + id + ";1", DecodeResult::Ok,
         Repeat("\xE2\x82\xAC", 85), id, 1},
        {"four-byte characters are cut whole", Repeat("\xF0\x9F\x8E\xAC", 75) + ";P;E;" + id + ";1",
         DecodeResult::Ok, Repeat("\xF0\x9F\x8E\xAC", 63), id, 1},
        {"a long identifier is cut", "H;P;E;" + std::string(300, 'a') + ";1", DecodeResult::Ok, "H",
         std::string(255, 'a'), 1},
        {"a tab is text", "Avid\tMC;P;E;" + id + ";1", DecodeResult::Ok, "Avid\tMC", id, 1},
        {"a host not UTF-8", "Avid \xFF;P;E;" + id + ";1", DecodeResult::NotText},
        {"a control character in the product", "H;P\x01;E;" + id + ";1", DecodeResult::NotText},
        {"a noncharacter in the effect", "H;P;E\xEF\xBF\xBE;" + id + ";1", DecodeResult::NotText},
        {"any bytes in the identifier", "H;P;E;\xFF\x01;1", DecodeResult::Ok, "H", "\xFF\x01", 1},
    };
    for (DecodeCase const& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedMessage message;
        // No row expects this type, so a change to it shows that DecodeMessage wrote to the
        // record.
        message.type = 12345;
        DecodeResult const result = DecodeMessage(c.text.data(), static_cast<long>(c.text.size()), message);
        EXPECT_EQ(result, c.result);
        if (result != DecodeResult::Ok) {
            EXPECT_EQ(message.type, 12345) << "a malformed message leaves the record alone";
            continue;
        }
        EXPECT_EQ(message.host, c.host);
        EXPECT_EQ(message.identifier, c.identifier);
        EXPECT_EQ(message.type, c.type);
    }
}

// Each field holds a different text, so two fields swapped or shifted by one would show.
TEST(GPUWatchDecode, FieldsInOrder)
{
    std::string const text = std::string("H;Varnook Reel Basics;") + "Crispen;" + kId + ";1";
    DecodedMessage message;
    ASSERT_EQ(DecodeMessage(text.data(), static_cast<long>(text.size()), message), DecodeResult::Ok);
    EXPECT_EQ(message.host, "H");
    EXPECT_EQ(message.product, "Varnook Reel Basics");
    EXPECT_EQ(message.effect, "Crispen");
    EXPECT_EQ(message.identifier, kId);
}

TEST(GPUWatchDecode, OnlyTheFirstNBytesCount)
{
    // The sender's buffer holds zeros after the text; whatever lies there is
    // not part of the message.
    std::string const text = std::string("H;P;E;") + kId + ";1";
    // Reading past n would make the type text "15;6;7;8;9" and the type 15 instead of 1.
    std::string const buffer = text + "5;6;7;8;9";
    DecodedMessage message;
    ASSERT_EQ(DecodeMessage(buffer.data(), static_cast<long>(text.size()), message), DecodeResult::Ok);
    EXPECT_EQ(message.type, 1);
    // -1 is what msgrcv returns on failure; unchecked, it would become a huge unsigned size and
    // bound nothing.
    EXPECT_EQ(DecodeMessage(buffer.data(), -1, message), DecodeResult::BadSize);
    EXPECT_EQ(DecodeMessage(nullptr, 10, message), DecodeResult::BadSize);
}

// A malformed key is expected to give 0, which switches the watch off, rather than fall back to
// the user's own key: "12x" and 0x100000000, which needs 33 bits, are both such rows.
TEST(GPUWatchSettings, QueueKeyFromTheEnvironment)
{
    struct Case {
        std::optional<std::string> value;
        key_t key;
    } const cases[] = {
        {std::nullopt, UserQueueKey(geteuid())},
        {"", UserQueueKey(geteuid())},
        {"12345", 12345},
        {"0x52000001", 0x52000001},
        {"4294967295", static_cast<key_t>(0xFFFFFFFFu)},
        {"off", 0},
        {"0", 0},
        {"-5", 0},
        {" 5", 0},
        {"12x", 0},
        {"0x100000000", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.value ? *c.value : "(unset)");
        testsupport::ScopedEnv const env(kGPUWatchKeyVariable, c.value ? c.value->c_str() : nullptr);
        EXPECT_EQ(ConfiguredQueueKey(), c.key);
    }
}

// Computes the key once per user, in a process of that user, and checks that the keys differ.
// Switching users takes root, so otherwise the list holds the caller alone and the test ends as
// skipped after its checks.
TEST(GPUWatchSettings, EachUserHasAKeyOfItsOwn)
{
    testsupport::ScopedEnv const unset(kGPUWatchKeyVariable, nullptr);
    // The key as the user's engines and tool compute it, in a process of
    // that user.
    auto keyOf = [](uid_t user) -> std::optional<key_t> {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return std::nullopt;
        int const status = gltest::AsUser(user, [&] {
            // A variable set in the other process would not change here, so the key comes back
            // through the pipe; a failed or short write returns 1.
            key_t const key = ConfiguredQueueKey();
            return write(pipeEnds[1], &key, sizeof key) == static_cast<ssize_t>(sizeof key) ? 0 : 1;
        });
        // This end must close before the read: with a write end still open here, a child that
        // wrote nothing would leave read waiting forever instead of returning 0.
        close(pipeEnds[1]);
        key_t key = 0;
        ssize_t const n = read(pipeEnds[0], &key, sizeof key);
        close(pipeEnds[0]);
        return status == 0 && n == static_cast<ssize_t>(sizeof key) ? std::optional<key_t>(key) : std::nullopt;
    };
    bool const root = geteuid() == 0;
    std::vector<uid_t> const users = root ? std::vector<uid_t>{0, 1000, 1001, gltest::kOtherUser}
                                          : std::vector<uid_t>{geteuid()};
    // The set drops duplicates, so its size matches the number of users only when all the keys
    // differ.
    std::set<key_t> keys;
    for (uid_t const user : users) {
        SCOPED_TRACE(user);
        std::optional<key_t> const key = keyOf(user);
        ASSERT_TRUE(key.has_value());
        EXPECT_NE(*key, 0);
        if (user == 0) {
            EXPECT_EQ(*key, GPUWatchQueueKey) << "the administrator's is the base key";
        } else {
            EXPECT_NE(*key, GPUWatchQueueKey);
        }
        keys.insert(*key);
    }
    EXPECT_EQ(keys.size(), users.size()) << "no two users share a key";
    if (!root)
        GTEST_SKIP() << "other users' keys take root to compute: only this user's was";
}

// The refused texts break the rules of ParseIntervals: a zero, a missing or third number, a sign,
// letters, or a number above 3600000. Accepted ones turn from milliseconds into seconds, so
// "1500,3000" gives 1.5 and 3.0.
TEST(GPUWatchSettings, IntervalsOnlyTestsShorten)
{
    struct Case {
        char const* text;
        bool ok;
        double reportAge;
        double idleLifetime;
    } const cases[] = {
        {nullptr, false, 30.0, 60.0},     {"1500,3000", true, 1.5, 3.0}, {"1,2", true, 0.001, 0.002},
        {"0,3000", false, 30.0, 60.0},    {"1500", false, 30.0, 60.0},   {"1500,3000,1", false, 30.0, 60.0},
        {"1500,", false, 30.0, 60.0},     {"-1,5", false, 30.0, 60.0},   {"a,b", false, 30.0, 60.0},
        {"9999999,1", false, 30.0, 60.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        // Starts from the defaults for each row, so 30.0 and 60.0 after a refused text show that
        // nothing was written, even where "1500," had a good first number.
        GPUWatchIntervals intervals;
        EXPECT_EQ(ParseIntervals(c.text, intervals), c.ok);
        EXPECT_DOUBLE_EQ(intervals.reportAge, c.reportAge);
        EXPECT_DOUBLE_EQ(intervals.idleLifetime, c.idleLifetime);
    }
}
