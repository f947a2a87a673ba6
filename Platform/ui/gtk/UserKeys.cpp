#include "Platform/ui/gtk/UserKeys.h"

#include <utility>

namespace gtkweb {

namespace {

// Event times are the X server's milliseconds, which wrap.
bool Later(guint32 time, guint32 than) { return static_cast<gint32>(time - than) > 0; }

}  // namespace

bool UserKeys::Pressed(GdkEventKey const& event)
{
    Key& key = m_keys[event.hardware_keycode];
    // A press handed back comes after the key's later events, with its own
    // time; a repeat that X sends as a release and a press has the
    // release's time.
    if ((key.pressed && !Later(event.time, key.pressedAt)) || (key.released && !Later(event.time, key.releasedAt)))
        return false;
    key.pressed = true;
    key.pressedAt = event.time;
    return !std::exchange(key.held, true);
}

void UserKeys::Released(GdkEventKey const& event)
{
    Key& key = m_keys[event.hardware_keycode];
    if (key.pressed && Later(key.pressedAt, event.time)) return;  // handed back after a newer press
    key.held = false;
    key.released = true;
    key.releasedAt = event.time;
}

void UserKeys::LostFocus()
{
    for (auto& entry : m_keys) entry.second.held = false;
}

}  // namespace gtkweb
