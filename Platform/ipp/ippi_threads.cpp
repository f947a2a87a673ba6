// OpenCV's parallel loops on threads of our own, for the ThreadSanitizer
// build only. OpenCV runs its loops on TBB's workers, whose synchronisation
// the sanitizer cannot see, so every band written there would be reported as
// a race. Here each loop starts plain std::threads and joins them, which the
// sanitizer follows. The stripes are OpenCV's own, whatever runs them, so the
// row bands and their results are those of the normal build.
#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ipp_standin {
namespace {

char const kName[] = "reel-basics-threads";

// Index of the running thread within the loop it works on: 0 on the caller.
thread_local int t_threadIndex = 0;
thread_local bool t_inLoop = false;

class OwnThreads final : public cv::parallel::ParallelForAPI {
public:
    void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override
    {
        const int threads = std::min(tasks, m_threads.load());
        // A loop inside a loop runs on the thread that meets it, as OpenCV's do.
        if (threads < 2 || t_inLoop) {
            body(0, tasks, data);
            return;
        }
        std::mutex failureLock;
        std::exception_ptr failure;
        // Stripe i goes to thread i % threads: every thread gets stripes, so
        // the sanitizer sees the bands of one loop written on several threads
        // even when they are quick.
        auto work = [&](int index, int stride) {
            t_threadIndex = index;
            t_inLoop = true;
            try {
                for (int task = index; task < tasks; task += stride)
                    body(task, task + 1, data);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (!failure)
                    failure = std::current_exception();
            }
            t_inLoop = false;
            t_threadIndex = 0;
        };
        std::vector<std::thread> helpers;
        helpers.reserve(static_cast<std::size_t>(threads - 1));
        int started = 1;
        try {
            for (; started < threads; ++started)
                helpers.emplace_back(work, started, threads);
        } catch (std::system_error const&) {
            // The stripes of helpers that could not start run on the caller.
        }
        work(0, threads);
        for (int index = started; index < threads; ++index)
            work(index, threads);
        for (std::thread& helper : helpers)
            helper.join();
        if (failure)
            std::rethrow_exception(failure);
    }

    int getThreadNum() const override { return t_threadIndex; }
    int getNumThreads() const override { return m_threads.load(); }

    // OpenCV's meaning: 0 runs loops on the caller alone, a negative count
    // asks for the default.
    int setNumThreads(int count) override
    {
        const int previous = m_threads.load();
        m_threads.store(count < 0 ? DefaultThreads() : std::max(1, count));
        return previous;
    }

    char const* getName() const override { return kName; }

private:
    static int DefaultThreads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

    std::atomic<int> m_threads{DefaultThreads()};
};

// Installed before main, by the program: a plug-in it loads must not install
// a loop runner whose code leaves with the plug-in.
bool Install()
{
    cv::parallel::setParallelForBackend(std::make_shared<OwnThreads>());
    return true;
}

}  // namespace
}  // namespace ipp_standin

// Named on the link line of every program that links the image primitives
// (Platform/ipp/CMakeLists.txt), so that this file is never left out.
extern "C" {
extern bool const rb_ipp_own_threads;
bool const rb_ipp_own_threads = ipp_standin::Install();
}
