#include "Platform/ui/ReleasePool.h"

#include <vector>

#include "Platform/ui/Window.h"

namespace ui {

namespace {

thread_local int t_depth = 0;
thread_local std::vector<Window*> t_pending;

void DeletePending()
{
    // A window's kept objects may release further windows as they go.
    while (!t_pending.empty()) {
        Window* window = t_pending.back();
        t_pending.pop_back();
        delete window;
    }
}

}  // namespace

ReleasePool::ReleasePool() { ++t_depth; }

ReleasePool::~ReleasePool()
{
    if (--t_depth > 0) return;
    ++t_depth;  // windows deleted now release theirs at once, into this list
    DeletePending();
    --t_depth;
}

void ReleaseWhenPoolEnds(Window* window)
{
    t_pending.push_back(window);
    if (t_depth == 0) DeletePending();
}

}  // namespace ui
