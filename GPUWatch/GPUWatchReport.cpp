/*
 * Turns a pending render into a registry report: the identifier makes the key, the record makes
 * the values, and WriteReport hands both to SetRegistryKeys in one call.
 */
#include "GPUWatch/GPUWatchReport.h"

#include "Common/Mac/RegistryHelper.h"

namespace GPUWatching {

std::string ReportKey(std::string const& identifier)
{
    char key[RegistryHelper::kMaxFileKey + 1] = {};
    RegistryHelper::Normalize(key, sizeof key, (kReportKeyPrefix + identifier).c_str());
    return key;
}

cf::PlistDict ReportValues(GPUWatchMessage const& render)
{
    char occurred[64] = {};
    // ctime_r returns null for a time it cannot express; the report is still built, with an empty
    // time.
    if (!ctime_r(&render.arrival, occurred))
        occurred[0] = '\0';
    cf::PlistDict values;
    values.SetString("HostName", render.host);
    values.SetString("ProductName", render.product);
    values.SetString("EffectName", render.effect);
    values.SetString("OccurredTime", occurred);
    values.SetString("Shown", "false");
    return values;
}

bool WriteReport(std::string const& identifier, GPUWatchMessage const& render)
{
    return RegistryHelper::SetRegistryKeys(ReportKey(identifier).c_str(), ReportValues(render), kUserDomain);
}

}  // namespace GPUWatching
