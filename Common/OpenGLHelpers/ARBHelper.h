// GL entry-point lookup in the GL library and the extension-string test.
#pragma once

class ARBHelper {
public:
    // The entry point from the GL library, or null when the library or the
    // name is missing. The library is opened on first use and kept; a failed
    // open is tried again on the next call.
    static void* GetProcAddress(char const* name);

    // True when `name` occurs as a whole word in glGetString(GL_EXTENSIONS)
    // of the current context.
    static bool IsExtensionSupported(char const* name);

    // The same whole-word test on a given extension string; null answers false.
    static bool IsExtensionInString(char const* extensions, char const* name);
};
