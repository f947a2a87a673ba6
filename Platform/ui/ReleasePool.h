// Deferred deletion of windows released when closed. A window may be closed
// from inside one of its own events (a script of its page, a click); deleting
// it there would pull the window, its views and their delegates from under
// the code that is still running. Closing queues it instead, and the
// outermost pool of the thread deletes it when it ends.
#pragma once

namespace ui {

class Window;

class ReleasePool {
public:
    ReleasePool();
    ~ReleasePool();
    ReleasePool(ReleasePool const&) = delete;
    ReleasePool& operator=(ReleasePool const&) = delete;
};

// Deletes the window when the thread's outermost pool ends, or at once when
// no pool is open.
void ReleaseWhenPoolEnds(Window* window);

}  // namespace ui
