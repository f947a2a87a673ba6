// The installer record as the host plug-in reads it: the bytes of a record
// file, read through the registry from the user's Preferences, give a list in
// which every name is in the record as a string above 0, in the map's order
// (longer names first), each once.
#include "Common/Mac/RegistryHelper.h"
#include "EffectSelector/InstalledEffectsReader.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A key of its own, so that no record in the shared "/tmp/" answers first.
std::string const kKey = "Fuzz Installed Effects " + std::to_string(getpid());
std::string g_file;
// One home folder per process, removed when it exits: libFuzzer ends its
// runs with exit(). A crash leaves its folder behind with the finding.
std::string g_home;

void RemoveHome()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_home, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char const* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/rbfuzz.XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    std::string const folder = pattern;
    g_home = folder;
    std::atexit(RemoveHome);
    setenv("HOME", folder.c_str(), 1);
    std::string const preferences = folder + "/Library/Preferences";
    std::string const library = folder + "/Library";
    mkdir(library.c_str(), 0700);
    mkdir(preferences.c_str(), 0700);
    g_file = preferences + "/" + RegistryHelper::FileName(kKey.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    FILE* file = std::fopen(g_file.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    Vector<VKString> const installed = InstalledEffectsReader::GetInstalledEffects(VKString(kKey.c_str()));
    RB_FUZZ_CHECK(InstalledEffectsReader::IsSupportSingleEffectInstall(VKString(kKey.c_str())) == !installed.empty(),
                  "single-effect installation disagrees with the list");
    cf::PlistDict record;
    cf::ParsePlist(reinterpret_cast<char const*>(data), size, record);
    cf::PlistValue const* effects = record.Find(InstalledEffectsReader::effectsKey);
    for (std::size_t i = 0; i < installed.size(); ++i) {
        RB_FUZZ_CHECK(effects && effects->IsDict(), "a list without a record");
        std::string const name(installed[i].ConstData(), installed[i].Size());
        cf::PlistValue const* value = effects->Dict()->Find(name);
        RB_FUZZ_CHECK(value && value->IsString(), "a name the record does not hold");
        RB_FUZZ_CHECK(VKString(value->String().c_str()).GetLong(0) > 0, "a name the record does not install");
        RB_FUZZ_CHECK(installed.indexOf(installed[i]) == i, "a name listed twice");
        RB_FUZZ_CHECK(i == 0 || installed[i - 1] < installed[i], "names out of order");
    }
    return 0;
}
