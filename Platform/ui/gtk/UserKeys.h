// Which key presses that reach a web view are new presses of the user's:
// not the repeats of a key held down, whatever other keys are down with it,
// nor the presses and releases WebKit hands back to the view once the page
// has seen them.
#pragma once

#include <gdk/gdk.h>

#include <map>

namespace gtkweb {

class UserKeys {
public:
    // True for a press of a key that was up.
    bool Pressed(GdkEventKey const& event);
    void Released(GdkEventKey const& event);
    // The view's releases go elsewhere now: every key counts as up.
    void LostFocus();

private:
    struct Key {
        bool held = false;
        bool pressed = false;
        guint32 pressedAt = 0;  // its latest press, the server's time
        bool released = false;
        guint32 releasedAt = 0;
    };
    std::map<guint16, Key> m_keys;  // by hardware key code
};

}  // namespace gtkweb
