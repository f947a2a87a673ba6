// Process locales for the tests that show the strings ignore the locale:
// "C", "C.UTF-8", and a German Latin-1 locale compiled on the fly with
// localedef (decimal comma, and a tolower that folds the bytes of UTF-8
// letters), since the machine may have no such locale installed.
#pragma once

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

namespace localetest {

constexpr char const* kLatin1Comma = "de_DE.ISO-8859-1";

// The folder holding the compiled locale, or "" when localedef is missing.
inline std::string const& LocaleFolder()
{
    static std::string const folder = [] {
        std::string const dir = testsupport::ProcessRoot() + "/locales";
        testsupport::MakeDirs(dir);
        std::string const cmd = std::string("localedef -i de_DE -f ISO-8859-1 '") + dir + "/" +
                                kLatin1Comma + "' >/dev/null 2>&1";
        // localedef exits 1 on mere warnings; whether setlocale takes it decides.
        (void)std::system(cmd.c_str());
        return dir;
    }();
    return folder;
}

// Switches the whole process to a locale for the life of the object.
class ScopedLocale {
public:
    explicit ScopedLocale(char const* name) : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        if (std::string(name) == kLatin1Comma)
            m_locpath = std::make_unique<testsupport::ScopedEnv>("LOCPATH", LocaleFolder().c_str());
        m_ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    ScopedLocale(ScopedLocale const&) = delete;
    ScopedLocale& operator=(ScopedLocale const&) = delete;

    bool ok() const { return m_ok; }

private:
    std::string m_previous;
    std::unique_ptr<testsupport::ScopedEnv> m_locpath;
    bool m_ok = false;
};

// Runs probe under every locale and returns its answers, first "C". A locale
// that cannot be set is left out (the test names it in a message).
template <typename Probe>
std::vector<std::pair<std::string, typename std::invoke_result<Probe>::type>> UnderEachLocale(
    Probe probe)
{
    std::vector<std::pair<std::string, typename std::invoke_result<Probe>::type>> results;
    for (char const* name : {"C", "C.UTF-8", kLatin1Comma}) {
        ScopedLocale locale(name);
        if (locale.ok())
            results.emplace_back(name, probe());
    }
    return results;
}

}  // namespace localetest
