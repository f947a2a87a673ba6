// Test main of every test executable: the process gets its own HOME,
// VARNOOK_SYSTEM_ROOT, XDG_RUNTIME_DIR and caches below a temporary folder, so
// that no test reads or writes the real user or machine folders.
#include "tests/support/TempDir.h"

#include "Common/LeakCheck.h"
#include "Platform/ipp/ippi_parallel.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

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

namespace {

// The folder of the process, named to the children of its death tests.
constexpr char kRootVariable[] = "RB_TEST_ROOT";

// Points the user's, the machine's and the caches' folders into the root.
void MoveFoldersInto(std::string const& root)
{
    testsupport::MakeDirs(root + "/home");
    testsupport::MakeDirs(root + "/system");
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("VARNOOK_SYSTEM_ROOT", (root + "/system").c_str(), 1);
    // The GPU watch tool keeps its lock file in the user's private runtime
    // folder.
    std::string const run = root + "/run";
    mkdir(run.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    // What libraries keep for the user besides: fontconfig's cache, the
    // toolkit's and the web engine's data.
    for (auto const& folder : {std::make_pair("XDG_CACHE_HOME", "/cache"), std::make_pair("XDG_CONFIG_HOME", "/config"),
                               std::make_pair("XDG_DATA_HOME", "/data"), std::make_pair("XDG_STATE_HOME", "/state")}) {
        testsupport::MakeDirs(root + folder.second);
        setenv(folder.first, (root + folder.second).c_str(), 1);
    }
    // Mesa's shader cache would find the home folder from the password entry
    // whatever HOME says. It stays in the build folder unless the run names
    // one, shared by the test processes: compiling every shader afresh in
    // each of them costs minutes.
    setenv("MESA_SHADER_CACHE_DIR", RB_TEST_SHADER_CACHE, 0);
}

// GLib's quark table leaves its first block behind when it grows (other
// threads read it without a lock); the library's constructor allocates that
// block. Where the toolkit may run, the leak-checked build loads GLib here
// first while the check pauses, so that only GLib's own load goes unchecked:
// the constructors of the modules that load it later, ours among them, are
// checked.
void LoadGLibFirst()
{
#if RB_LEAK_CHECK
    if (!std::getenv("DISPLAY"))
        return;
    LeakCheckPause glibOwn;
    dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // A death test's child of the threadsafe style runs this main again; the
    // sanitizer may end it before it could clean up, so it takes its
    // parent's folder, which the parent removes.
    char const* parentRoot = std::getenv(kRootVariable);
    bool const deathTestChild = !::testing::GTEST_FLAG(internal_run_death_test).empty() && parentRoot && *parentRoot;
    std::unique_ptr<testsupport::TempDir> root;
    if (deathTestChild) {
        testsupport::g_root = parentRoot;
    } else {
        root = std::make_unique<testsupport::TempDir>();
        testsupport::g_root = root->path();
        setenv(kRootVariable, root->path().c_str(), 1);
    }
    MoveFoldersInto(testsupport::g_root);
    // GPU renders go unwatched unless a test gives a queue key of its own:
    // no test starts a watch tool by accident or touches the user's queue.
    setenv("VARNOOK_GPUWATCH_KEY", "off", 1);
    // Windows and alerts stay headless even where a display is set; the one
    // toolkit test asks for the toolkit itself.
    setenv("VK_UI", "headless", 1);
    // The row bands of every module, the engine bundle's included, aim at 16
    // samples: the small frames of the tests run in several bands.
    setenv(ipp_standin::kBandTargetVariable, "16", 1);
    LoadGLibFirst();
    const int result = RUN_ALL_TESTS();
    root.reset();
#if defined(RB_TSAN)
    LogThreads(argv[0]);
#endif
    return result;
}
