// Web views of the GTK3 backend on WebKitGTK: one WebKitWebView per web view
// control, loading only web addresses, reporting its page to the model's
// view (ui::WebPageEvents) and keeping the page inside its window.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "Platform/ui/WindowBackend.h"

namespace gtkweb {

// A web view for pages from outside: no file access, no plug-ins, no
// developer tools, no downloads, no windows of its own, no permissions (the
// pointer, the position and the like). A page asks for a new window only on
// the user's action, and for one at most per action: a press of a mouse
// button, a key that was up or a touch in the view.
GtkWidget* NewWebView();
// Loads url, reporting to events from now on; a page that the web process
// has not taken into the view within limitMs of the request fails at once,
// whether the web process answers or not, and reports nothing more.
void Load(GtkWidget* view, std::string const& url, long limitMs, ui::WebPageEvents* events);
// The page's commit is reported when its answer arrives, before the web
// process has taken it: true from then until the page is in the view (a
// window shown meanwhile would be blank).
bool AwaitsPage(GtkWidget* view);
// Runs inView once the awaited page is in the view; never when its load
// fails or the view is detached first, nor when no page is awaited. Null
// forgets it.
void WhenPageInView(GtkWidget* view, std::function<void()> inView);
// The objects the page's scripts reach as window.<key>, in the page shown
// and every later one.
void SetScriptObjects(GtkWidget* view, ui::WebScriptMethods const& objects);
// Reports nothing more, and forgets what was to run once the page is in the
// view.
void Detach(GtkWidget* view);
// True while a handler of a view's signal runs. WebKit still uses the view
// after the handler returns, so nothing may destroy a view now, nor handle
// pending events (which could destroy one, or enter WebKit again).
bool InSignal();
// Destroys a widget (a window holding views, say) at once; inside a view's
// signal it is hidden now and destroyed from the main loop once every such
// handler has returned.
void DestroyWhenSafe(GtkWidget* widget);
// A bound for waits that would otherwise hang: maxMs from its making on.
class BoundedWait {
public:
    explicit BoundedWait(int maxMs);
    ~BoundedWait();
    BoundedWait(BoundedWait const&) = delete;
    BoundedWait& operator=(BoundedWait const&) = delete;

    // Handles events until done() holds or the bound has passed; answers
    // done().
    bool RunUntil(std::function<bool()> const& done);

private:
    static gboolean Expire(gpointer late);

    bool m_late = false;
    guint m_source;
};

// Runs script in the page, once it has loaded, as the user's own action
// (what a click would do, a new window included); true when it ran without
// an exception (within maxMs). False when the page closes its window
// meanwhile: the view is used no more once it is destroyed.
bool RunScript(GtkWidget* view, std::string const& script, int maxMs);
// The page as the web engine renders it, once it has; null when it could
// not (within maxMs), or the view was destroyed meanwhile. The caller
// destroys the surface.
cairo_surface_t* Snapshot(GtkWidget* view, int maxMs);

}  // namespace gtkweb
