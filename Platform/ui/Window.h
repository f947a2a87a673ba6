// The toolkit-neutral window model: a window is a content area of a given
// size holding controls in file order (the subview order). Frames use the
// bottom-left origin with y growing upwards, as the window code's layout
// arithmetic expects; a backend that draws top-down converts with the
// window's current content height.
//
// A window is shown, closed and run modally through the current window
// backend (WindowBackend.h). What the user does (a click, a toggled check
// box, the pointer entering or leaving a control, the close box) reaches the
// window's delegate.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class WindowBackend;

struct Rect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    double Top() const { return y + h; }
    double Right() const { return x + w; }
    // Overlap of the interiors: frames that only touch do not intersect.
    bool Intersects(Rect const& other) const;
    bool operator==(Rect const& other) const;
};

enum class ControlKind {
    Label,
    Button,
    CheckBox,
    ImageButton,
    TextView,  // read-only, scrollable text
    WebView,   // a web page (WebView.h); its title is the page's address
};

struct Control {
    std::string id;  // the outlet name
    ControlKind kind = ControlKind::Label;
    Rect frame;
    std::string title;  // a label's or text view's text, a button's title
    bool state = false;  // check boxes: on or off
    bool enabled = true;
    bool hidden = false;
    bool isDefault = false;  // the window's default button
    double alpha = 1.0;
    std::string image;  // image buttons: the path of the image, "" for none
    std::string action;  // the action sent when clicked, e.g. "ok:"
};

class Window;

// Receives what the user does in a window. Every call comes on the thread
// that runs the windows.
class WindowDelegate {
public:
    virtual ~WindowDelegate() {}
    // A control was clicked (a check box has already changed its state).
    virtual void PerformAction(Window& window, std::string const& action, Control& sender) = 0;
    virtual void MouseEntered(Window& window, Control& control) {}
    virtual void MouseExited(Window& window, Control& control) {}
    // The window is closing (close box or Close()).
    virtual void WindowWillClose(Window& window) {}
};

class Window {
public:
    Window();
    ~Window();
    Window(Window const&) = delete;
    Window& operator=(Window const&) = delete;

    std::string id;
    std::string title;
    double width = 0;   // content size
    double height = 0;
    std::vector<Control> controls;

    Control* Find(std::string const& controlId);
    Control const* Find(std::string const& controlId) const;

    void SetDelegate(WindowDelegate* delegate) { m_delegate = delegate; }
    WindowDelegate* Delegate() const { return m_delegate; }

    // The window the backend keeps above: the stand-in for a window level.
    Window* parent = nullptr;
    // A window made with new that nobody else owns: Close deletes it once the
    // outermost release pool of the thread ends (ReleasePool.h).
    bool releasedWhenClosed = false;
    // Keeps an object (a view's delegate, say) as long as the window lives;
    // kept objects are destroyed first when the window is, the last kept first.
    void KeepAlive(std::shared_ptr<void> object) { m_kept.push_back(std::move(object)); }

    // For objects that keep a plain pointer to the window without owning it:
    // heard(window) runs whenever the window begins to close, shown or not,
    // until the observer is removed (an observer may remove itself while it
    // is told). The list lives in the window, so that a toolkit module's
    // copy of this code tells the same observers.
    void AddWillCloseObserver(void const* observer, std::function<void(Window&)> heard);
    void RemoveWillCloseObserver(void const* observer);
    bool IsVisible() const { return m_visible; }

    // Through the current backend. Show centres the window every time.
    void Show(Window* parentWindow);
    // Brings a window to the front and gives it the keyboard, showing it when
    // it is hidden.
    void MakeKeyAndOrderFront() { Show(parent); }
    // Tells the will-close observers and the delegate, then hides the
    // window. A window released when closed is deleted afterwards, even when
    // it was never shown.
    void Close();
    // Tells the backend that controls or the size changed.
    void Sync();

    // Runs the window modally until StopModal; answers its code. A backend
    // that cannot wait for a user (headless) answers at once.
    int RunModal();
    void StopModal(int code);
    bool InModal() const { return m_modal; }

    // For backends: what the user did.
    void UserClicked(std::string const& controlId);
    void UserHovered(std::string const& controlId, bool inside);
    void UserClosed();

    // Backend bookkeeping. A shown window keeps the backend that showed it,
    // which also serves a toolkit module's copy of this code.
    void SetVisible(bool visible) { m_visible = visible; }
    WindowBackend* Backend() const { return m_backend; }
    void* backendData = nullptr;
    int modalCode = 0;
    bool modalStopped = false;

private:
    WindowBackend& UsedBackend();

    WindowDelegate* m_delegate = nullptr;
    WindowBackend* m_backend = nullptr;
    bool m_visible = false;
    bool m_modal = false;
    bool m_released = false;
    std::vector<std::shared_ptr<void>> m_kept;
    struct Observer {
        void const* key;
        std::function<void(Window&)> heard;
    };
    std::vector<Observer> m_willCloseObservers;
};

}  // namespace ui
