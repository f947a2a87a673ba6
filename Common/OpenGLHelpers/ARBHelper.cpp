#include "Common/OpenGLHelpers/ARBHelper.h"

#include <GL/gl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstring>

namespace {

// The GL dispatch library. eglGetProcAddress cannot stand in for it: it
// answers non-null even for names that do not exist.
constexpr char kGLLibrary[] = "libGL.so.1";

void* GLLibrary()
{
    static std::atomic<void*> handle{nullptr};
    void* h = handle.load(std::memory_order_acquire);
    if (h)
        return h;
    h = dlopen(kGLLibrary, RTLD_LAZY);
    if (!h)
        return nullptr;
    void* expected = nullptr;
    if (!handle.compare_exchange_strong(expected, h, std::memory_order_acq_rel)) {
        // Another thread opened it first; drop our extra reference.
        dlclose(h);
        h = expected;
    }
    return h;
}

}  // namespace

void* ARBHelper::GetProcAddress(char const* name)
{
    void* library = GLLibrary();
    return library && name ? dlsym(library, name) : nullptr;
}

bool ARBHelper::IsExtensionSupported(char const* name)
{
    return IsExtensionInString(reinterpret_cast<char const*>(glGetString(GL_EXTENSIONS)), name);
}

bool ARBHelper::IsExtensionInString(char const* extensions, char const* name)
{
    if (!extensions || !name || !*name)
        return false;
    std::size_t const n = std::strlen(name);
    for (char const* hit = std::strstr(extensions, name); hit; hit = std::strstr(hit + 1, name)) {
        bool const starts = hit == extensions || hit[-1] == ' ';
        bool const ends = hit[n] == ' ' || hit[n] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}
