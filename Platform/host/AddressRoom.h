// Room in the address space for the GL driver the plug-in starts.
//
// Mesa's software GL does not survive running out of address space: under
// an address-space limit (ulimit -v) it crashes inside the plug-in's render
// instead of failing. What it takes grows with the threads it starts:
// llvmpipe starts LP_NUM_THREADS rasteriser threads (by default one per
// processor the process may run on, none on a single processor, at most 32),
// each with a compute thread beside it, and every thread costs its stack and,
// while glibc has malloc arenas to give (MALLOC_ARENA_MAX), an arena of its
// own. The editor therefore renders only while that much address space
// remains beside it. A process that never starts the GL needs none of it.
#pragma once

#include <cstddef>
#include <string>

namespace avxhost {

// What the GL driver's room depends on, as this process would start it.
struct GLDriverShape {
    int threads = 0;              // rasteriser threads
    std::size_t stackBytes = 0;   // a new thread's stack
    int arenas = 0;               // the most malloc arenas the process has
};

// The shape from the process: its processors, LP_NUM_THREADS, the stack
// limit and MALLOC_ARENA_MAX.
GLDriverShape CurrentGLDriverShape();

// The address space the GL driver takes when it starts and renders a frame.
std::size_t GLDriverRoom(GLDriverShape const& shape);

// Whether a GL manager is loaded in the process: the plug-in loads it with
// an effect instance and then starts the GL on the first render of an effect
// that has a GPU path, even when the user forced CPU rendering (it asks the
// GL what the effect can do before it reads that setting).
bool GLManagerLoaded();

// The address space left under the process's limit (RLIMIT_AS) beside what
// it uses; SIZE_MAX without a limit.
std::size_t AddressSpaceLeft();

// True when the GL driver cannot take the process down: no GL manager is
// loaded, or its room remains. Else false with the reason.
bool GLDriverRoomRemains(std::string* why);

}  // namespace avxhost
