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

struct FolderOptions {
    EngineKind engine = EngineKind::Real;
    bool glManager = false;
};

// Lays the folder out (once) and answers the plug-in bundle's path.
std::string PluginFolder(FolderOptions const& options);
// The engine executable inside that folder.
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
