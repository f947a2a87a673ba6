// The plug-in as the editor sees it in a test: a plug-in folder laid out
// from links to the build outputs (the plug-in, an engine, optionally the GL
// manager as the engine's auxiliary executable) below the process's
// temporary root, loaded once per process by the stand-in editor.
#pragma once

#include "Platform/host/Editor.h"

#include <memory>
#include <string>

namespace mchosttest {

enum class EngineKind {
    Real,       // the engine bundle
    Fake,       // the test double
    None,       // no engine folder
    NoExport,   // an engine folder whose executable lacks GetEffectsLibrary
};

enum class GLManagerKind {
    None,
    Present,   // the GL manager as the engine's auxiliary executable
    NoExport,  // a bundle there whose executable lacks GetResourceManagerGL
};

// Where the engine lies: beside the plug-in, or in the product's folder
// below the machine's (VARNOOK_SYSTEM_ROOT) or the user's (HOME)
// "Library/Application Support/Varnook".
enum class EngineLocation { BesidePlugin, Machine, User };

struct FolderOptions {
    EngineKind engine = EngineKind::Real;
    GLManagerKind glManager = GLManagerKind::None;
    EngineLocation location = EngineLocation::BesidePlugin;
};

// The plug-in bundle's path in a folder laid out so. The folders with the
// engine beside the plug-in are made by the build; the others below the
// process's temporary root (the real engine only, without a GL manager).
std::string PluginFolder(FolderOptions const& options);
// The engine executable as the fixture laid it out.
std::string EngineInFolder();

// The editor with the plug-in loaded from the folder and registered; what
// the plug-in printed while it was loaded. Aborts the test program when the
// plug-in cannot be loaded.
struct LoadedPlugin {
    std::unique_ptr<avxhost::Editor> editor;
    std::string loadOutput;
};
LoadedPlugin& Plugin(FolderOptions const& options);

// What `body` prints to standard output.
template <class Body>
std::string Printed(Body&& body);

}  // namespace mchosttest

#include <gtest/gtest.h>

namespace mchosttest {

// A test over the plug-in loaded from a folder laid out so: it starts with
// no host fault armed and leaves none, and no host object outlives it.
class PluginTest : public testing::Test {
protected:
    explicit PluginTest(FolderOptions const& options) : m_options(options) {}
    void SetUp() override;
    void TearDown() override;

private:
    FolderOptions m_options;
    int m_live = 0;
};

}  // namespace mchosttest

#include <cstdio>

template <class Body>
std::string mchosttest::Printed(Body&& body)
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
