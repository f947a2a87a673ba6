// Test main of every test executable: the process gets its own HOME,
// VARNOOK_SYSTEM_ROOT and XDG_RUNTIME_DIR below a temporary folder, so that
// no test reads or writes the real user or machine folders.
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#if defined(RB_TSAN)
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

// The ThreadSanitizer build counts the threads each test process starts, so
// that the run can tell how many cases reach code on a second thread. Every
// thread creation passes here before the sanitizer's own interception. A
// thread is ours when its code lies outside the system's libraries: the
// start routine's object, or for a std::thread (whose routine is the
// standard library's) the object that holds its callable's state.
extern "C" int __interceptor_pthread_create(pthread_t*, pthread_attr_t const*, void* (*)(void*), void*);

namespace {

std::atomic<int> g_ourThreads{0};
std::atomic<int> g_otherThreads{0};

bool IsSystemObject(void const* address)
{
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname)
        return true;
    char const* name = info.dli_fname;
    return std::strncmp(name, "/usr/", 5) == 0 || std::strncmp(name, "/lib", 4) == 0;
}

bool IsStandardLibrary(void const* address)
{
    Dl_info info{};
    return address && dladdr(address, &info) && info.dli_fname && std::strstr(info.dli_fname, "/libstdc++");
}

// One line per test process that ran tests, when RB_THREAD_LOG names a file:
// the threads of ours and the others it started, the program and its filter.
void LogThreads(char const* program)
{
    char const* log = std::getenv("RB_THREAD_LOG");
    if (!log || !*log || ::testing::GTEST_FLAG(list_tests))
        return;
    std::string line = std::to_string(g_ourThreads.load()) + " " + std::to_string(g_otherThreads.load());
    line += std::string(" ") + program + " " + ::testing::GTEST_FLAG(filter) + "\n";
    int const fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    ssize_t const written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, pthread_attr_t const* attr, void* (*start)(void*), void* arg)
{
    void const* code = reinterpret_cast<void const*>(start);
    if (IsStandardLibrary(code) && arg)
        code = *static_cast<void const* const*>(arg);  // the state's vtable
    ++(IsSystemObject(code) ? g_otherThreads : g_ourThreads);
    return __interceptor_pthread_create(thread, attr, start, arg);
}
#endif

namespace testsupport {

namespace {
std::string g_root;
}

std::string const& ProcessRoot() { return g_root; }

}  // namespace testsupport

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    auto root = std::make_unique<testsupport::TempDir>();
    testsupport::g_root = root->path();
    testsupport::MakeDirs(root->path() + "/home");
    testsupport::MakeDirs(root->path() + "/system");
    setenv("HOME", (root->path() + "/home").c_str(), 1);
    setenv("VARNOOK_SYSTEM_ROOT", (root->path() + "/system").c_str(), 1);
    // The GPU watch tool keeps its lock file in the user's private runtime
    // folder.
    std::string const run = root->path() + "/run";
    mkdir(run.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    // GPU renders go unwatched unless a test gives a queue key of its own:
    // no test starts a watch tool by accident or touches the user's queue.
    setenv("VARNOOK_GPUWATCH_KEY", "off", 1);
    // Windows and alerts stay headless even where a display is set; the one
    // toolkit test asks for the toolkit itself.
    setenv("VK_UI", "headless", 1);
    const int result = RUN_ALL_TESTS();
    root.reset();
#if defined(RB_TSAN)
    LogThreads(argv[0]);
#endif
    return result;
}
