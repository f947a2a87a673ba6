/*
 * Checks how a bundle is created from a folder, names its executable, looks up functions and finds
 * auxiliary executables. Each test lays out its own bundle in a temporary folder, with or without
 * the executable, and releases what it created at the end. An ASSERT guards each created bundle
 * that is used further, so a failed creation ends the test there.
 */
#include "Platform/cf/Bundle.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using testsupport::MakeDirs;
using testsupport::TempDir;

// <dir>/Probe.bundle with the probe as its executable (a link, as the test
// fixtures of the plug-in lay bundles out).
std::string MakeProbeBundle(TempDir const& dir, bool withExecutable)
{
    std::string const bundle = dir / "Probe.bundle";
    MakeDirs(bundle + "/Contents/MacOS");
    if (withExecutable) {
        // The link is named like the folder without its extension, which is the executable path
        // the tests expect. EXPECT is used because a fatal assertion needs a function that returns
        // void.
        EXPECT_EQ(symlink(RB_BUNDLE_PROBE, (bundle + "/Contents/MacOS/Probe").c_str()), 0);
    }
    return bundle;
}

TEST(Bundle, ExistsWhenItsFolderDoes)
{
    TempDir dir;
    EXPECT_EQ(CFBundleCreate(""), nullptr);
    EXPECT_EQ(CFBundleCreate(dir / "Missing.bundle"), nullptr);
    testsupport::WriteFile(dir / "File.bundle", "not a folder");
    EXPECT_EQ(CFBundleCreate(dir / "File.bundle"), nullptr);

    // The slash at the end must not show up in the path the bundle reports.
    CFBundleRef bundle = CFBundleCreate(MakeProbeBundle(dir, true) + "/");
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(CFBundleGetPath(bundle), dir / "Probe.bundle");
    EXPECT_EQ(CFBundleGetExecutablePath(bundle), dir / "Probe.bundle/Contents/MacOS/Probe");
    CFBundleRelease(bundle);
}

TEST(Bundle, LoadsItsExecutableOnTheFirstLookup)
{
    TempDir dir;
    CFBundleRef bundle = CFBundleCreate(MakeProbeBundle(dir, true));
    ASSERT_NE(bundle, nullptr);
    // Calling the function proves more than a non-null pointer would: 42 can only come from the
    // probe's own code.
    auto answer = reinterpret_cast<int (*)()>(CFBundleGetFunctionPointerForName(bundle, "BundleProbeAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, "NoSuchExport"), nullptr);
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, nullptr), nullptr);
    CFBundleRelease(bundle);
}

TEST(Bundle, WithoutItsExecutableHasNoSymbols)
{
    TempDir dir;
    CFBundleRef bundle = CFBundleCreate(MakeProbeBundle(dir, false));
    // A missing executable does not prevent creation; it shows only when a function is looked up.
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, "BundleProbeAnswer"), nullptr);
    CFBundleRelease(bundle);
    CFBundleRelease(nullptr);
}

TEST(Bundle, AuxiliaryExecutablesLieInItsMacOSFolder)
{
    TempDir dir;
    CFBundleRef bundle = CFBundleCreate(MakeProbeBundle(dir, true));
    // The helper is a folder, so an auxiliary executable need not be a plain file.
    MakeDirs(dir / "Probe.bundle/Contents/MacOS/Helper.bundle");
    EXPECT_EQ(CFBundleCopyAuxiliaryExecutablePath(bundle, "Helper.bundle"),
              dir / "Probe.bundle/Contents/MacOS/Helper.bundle");
    EXPECT_EQ(CFBundleCopyAuxiliaryExecutablePath(bundle, "Missing.bundle"), "");
    // Joined to the MacOS folder, an empty name would give a path that exists, so this case is
    // tested apart from the missing one.
    EXPECT_EQ(CFBundleCopyAuxiliaryExecutablePath(bundle, ""), "");
    EXPECT_EQ(CFBundleCopyAuxiliaryExecutablePath(nullptr, "Helper.bundle"), "");
    CFBundleRelease(bundle);
}

}  // namespace
