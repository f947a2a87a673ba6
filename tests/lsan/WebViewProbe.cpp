// Leaks on purpose next to the pause of the leak check in the making of a
// web view of ours (the toolkit module's own code), as RB_LEAK_PROBE asks: a
// block of ours dropped while the views' web context is made, or one hung on
// a view that is then destroyed. The clean form of each case gives
// everything back, and shows that what WebKit keeps of a view's making goes
// unreported. Needs a display.
#include "Platform/ui/gtk/GtkWebView.h"
#include "tests/lsan/Probe.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool g_clean = false;

// A 4 KB block on the view: left there, or freed with the view when clean.
__attribute__((noinline)) void HangBlock(GtkWidget* view)
{
    char* block = new char[4096];
    if (g_clean)
        g_object_set_data_full(G_OBJECT(view), "probe-block", block, [](gpointer p) { delete[] static_cast<char*>(p); });
    else
        g_object_set_data(G_OBJECT(view), "probe-block", block);
}

}  // namespace

// The link hands the views' making of their web context to this first
// (--wrap): a block dropped here is dropped by the code that makes the
// context, next to the making of the view.
extern "C" WebKitWebContext* __real_webkit_web_context_new_ephemeral();
extern "C" WebKitWebContext* __wrap_webkit_web_context_new_ephemeral()
{
    if (leakprobe::CurrentCase().name == "webview-context") leakprobe::DropBlock(g_clean);
    return __real_webkit_web_context_new_ephemeral();
}

int main()
{
    const leakprobe::Case c = leakprobe::CurrentCase();
    g_clean = c.clean;
    if (c.name != "webview-context" && c.name != "webview-attached") {
        std::fprintf(stderr, "no such case: %s\n", c.name.c_str());
        return 2;
    }
    // The accessibility bus is not asked for: without a session it only
    // costs a wait.
    setenv("NO_AT_BRIDGE", "1", 1);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    GtkWidget* view = GTK_WIDGET(g_object_ref_sink(gtkweb::NewWebView()));
    if (c.name == "webview-attached") HangBlock(view);
    gtk_widget_destroy(view);
    g_object_unref(view);
    return 0;
}
