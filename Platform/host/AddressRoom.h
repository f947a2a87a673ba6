// Room in the address space for what starts threads during a render.
//
// Mesa's software GL does not survive running out of address space: under
// an address-space limit (ulimit -v) it crashes inside the plug-in's render
// instead of failing. What it takes grows with the threads it starts:
// llvmpipe starts LP_NUM_THREADS rasteriser threads (by default one per
// processor the process may run on, none on a single processor, at most 32),
// each with a compute thread beside it, and every thread costs its stack and,
// while glibc has malloc arenas to give (MALLOC_ARENA_MAX), an arena of its
// own. The image primitives' pool starts its workers too, each with its stack
// and arena (Platform/ipp/ippi_room.h); where they start before the GL, they
// take their room out of the driver's. So until the GL has started, the
// editor keeps the room for both beside every frame it takes. A process that
// never starts the GL needs none of it: the pool's loops then run on the
// calling thread where its workers have no room.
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

// True when nothing that starts threads later can take the process down
// once `takenBytes` more are taken (the frames a render is about to take): no
// GL manager is loaded, or the room for the GL driver and the image
// primitives' pool remains beside them. Else false with the reason.
bool ThreadsRoomRemains(std::size_t takenBytes, std::string* why);

}  // namespace avxhost
