// The process's resident memory (RSS) around the engine's renders, as a host
// sees it: the engine bundle loaded with dlopen, one render of every effect
// at its defaults on a 3840x2160 float frame (another size with
// `rb_memory_bench <width> <height>`), then the effects and the library
// released and the host asking whether the engine may unload, as the
// plug-in does when it lets the engine go. Prints the RSS after each step.
#include "Effects/EffectInterfaces.h"
#include "Effects/tests/EffectDefaults.h"
#include "bench/ParamHost.h"

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

double ResidentMiB()
{
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double MallocMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void Report(char const* step)
{
    std::printf("%-48s RSS %8.1f MiB   C library in use %8.1f MiB\n", step, ResidentMiB(), MallocMiB());
}

struct Free {
    void operator()(unsigned char* p) const { std::free(p); }
};

}  // namespace

int main(int argc, char** argv)
{
    const int width = argc > 2 ? std::atoi(argv[1]) : 3840;
    const int height = argc > 2 ? std::atoi(argv[2]) : 2160;
    if (width < 1 || height < 1 || width > 16384 || height > 16384) {
        std::fprintf(stderr, "usage: %s [width height]\n", argv[0]);
        return 2;
    }
    void* module = dlopen(RB_ENGINE_EXECUTABLE, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "cannot load the engine: %s\n", dlerror());
        return 1;
    }
    auto getLibrary = reinterpret_cast<GetEffectsLibraryProc>(dlsym(module, "GetEffectsLibrary"));
    auto canUnload = reinterpret_cast<CanUnloadDLLNowProc>(dlsym(module, "CanUnloadDLLNow"));
    if (!getLibrary || !canUnload) {
        std::fprintf(stderr, "the engine lacks its exports\n");
        return 1;
    }
    IEffectLibrary* library = getLibrary();
    if (!library) {
        std::fprintf(stderr, "no library object\n");
        return 1;
    }

    // The host's frames, touched, for the whole run.
    const int stride = width * 16;
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    std::unique_ptr<unsigned char, Free> src(static_cast<unsigned char*>(std::aligned_alloc(64, bytes)));
    std::unique_ptr<unsigned char, Free> dst(static_cast<unsigned char*>(std::aligned_alloc(64, bytes)));
    if (!src || !dst) {
        std::fprintf(stderr, "no memory for the frames\n");
        return 1;
    }
    float* pixels = reinterpret_cast<float*>(src.get());
    for (std::size_t i = 0; i < bytes / sizeof(float); ++i)
        pixels[i] = static_cast<float>((i * 2654435761u) % 1000) / 1000.0f;
    std::memset(dst.get(), 0, bytes);
    std::printf("%dx%d float frames of %.1f MiB\n", width, height, static_cast<double>(bytes) / (1024.0 * 1024.0));
    Report("engine loaded, host frames made");

    FrameParams s{}, d{};
    s.data = src.get();
    d.data = dst.get();
    s.width = d.width = width;
    s.height = d.height = height;
    s.stride = d.stride = stride;
    s.depth = d.depth = 16;
    s.format = d.format = PixelFormatBGRA32F;
    RenderInfo info{};
    info.nSize = sizeof(RenderInfo);
    info.dwFlags = 0x0F;
    info.dPixelAspect = 1.0;
    info.nField = 3;
    info.dFrameRate = 25.0;
    info.dDuration = 1.0;
    for (unsigned index = 0;; ++index) {
        IVideoEffect* effect = library->CreateEffect(index);
        if (!effect)
            break;
        rbbench::ParamHost host(effecttest::DefaultValues(effect));
        const bool rendered = effect->Render(&host, &s, nullptr, &d, &info);
        char step[64];
        std::snprintf(step, sizeof(step), "rendered %s%s", effect->GetName(), rendered ? "" : " (failed)");
        effect->Release();
        Report(step);
    }
    Report("every effect released");
    library->Release();
    Report("library object released");
    const int answer = canUnload();
    char step[64];
    std::snprintf(step, sizeof(step), "CanUnloadDLLNow answered %d", answer);
    Report(step);
    return 0;
}
