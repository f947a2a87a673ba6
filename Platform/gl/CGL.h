// The current-context calls of CGL over EGL: a context is an EGLContext of
// the one surfaceless Mesa display that the GL manager also uses.
#pragma once

typedef void* CGLContextObj;
typedef int CGLError;
constexpr CGLError kCGLNoError = 0;
constexpr CGLError kCGLBadContext = 10004;

// The OpenGL context current on this thread, or null.
CGLContextObj CGLGetCurrentContext();
// Makes the context current on this thread; null leaves none current.
CGLError CGLSetCurrentContext(CGLContextObj context);
