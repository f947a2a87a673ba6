/*
 * Maps CGL's current-context calls to EGL without any surface. A context is made current on the
 * Mesa display that Display opens at its first use, while clearing goes through whichever display
 * is current on the thread. Both calls select desktop OpenGL first, because EGL starts a thread
 * with OpenGL ES.
 */
#include "Platform/gl/CGL.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace {

EGLDisplay Display()
{
    // The static makes the set-up run once, even with several threads; a failure is kept and not
    // tried again.
    static EGLDisplay const display = [] {
        EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY && !eglInitialize(d, nullptr, nullptr))
            d = EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}

}  // namespace

CGLContextObj CGLGetCurrentContext()
{
    // The current context is kept per client API.
    eglBindAPI(EGL_OPENGL_API);
    EGLContext const context = eglGetCurrentContext();
    return context == EGL_NO_CONTEXT ? nullptr : context;
}

CGLError CGLSetCurrentContext(CGLContextObj context)
{
    eglBindAPI(EGL_OPENGL_API);
    if (!context) {
        // With nothing current there is nothing to clear, and that counts as success.
        EGLDisplay const current = eglGetCurrentDisplay();
        if (current == EGL_NO_DISPLAY)
            return kCGLNoError;
        return eglMakeCurrent(current, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) ? kCGLNoError
                                                                                       : kCGLBadContext;
    }
    EGLDisplay const display = Display();
    if (display == EGL_NO_DISPLAY)
        return kCGLBadContext;
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context))
               ? kCGLNoError
               : kCGLBadContext;
}
