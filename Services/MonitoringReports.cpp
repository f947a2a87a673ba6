// The GPU crash reports that the GPU watch tool leaves in the user's
// Preferences: each one not shown yet of an effect of this engine is shown
// once, and the user may switch the product to CPU rendering.
#include "Services/EngineServices.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/cf/Folders.h"
#include "Platform/ui/Alert.h"

namespace {

std::atomic<bool> bMonitoringReportsAreChecked{false};

const char kReportPrefix[] = "com.varnook.common.monitoring.reports.";
// Effects are asked for by index; a build may leave some out.
constexpr unsigned kEffectIndexLimit = 256;

void RemoveAll(std::string& text, std::string const& piece)
{
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) text.erase(at, piece.size());
}

// The names of the library's effects: the only names a report may put in
// front of the user. The name in a report comes from whoever wrote to the
// watch tool's queue.
std::vector<std::string> EffectNames(IEffectLibrary* library)
{
    std::vector<std::string> names;
    if (!library) return names;
    for (unsigned index = 0; index < kEffectIndexLimit; ++index) {
        IVideoEffect* effect = library->CreateEffect(index);
        if (!effect) continue;
        if (char const* name = effect->GetName()) names.emplace_back(name);
        effect->Release();
    }
    return names;
}

bool EqualsIgnoringCase(char const* a, char const* b)
{
    for (; *a && *b; ++a, ++b) {
        const char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

}  // namespace

void ResetMonitoringReportsCheckForTesting() { bMonitoringReportsAreChecked = false; }

void CEngineServices::CheckMonitoringReports()
{
    if (bMonitoringReportsAreChecked.exchange(true)) return;

    std::string folder;
    if (FSFindFolder(kUserDomain, kPreferencesFolderType, kDontCreateFolder, &folder) != noErr) return;

    // Sorted, so reports come in the same order on every run.
    std::vector<std::string> names;
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        const std::string name = entry.path().filename().string();
        if (name.compare(0, std::strlen(kReportPrefix), kReportPrefix) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) return;
    const std::vector<std::string> effects = EffectNames(m_pEffectsLibrary.load());

    for (std::string const& name : names) {
        std::string key = name;
        RemoveAll(key, "com.varnook.");
        RemoveAll(key, ".plist");
        char effectName[1024] = {};
        char productName[1024] = {};
        char shown[64] = {};
        GetRegistryKey(key.c_str(), "EffectName", effectName, sizeof(effectName));
        GetRegistryKey(key.c_str(), "ProductName", productName, sizeof(productName));
        GetRegistryKey(key.c_str(), "Shown", shown, sizeof(shown));
        // Missing or anything else: shown already, or not completely written.
        if (!EqualsIgnoringCase(shown, "false")) continue;
        // Not one of this engine's effects: not a report its renders made.
        // It stays as it is.
        if (std::find(effects.begin(), effects.end(), effectName) == effects.end()) continue;

        // Before asking, so the report is never shown again whatever happens.
        SetRegistryKey(key.c_str(), "Shown", "true");

        ui::AlertRequest alert;
        alert.title = "Warning";
        alert.message = std::string(effectName) +
                        " detected a crash occurred in the GPU the last time it was run." +
                        " Please verify that your video drivers are up to date. Choose Okay to run in software or "
                        "Cancel to continue with the GPU.";
        alert.defaultButton = "Okay";
        alert.alternateButton = "Cancel";
        // Nobody to ask: keep the GPU.
        alert.unattendedAnswer = ui::AlertButton::Alternate;
        if (ui::RunAlert(alert) != ui::AlertButton::Default) continue;

        std::string productKey;
        for (char c : std::string(productName)) {
            if (c == ' ') continue;
            productKey += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        productKey += "formac3.0";
        SetRegistryKey(productKey.c_str(), kForcedCPU, "yes");
    }
}
