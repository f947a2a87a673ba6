#include "Platform/host/ExrDwaChunks.h"

#include "Platform/host/ExrChannels.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace avxhost {

namespace {

// The parts of a chunk, numbered as its rules state them.
enum Part { kZlib = 0, kLossy = 1, kRle = 2, kParts = 3 };

struct Rule {
    std::string suffix;
    int part;
    int type;
    bool anyCase;
};

// The rules of the chunks of versions 0 and 1, which do not carry their own.
std::vector<Rule> LegacyRules()
{
    std::vector<Rule> rules;
    for (char const* suffix : {"r", "red", "g", "grn", "green", "b", "blu", "blue", "y", "by", "ry"})
        for (int type : {EXR_PIXEL_HALF, EXR_PIXEL_FLOAT})
            rules.push_back({suffix, kLossy, type, true});
    for (int type : {EXR_PIXEL_UINT, EXR_PIXEL_HALF, EXR_PIXEL_FLOAT})
        rules.push_back({"a", kRle, type, true});
    return rules;
}

std::uint64_t Little64(std::string const& bytes, std::size_t at)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// A version 2 chunk's rules: each a suffix and its 0, a byte of the CSC
// index + 1 (high four bits), the part (next two) and whether case counts
// (lowest), and a byte of the pixel type. Bytes the library would take
// another way than it wrote them are refused.
bool ParseRules(std::string const& leader, std::vector<Rule>* rules, std::string* why)
{
    std::size_t const start = 11 * 8;
    if (leader.size() < start + 2) {
        *why = "has a DWA leader cut short";
        return false;
    }
    std::size_t const size =
        static_cast<unsigned char>(leader[start]) | static_cast<std::size_t>(static_cast<unsigned char>(leader[start + 1])) << 8;
    if (size < 2 || start + size > leader.size()) {
        *why = "has DWA channel rules cut short";
        return false;
    }
    for (std::size_t at = start + 2; at < start + size;) {
        std::size_t const end = leader.find('\0', at);
        if (end == std::string::npos || end + 2 >= start + size || end - at > 255) {
            *why = "has broken DWA channel rules";
            return false;
        }
        signed char const packed = static_cast<signed char>(leader[end + 1]);
        signed char const type = static_cast<signed char>(leader[end + 2]);
        int const csc = (packed >> 4) - 1;
        int const part = (packed >> 2) & 3;
        if (csc < -1 || csc >= 3 || part >= kParts || type < 0 || type > EXR_PIXEL_FLOAT) {
            *why = "has broken DWA channel rules";
            return false;
        }
        rules->push_back({leader.substr(at, end - at), part, type, (packed & 1) != 0});
        at = end + 3;
    }
    return true;
}

// The part a channel goes to: that of the last rule its name's suffix (what
// follows its last '.') and type match. A rule that ignores case compares
// the suffix in lower case with its own as it stands.
int PartOf(std::vector<Rule> const& rules, exr_attr_chlist_entry_t const& channel)
{
    std::string suffix(channel.name.str, static_cast<std::size_t>(channel.name.length));
    suffix = suffix.substr(suffix.find_last_of('.') + 1);
    std::string lower = suffix;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    int part = kZlib;
    for (Rule const& rule : rules)
        if (rule.type == channel.pixel_type && (rule.anyCase ? lower : suffix) == rule.suffix)
            part = rule.part;
    return part;
}

std::string Declared(exr_attr_chlist_t const& channels)
{
    std::string list;
    for (int i = 0; i < channels.num_channels; ++i) {
        exr_attr_chlist_entry_t const& c = channels.entries[i];
        list += (i ? ", " : "") + std::string(c.name.str, static_cast<std::size_t>(c.name.length)) + " " +
                std::to_string(c.x_sampling) + " x " + std::to_string(c.y_sampling);
    }
    return list;
}

}  // namespace

bool DwaLeaderFits(std::string const& leader, exr_attr_chlist_t const& channels, exr_chunk_info_t const& chunk,
                   std::string* why)
{
    if (leader.size() < 11 * 8) {
        *why = "has a DWA leader cut short";
        return false;
    }
    std::uint64_t const version = Little64(leader, 0);
    if (version > 2) {
        *why = "holds DWA data of version " + std::to_string(version) + ", which the OpenEXR library does not read";
        return false;
    }
    std::vector<Rule> rules;
    if (version < 2)
        rules = LegacyRules();
    else if (!ParseRules(leader, &rules, why))
        return false;

    // What each part takes: 8 x 8 blocks of the lossy part, bytes of the
    // others.
    std::uint64_t takes[kParts] = {0, 0, 0};
    for (int i = 0; i < channels.num_channels; ++i) {
        exr_attr_chlist_entry_t const& channel = channels.entries[i];
        std::uint64_t const width = static_cast<std::uint64_t>(
            SamplesBetween(channel.x_sampling, chunk.start_x, static_cast<long long>(chunk.start_x) + chunk.width - 1));
        std::uint64_t const height = static_cast<std::uint64_t>(
            SamplesBetween(channel.y_sampling, chunk.start_y, static_cast<long long>(chunk.start_y) + chunk.height - 1));
        int const part = PartOf(rules, channel);
        if (part == kLossy && channel.pixel_type == EXR_PIXEL_UINT) {
            // Its decoder writes halves: half of each sample's bytes.
            *why = "has DWA channel rules that put the whole-number channel " +
                   std::string(channel.name.str, static_cast<std::size_t>(channel.name.length)) + " in the lossy part";
            return false;
        }
        if (part == kLossy)
            takes[kLossy] += (width + 7) / 8 * ((height + 7) / 8);
        else
            takes[part] += width * height * (channel.pixel_type == EXR_PIXEL_HALF ? 2 : 4);
    }
    struct Count {
        int part;
        std::size_t index;
        char const* what;
    };
    Count const counts[] = {
        {kLossy, 9, "blocks of 8 x 8 samples in its lossy part"},
        {kRle, 7, "bytes in its RLE part"},
        {kZlib, 1, "bytes in its zlib part"},
    };
    for (Count const& count : counts) {
        std::uint64_t const holds = Little64(leader, count.index * 8);
        if (holds != takes[count.part]) {
            *why = "holds " + std::to_string(holds) + " DWA " + count.what + " where its channels as declared (" +
                   Declared(channels) + ") take " + std::to_string(takes[count.part]);
            return false;
        }
    }
    return true;
}

}  // namespace avxhost
