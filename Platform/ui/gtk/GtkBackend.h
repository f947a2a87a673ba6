// Test controls of the GTK3 backend module, exported beside its entry point
// VKUICreateBackends. Each works on the thread that runs the windows. Those
// that handle events may see the window closed and destroyed meanwhile (a
// page may close it, its web process may die): they then answer false.
#pragma once

namespace ui {
class Window;
}

extern "C" {
// The widget of a control as GTK placed it inside the window's content (top
// left origin); false when the window or control has no widget.
typedef bool (*VKUIGtkAllocationProc)(ui::Window* window, char const* controlId, int* x, int* y, int* w, int* h,
                                      bool* visible);
// The control's widget (a GtkWidget) once the backend made it, for a test
// that watches its signals or sends it events; null when there is none.
typedef void* (*VKUIGtkWidgetProc)(ui::Window* window, char const* controlId);
// The window's content as drawn, saved as a PNG file; false, and no file,
// when the window closed meanwhile.
typedef bool (*VKUIGtkScreenshotProc)(ui::Window* window, char const* path);
// A click on the control's widget, as the user's.
typedef bool (*VKUIGtkClickProc)(ui::Window* window, char const* controlId);
// A press and release of the first mouse button at (x, y) of the control's
// widget (top left origin), sent through the display as the user's are
// (GTK reads them there with GDK_CORE_DEVICE_EVENTS set).
typedef bool (*VKUIGtkPressProc)(ui::Window* window, char const* controlId, int x, int y);
// The next alert is answered with the button (0 default, 1 alternate, 2
// other) as soon as it shows.
typedef void (*VKUIGtkAnswerNextAlertProc)(int button);
// Handles every pending event.
typedef void (*VKUIGtkPumpProc)();
// The next open or save panel is answered as soon as it shows: the path is
// entered in it (selected in an open panel, the folder and name of a save
// panel), then its Open or Save button is pressed; a null or empty path, or
// a file the open panel does not list, presses Cancel.
typedef void (*VKUIGtkAnswerNextPanelProc)(char const* path);
// A window the backend made widgets for (shown or not) with the title, or
// null.
typedef ui::Window* (*VKUIGtkFindWindowProc)(char const* title);
// Handles events until done(data) answers true or maxMs have passed (a bound
// for a test that would otherwise hang); answers done(data).
typedef bool (*VKUIGtkRunUntilProc)(bool (*done)(void*), void* data, int maxMs);
// Runs a script in the page of the window's web view, once the page has
// loaded, as the user's own action (a click in it may open a window); true
// once it ran without an exception, false when it did not within maxMs or
// the page closed its window first.
typedef bool (*VKUIGtkRunPageScriptProc)(ui::Window* window, char const* controlId, char const* script, int maxMs);
}
