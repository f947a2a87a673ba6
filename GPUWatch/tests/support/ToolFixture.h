// A test with its own HOME (where the tool writes its reports), a private
// queue key, and the tool started on that key with short intervals.
#pragma once

#include "Common/OpenGLHelpers/GPUWatchProtocol.h"
#include "Common/OpenGLHelpers/tests/support/WatchQueue.h"
#include "GPUWatch/ToolSettings.h"
#include "GPUWatch/tests/support/ToolProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace watchtest {

// Report age and idle lifetime for tests: seconds, not minutes.
constexpr char kShortIntervals[] = "2000,4000";
constexpr double kReportAge = 2.0;
constexpr double kIdleLifetime = 4.0;

class ToolFixture : public ::testing::Test {
protected:
    ToolFixture() { testsupport::MakeDirs(m_dir / "home"); }
    ~ToolFixture() override { RemoveQueue(m_key); }

    // The environment that gives a tool this test's key and intervals.
    std::vector<EnvChange> ToolEnvironment() const
    {
        return {{GPUWatching::kGPUWatchKeyVariable, std::to_string(m_key)},
                {GPUWatching::kGPUWatchIntervalsVariable, std::string(kShortIntervals)}};
    }

    std::unique_ptr<ToolProcess> Start(std::string const& program, std::vector<EnvChange> extra = {})
    {
        std::vector<EnvChange> env = ToolEnvironment();
        env.insert(env.end(), extra.begin(), extra.end());
        std::string const output = m_dir / ("output" + std::to_string(++m_runs));
        m_outputs.push_back(output);
        auto tool = std::make_unique<ToolProcess>(program, env, output);
        EXPECT_TRUE(tool->Started()) << program;
        return tool;
    }

    // What the last tool started wrote to its standard output.
    std::string Output() const { return m_outputs.empty() ? "" : testsupport::ReadFile(m_outputs.back()); }

    testsupport::TempDir m_dir;
    testsupport::ScopedEnv m_home{"HOME", (m_dir / "home").c_str()};
    key_t m_key = gltest::UnusedQueueKey();

private:
    int m_runs = 0;
    std::vector<std::string> m_outputs;
};

}  // namespace watchtest
