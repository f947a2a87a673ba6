// The update check's reading of the site's answer. Whatever the bytes, the
// message is one of the known texts or an offer, and an offer always ends
// with the note.
#include "Services/CheckUpdate.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A text shorter than the prefix compares unequal, so it needs no length test of its own.
bool StartsWith(std::string const& text, char const* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

bool EndsWith(std::string const& text, char const* suffix)
{
    const std::size_t n = std::strlen(suffix);
    // The length test must come first: with a shorter text the unsigned subtraction would wrap,
    // and compare would throw for a position past the end.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    CCheckUpdate check(nullptr);
    check.ProcessXML(reinterpret_cast<char const*>(data), size, "reelbasics", "Avid Media Composer", 151001);
    const std::string message = check.GetMessage().ConstData();
    if (check.IsUpdateAvailable()) {
        RB_FUZZ_CHECK(StartsWith(message, "Latest available version "), "an offer without its heading");
        RB_FUZZ_CHECK(EndsWith(message, "Note that the NLE must be closed for the install to take place."),
                      "an offer without the note");
    } else {
        RB_FUZZ_CHECK(message == "You have the most current version." ||
                          message == "Can't get data about new updates from the server.",
                      "an unknown message");
    }
    const bool openable = check.HasOpenableDownloadPath();
    std::string scheme = check.GetDownloadPath().ConstData();
    scheme = scheme.substr(0, scheme.find(':') == std::string::npos ? 0 : scheme.find(':') + 3);
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // Checked in one direction only: a web address may still be reported as not openable.
    RB_FUZZ_CHECK(!openable || scheme == "http://" || scheme == "https://", "an openable address that is no web address");
    return 0;
}
