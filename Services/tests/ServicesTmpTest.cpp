// The services never read the "/tmp/" registry folder that the shared
// registry consults first.
#include "Services/EngineServices.h"

#include "Common/Mac/RegistryHelper.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

TEST(ServicesTmpTest, TmpValuesAreNotRead)
{
    // A product of this process's own, so no other file in "/tmp/" is touched.
    const std::string product = "Services Tmp Test " + std::to_string(getpid());
    const std::string file = "/tmp/" + RegistryHelper::FileName(product.c_str());
    ASSERT_TRUE(RegistryHelper::SetRegistryKeyAtPath(product.c_str(), "Forced CPU", "yes", "/tmp/"));

    char value[60] = {};
    EXPECT_TRUE(RegistryHelper::GetRegistryKey(product.c_str(), "Forced CPU", value, 59));
    EXPECT_STREQ(value, "yes");  // the shared registry sees it

    CEngineServices* services = new CEngineServices;
    const VKProductVersion version = {3, 0, 0, nullptr};
    services->SetProductInfo(product.c_str(), &version);
    services->Init(nullptr, nullptr, 21);
    EXPECT_FALSE(services->ForceUseCPU());

    // The user's value is read whatever "/tmp/" holds.
    ASSERT_TRUE(RegistryHelper::SetRegistryKeyAtPath(product.c_str(), "Forced CPU", "no", "/tmp/"));
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(product.c_str(), "Forced CPU", "yes", kUserDomain));
    services->UpdateGPUFlags();
    EXPECT_TRUE(services->ForceUseCPU());
    services->Release();

    EXPECT_EQ(std::remove(file.c_str()), 0);
}

}  // namespace
