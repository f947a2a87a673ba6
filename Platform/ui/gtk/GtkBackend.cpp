// The GTK3 backend of the window stand-in, built as a module that is loaded
// only where a display is: windows of the model drawn with a GtkFixed, the
// model's bottom-left frames converted with the window's current height,
// web views on WebKitGTK (GtkWebView.h), alerts as message dialogs, open and
// save panels as file chooser dialogs.
//
// GTK runs on the thread that made the backends. Calls from any other
// thread touch no widget: windows stay as they are, alerts answer as nobody
// could (the request's unattended answer, else the alternate button) and
// panels are cancelled.
#include "Platform/ui/gtk/GtkBackend.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/ui/Alert.h"
#include "Platform/ui/Panels.h"
#include "Platform/ui/Window.h"
#include "Platform/ui/WindowBackend.h"
#include "Platform/ui/gtk/GtkWebView.h"

namespace {

using ui::Control;
using ui::ControlKind;
using ui::Window;

// Set once GTK has started. Until then it holds the id of no thread, so OnUiThread answers false
// everywhere.
std::thread::id g_uiThread;

bool OnUiThread() { return std::this_thread::get_id() == g_uiThread; }

// Handles what is pending, unless a web view's signal is being handled: the
// main loop does it once that is over.
void Pump()
{
    // Handlers run from Pump may close or forget windows, so a pointer to widgets taken before the
    // call has to be looked up again after it.
    if (gtkweb::InSignal()) return;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

std::string ValidText(std::string const& text)
{
    // GTK takes text as UTF-8 only; invalid bytes are replaced here instead of making a label or
    // title fail. The result is a new buffer, freed after it is copied.
    gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

// The widgets of one control. An image button has an event box as widget and the image as inner, a
// text view has a scrolled window around the text; the other kinds leave inner null.
struct ControlWidget {
    // Points into the window's controls vector, so a change that moves the vector's elements
    // leaves it stale until the next Sync.
    Control const* control = nullptr;  // refreshed on every sync
    ControlKind kind = ControlKind::Label;
    GtkWidget* widget = nullptr;       // what is placed in the fixed
    GtkWidget* inner = nullptr;        // the text view or the image
};

// What the backend holds for one model window. It lives in a std::map, whose elements do not move,
// so its address stays the same until Forget erases it; ShowWithPage uses that address as an
// observer key.
struct WindowWidgets {
    GtkWidget* toplevel = nullptr;
    GtkWidget* fixed = nullptr;
    std::map<std::string, ControlWidget> controls;
    // Every handler that holds the model's window, on whichever widget.
    std::vector<std::pair<GtkWidget*, gulong>> handlers;
    bool syncing = false;
};

// The data of one signal connection. It names the control by id, not by pointer, so that the
// control is looked up when the event comes. The window pointer is plain: Forget disconnects the
// handlers before the window is gone.
struct Signal {
    Window* window;
    std::string id;
};

// Maps each model window to its GTK widgets: Realize makes them, Sync copies the model into them
// and Forget drops them. Events run the other way, from a GTK signal through a Signal to the
// window's User methods, and what those do may call Show, Sync, Close or Forget again before the
// handler returns.
class GtkWindowBackend : public ui::WindowBackend {
public:
    char const* Name() const override { return "gtk"; }

    void Show(Window& window) override
    {
        if (!OnUiThread()) return;
        WindowWidgets& w = Realize(window);
        // Realize makes widgets without texts and at position 0, 0; this gives them their titles,
        // frames and states before the window appears.
        Sync(window);
        // The window then stays hidden after this call returns, and Show is called again when the
        // page is in its view.
        if (ShowWithPage(window, w)) return;
        // The count comes first because the index operator below would add an empty entry for a
        // parent that has no widgets here.
        if (window.parent && m_windows.count(window.parent))
            gtk_window_set_transient_for(GTK_WINDOW(w.toplevel), GTK_WINDOW(m_windows[window.parent].toplevel));
        // Centred every time it is shown.
        gtk_window_set_position(GTK_WINDOW(w.toplevel), GTK_WIN_POS_CENTER_ALWAYS);
        gtk_widget_show(w.toplevel);
        gtk_window_present(GTK_WINDOW(w.toplevel));
        // Set before events are handled, since UserClicked drops clicks on a window that is not
        // visible.
        window.SetVisible(true);
        Pump();
    }

    void Close(Window& window) override
    {
        // Marked hidden before events are handled, so that a handler closing the window again
        // skips the delegate and the modal loop sees that it is over.
        window.SetVisible(false);
        if (!OnUiThread()) return;
        auto found = m_windows.find(&window);
        // Only hidden: the widgets stay in the map and the next Show uses them again.
        if (found != m_windows.end()) gtk_widget_hide(found->second.toplevel);
        Pump();
    }

    void Sync(Window& window) override
    {
        if (!OnUiThread()) return;
        auto found = m_windows.find(&window);
        // A window without widgets needs no update, as Show syncs it after making them.
        if (found == m_windows.end()) return;
        WindowWidgets& w = found->second;
        w.syncing = true;
        gtk_window_set_title(GTK_WINDOW(w.toplevel), ValidText(window.title).c_str());
        const int width = static_cast<int>(window.width);
        const int height = static_cast<int>(window.height);
        // The user cannot resize the toplevel, so GTK sizes it by what its content asks for; the
        // fixed therefore carries the content size.
        gtk_widget_set_size_request(w.fixed, width, height);
        gtk_window_resize(GTK_WINDOW(w.toplevel), width, height);
        for (Control const& c : window.controls) {
            // The ids have to be those the window had when Realize ran, because the widgets are
            // made there and nowhere else.
            ControlWidget& cw = w.controls[c.id];
            cw.control = &c;
            // Top-left origin, from the window's current height.
            const int x = static_cast<int>(c.frame.x);
            // In a window 300 high, a frame with y 20 and h 30 has its top at 50, so the widget
            // goes to y 250 and ends at 280, again 20 above the bottom edge.
            const int y = static_cast<int>(window.height - c.frame.Top());
            gtk_fixed_move(GTK_FIXED(w.fixed), cw.widget, x, y);
            gtk_widget_set_size_request(cw.widget, static_cast<int>(c.frame.w), static_cast<int>(c.frame.h));
            gtk_widget_set_sensitive(cw.widget, c.enabled);
            gtk_widget_set_visible(cw.widget, !c.hidden);
            gtk_widget_set_opacity(cw.widget, c.alpha);
            const std::string title = ValidText(c.title);
            switch (c.kind) {
            case ControlKind::Label:
                gtk_label_set_text(GTK_LABEL(cw.widget), title.c_str());
                break;
            case ControlKind::Button:
                gtk_button_set_label(GTK_BUTTON(cw.widget), title.c_str());
                if (c.isDefault && !c.hidden) {
                    // GTK accepts a widget as the window's default only when it is able to be one,
                    // so this has to come first.
                    gtk_widget_set_can_default(cw.widget, TRUE);
                    gtk_window_set_default(GTK_WINDOW(w.toplevel), cw.widget);
                }
                break;
            case ControlKind::CheckBox:
                gtk_button_set_label(GTK_BUTTON(cw.widget), title.c_str());
                // Emits "toggled" when the state differs. By then button and model agree, so
                // Toggled returns without reporting a click.
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(cw.widget), c.state);
                break;
            case ControlKind::ImageButton:
                // An empty path leaves the picture as it was.
                if (!c.image.empty()) gtk_image_set_from_file(GTK_IMAGE(cw.inner), c.image.c_str());
                break;
            case ControlKind::TextView: {
                GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(cw.inner));
                gtk_text_buffer_set_text(buffer, title.c_str(), -1);
                break;
            }
            case ControlKind::WebView:
                break;  // the page is the web engine's
            }
        }
        w.syncing = false;
        Pump();
    }

    void RunModal(Window& window) override
    {
        if (!OnUiThread()) {
            // The loop below may run only on the GTK thread; elsewhere the session ends at once
            // with code 0.
            window.StopModal(0);
            return;
        }
        if (!window.IsVisible()) Show(window);
        GtkWindow* toplevel = GTK_WINDOW(m_windows[&window].toplevel);
        // Keeps input from the program's other windows while the loop below runs. That loop sleeps
        // until an event source is ready and checks the window again after each round, so a
        // StopModal or Close made by a handler ends it.
        gtk_window_set_modal(toplevel, TRUE);
        while (!window.modalStopped && window.IsVisible()) g_main_context_iteration(nullptr, TRUE);
        gtk_window_set_modal(toplevel, FALSE);
        // Leaves a code that was already given alone; a window hidden without one answers 0.
        window.StopModal(0);
    }

    void Forget(Window& window) override
    {
        if (!OnUiThread()) return;
        auto found = m_windows.find(&window);
        if (found == m_windows.end()) return;
        // Its pages report nothing more. A page may have closed its window
        // from one of its own signals, which its view has to outlive.
        for (auto& entry : found->second.controls) {
            if (entry.second.kind == ControlKind::WebView) gtkweb::Detach(entry.second.widget);
        }
        // It may be destroyed later: until then no event of its widgets
        // reaches the window, which goes now.
        for (auto const& [widget, handler] : found->second.handlers) g_signal_handler_disconnect(widget, handler);
        gtkweb::DestroyWhenSafe(found->second.toplevel);
        // Erased before events are handled, so that a handler looking the window up finds nothing
        // instead of widgets about to go.
        m_windows.erase(found);
        Pump();
    }

    bool LoadWebPage(Window& window, std::string const& controlId, std::string const& url, long limitMs,
                     ui::WebPageEvents& events) override
    {
        if (!OnUiThread()) return false;
        // Makes the widgets when there are none yet, since a page may be loaded before its window
        // is first shown.
        GtkWidget* view = WebViewWidget(Realize(window), controlId);
        if (!view) return false;
        gtkweb::Load(view, url, limitMs, &events);
        return true;
    }

    void SetWebScriptObjects(Window& window, std::string const& controlId, ui::WebScriptMethods const& objects) override
    {
        if (!OnUiThread()) return;
        // Looks up without creating: unlike LoadWebPage, this does nothing for a window that has
        // no widgets.
        WindowWidgets* w = Find(&window);
        if (GtkWidget* view = w ? WebViewWidget(*w, controlId) : nullptr) gtkweb::SetScriptObjects(view, objects);
    }

    void ForgetWebView(Window& window, std::string const& controlId) override
    {
        if (!OnUiThread()) return;
        // A window already forgotten has no entry, and Forget detached its web views then.
        WindowWidgets* w = Find(&window);
        if (GtkWidget* view = w ? WebViewWidget(*w, controlId) : nullptr) gtkweb::Detach(view);
    }

    // Null for a window without widgets. The pointer holds until Forget erases the entry, which
    // handling events can bring about.
    WindowWidgets* Find(Window* window)
    {
        auto found = m_windows.find(window);
        return found == m_windows.end() ? nullptr : &found->second;
    }

    Window* FindByTitle(char const* title)
    {
        // Hidden windows are found too. The map is ordered by address, so among windows with equal
        // titles it is not the oldest that is sure to be found.
        for (auto& entry : m_windows) {
            if (entry.first->title == title) return entry.first;
        }
        return nullptr;
    }

    static GtkWidget* WebViewWidget(WindowWidgets& w, std::string const& controlId)
    {
        auto found = w.controls.find(controlId);
        // The kind is checked because callers hand the widget to functions meant for web views;
        // another kind of control answers null like an unknown id.
        if (found == w.controls.end() || found->second.kind != ControlKind::WebView) return nullptr;
        return found->second.widget;
    }

private:
    static void Clicked(GtkWidget*, gpointer data)
    {
        auto* s = static_cast<Signal*>(data);
        // The click may close the window and destroy it, so this is the last use of the signal's
        // data.
        s->window->UserClicked(s->id);
    }

    static void Toggled(GtkToggleButton* button, gpointer data)
    {
        auto* s = static_cast<Signal*>(data);
        Control* c = s->window->Find(s->id);
        // A change made by a sync, or one the model already has, is no click.
        if (!c || c->state == static_cast<bool>(gtk_toggle_button_get_active(button))) return;
        // The button has changed already and the model has not: with the button on and the model
        // off, UserClicked turns the model on, and both agree again.
        s->window->UserClicked(s->id);
    }

    static gboolean Pressed(GtkWidget*, GdkEventButton* event, gpointer data)
    {
        // GDK reports a double click as two plain presses and an extra double-press event. Testing
        // the type keeps that at two clicks, not three. Other mouse buttons are swallowed without
        // an action.
        if (event->type == GDK_BUTTON_PRESS && event->button == 1) Clicked(nullptr, data);
        return TRUE;
    }

    static gboolean Crossed(GtkWidget*, GdkEventCrossing* event, gpointer data)
    {
        auto* s = static_cast<Signal*>(data);
        // One handler serves both the enter and the leave signal; the event's type tells which it
        // was.
        s->window->UserHovered(s->id, event->type == GDK_ENTER_NOTIFY);
        return FALSE;
    }

    static gboolean DeleteEvent(GtkWidget*, GdkEvent*, gpointer data)
    {
        static_cast<Window*>(data)->UserClosed();
        // Answering FALSE would let GTK destroy the toplevel while the map still refers to it.
        return TRUE;  // the model hides it
    }

    // GLib calls this when the handler is disconnected or its widget goes, so nothing else may
    // delete the Signal.
    static void FreeSignal(gpointer data, GClosure*) { delete static_cast<Signal*>(data); }

    void Connect(WindowWidgets& w, GtkWidget* widget, char const* name, GCallback callback, Window& window,
                 std::string const& id)
    {
        // The new Signal belongs to the connection from here on and is freed through FreeSignal.
        // The handler's id is kept so that Forget can disconnect it.
        const gulong handler =
            g_signal_connect_data(widget, name, callback, new Signal{&window, id}, FreeSignal, GConnectFlags(0));
        w.handlers.emplace_back(widget, handler);
    }

    // A page that has answered but is not in its view yet would show as a
    // blank window, until the load's limit if its web process hangs: the
    // window comes up with the page, unless it closes first.
    bool ShowWithPage(Window& window, WindowWidgets& w)
    {
        // A visible window shown again is only brought to the front, even while a new page is
        // loading in it.
        if (window.IsVisible()) return false;
        for (auto const& entry : w.controls) {
            GtkWidget* view = entry.second.widget;
            if (entry.second.kind != ControlKind::WebView || !gtkweb::AwaitsPage(view)) continue;
            // The entry's address is the same for each Show of this window, so showing it again
            // during the wait replaces the observer instead of adding a second one.
            WindowWidgets* key = &w;
            window.AddWillCloseObserver(key, [view, key](Window& closing) {
                // Takes back the waiting callback, so that a page arriving after the close does
                // not bring the window up again.
                gtkweb::WhenPageInView(view, nullptr);
                // Window::Close calls a copy of the observer, so the entry can be removed while
                // this function still runs.
                closing.RemoveWillCloseObserver(key);
            });
            gtkweb::WhenPageInView(view, [this, &window, key] {
                // The wait is over, so its observer goes first. The Show that follows puts the
                // window up, or waits again when another of its web views still awaits a page.
                window.RemoveWillCloseObserver(key);
                Show(window);
            });
            return true;
        }
        return false;
    }

    WindowWidgets& Realize(Window& window)
    {
        auto found = m_windows.find(&window);
        // Widgets are made once per window and kept until Forget, however often it is shown or
        // closed.
        if (found != m_windows.end()) return found->second;
        WindowWidgets& w = m_windows[&window];
        w.toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_resizable(GTK_WINDOW(w.toplevel), FALSE);
        // Connected directly and not through Connect, because DeleteEvent takes the window itself
        // as its data and there is no Signal to free. The handler is still recorded for Forget.
        w.handlers.emplace_back(w.toplevel,
                                g_signal_connect(w.toplevel, "delete-event", G_CALLBACK(DeleteEvent), &window));
        w.fixed = gtk_fixed_new();
        gtk_container_add(GTK_CONTAINER(w.toplevel), w.fixed);
        for (Control const& c : window.controls) {
            ControlWidget cw;
            cw.kind = c.kind;
            switch (c.kind) {
            case ControlKind::Label:
                cw.widget = gtk_label_new("");
                // GTK centres a label's text by default; 0 puts it at the left edge of the frame.
                gtk_label_set_xalign(GTK_LABEL(cw.widget), 0.0f);
                break;
            case ControlKind::Button:
                cw.widget = gtk_button_new_with_label("");
                Connect(w, cw.widget, "clicked", G_CALLBACK(Clicked), window, c.id);
                break;
            case ControlKind::CheckBox:
                cw.widget = gtk_check_button_new_with_label("");
                Connect(w, cw.widget, "toggled", G_CALLBACK(Toggled), window, c.id);
                break;
            case ControlKind::ImageButton:
                // An event box keeps the image at exactly its frame.
                cw.widget = gtk_event_box_new();
                cw.inner = gtk_image_new();
                gtk_container_add(GTK_CONTAINER(cw.widget), cw.inner);
                gtk_widget_add_events(cw.widget, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
                Connect(w, cw.widget, "button-press-event", G_CALLBACK(Pressed), window, c.id);
                Connect(w, cw.widget, "enter-notify-event", G_CALLBACK(Crossed), window, c.id);
                Connect(w, cw.widget, "leave-notify-event", G_CALLBACK(Crossed), window, c.id);
                // Sync shows or hides only the outer widget, so the inner one has to be made
                // visible here; the same goes for the text view below.
                gtk_widget_show(cw.inner);
                break;
            case ControlKind::WebView:
                cw.widget = gtkweb::NewWebView();
                break;
            case ControlKind::TextView:
                cw.widget = gtk_scrolled_window_new(nullptr, nullptr);
                cw.inner = gtk_text_view_new();
                gtk_text_view_set_editable(GTK_TEXT_VIEW(cw.inner), FALSE);
                gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(cw.inner), GTK_WRAP_WORD);
                gtk_container_add(GTK_CONTAINER(cw.widget), cw.inner);
                gtk_widget_show(cw.inner);
                break;
            }
            // The position is provisional: Sync moves the widget to its frame.
            gtk_fixed_put(GTK_FIXED(w.fixed), cw.widget, 0, 0);
            w.controls[c.id] = cw;
        }
        // The content is shown now and the toplevel is not, so nothing appears until Show.
        gtk_widget_show(w.fixed);
        return w;
    }

    // Keyed by address without owning the window. The window's destructor calls Forget, so an
    // entry is gone before a new window can get the same address.
    std::map<Window*, WindowWidgets> m_windows;
};

// The button value a test wants pressed in the next alert; negative when there is none.
int g_nextAnswer = -1;

gboolean AnswerAlert(gpointer data)
{
    // Responses are a button's value plus 1000, so the value 1 is sent as 1001 and Run subtracts
    // 1000 again. GTK's own responses are negative and cannot be mistaken for them.
    gtk_dialog_response(GTK_DIALOG(data), 1000 + g_nextAnswer);
    // Used up, so the alert after this one waits for the user.
    g_nextAnswer = -1;
    return G_SOURCE_REMOVE;
}

class GtkAlertBackend : public ui::AlertBackend {
public:
    char const* Name() const override { return "gtk"; }

    ui::AlertButton Run(ui::AlertRequest const& request) override
    {
        if (!OnUiThread()) {
            std::fprintf(stderr, "[alert] %s\n%s\n[answer] (not on the window thread)\n", request.title.c_str(),
                         request.message.c_str());
            // The request's own unattended answer comes first, then Alternate when the alert has
            // that button, and Failed when it does not.
            return request.unattendedAnswer.value_or(request.HasButton(ui::AlertButton::Alternate)
                                                         ? ui::AlertButton::Alternate
                                                         : ui::AlertButton::Failed);
        }
        // The title goes through a "%s" format, so that a percent sign in it is printed and not
        // read as a directive.
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE,
                                                   "%s", ValidText(request.title).c_str());
        if (!request.message.empty())
            gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                     ValidText(request.message).c_str());
        // GTK lays the buttons out in the order they are added, which puts the default button last
        // in the row.
        for (ui::AlertButton b : {ui::AlertButton::Other, ui::AlertButton::Alternate, ui::AlertButton::Default}) {
            if (request.HasButton(b))
                gtk_dialog_add_button(GTK_DIALOG(dialog), ValidText(request.ButtonTitle(b)).c_str(),
                                      1000 + static_cast<int>(b));
        }
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), 1000);
        // The idle call can run only in the loop of gtk_dialog_run, when the dialog is ready to
        // take a response.
        if (g_nextAnswer >= 0) g_idle_add(AnswerAlert, dialog);
        const int response = gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        Pump();
        // Pressing Escape or closing the dialog gives one of GTK's negative responses, which falls
        // through to Alternate or Failed.
        if (response >= 1000 && response <= 1002) return static_cast<ui::AlertButton>(response - 1000);
        return request.HasButton(ui::AlertButton::Alternate) ? ui::AlertButton::Alternate : ui::AlertButton::Failed;
    }
};

// A test's answer to the next panel: the path entered, then the panel's
// accept button; without a path, its Cancel button.
bool g_panelAnswered = false;
std::string g_nextPanelPath;

// Presses the dialog's real button instead of sending the response, so the panel goes through the
// same steps as for a user. The result lets idle callbacks return it directly and run once.
gboolean PressPanelButton(GtkDialog* dialog, int response)
{
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    if (button) gtk_button_clicked(GTK_BUTTON(button));
    return G_SOURCE_REMOVE;
}

gboolean AcceptPanel(gpointer data) { return PressPanelButton(GTK_DIALOG(data), GTK_RESPONSE_ACCEPT); }

// An open panel selects a file once its folder is read, which takes a while:
// Open is pressed when the selection is the file.
struct PendingSelection {
    // Run compares this with its own dialog to tell whether a selection is still awaited there.
    GtkDialog* dialog = nullptr;
    std::string path;
    // Zero when nothing is connected; GLib's handler ids are greater than zero.
    gulong handler = 0;
};
PendingSelection g_pendingSelection;

void SelectionChanged(GtkFileChooser* chooser, gpointer)
{
    gchar* selected = gtk_file_chooser_get_filename(chooser);
    // The chooser answers null while nothing is selected, which counts as not ready.
    const bool ready = selected && g_pendingSelection.path == selected;
    g_free(selected);
    // The handler is cleared on the first match, so further signals for the same selection do not
    // press Open a second time.
    if (!ready || !g_pendingSelection.handler) return;
    g_signal_handler_disconnect(chooser, g_pendingSelection.handler);
    g_pendingSelection.handler = 0;
    // Queued instead of pressed here, because this runs inside the chooser's own signal.
    g_idle_add(AcceptPanel, g_pendingSelection.dialog);
}

gboolean AnswerPanel(gpointer data)
{
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(data);
    const bool chosen = !g_nextPanelPath.empty();
    // Copied because the global is cleared next: an answer serves one panel only.
    const std::string path = g_nextPanelPath;
    g_panelAnswered = false;
    g_nextPanelPath.clear();
    if (!chosen) return PressPanelButton(GTK_DIALOG(data), GTK_RESPONSE_CANCEL);
    if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
        // For /tmp/a/note.txt the folder is /tmp/a and the name note.txt; a save panel takes the
        // two separately, since the file need not exist.
        gchar* folder = g_path_get_dirname(path.c_str());
        gchar* name = g_path_get_basename(path.c_str());
        gtk_file_chooser_set_current_folder(chooser, folder);
        gtk_file_chooser_set_current_name(chooser, name);
        g_free(folder);
        g_free(name);
    } else {
        // The user can pick only a file the panel lists.
        GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
        gchar* name = g_path_get_basename(path.c_str());
        GtkFileFilterInfo info{};
        // Tells the filter which fields are filled in. The custom rule set up in Run asks for the
        // file name and is passed over without it.
        info.contains = GtkFileFilterFlags(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
        info.filename = path.c_str();
        info.display_name = name;
        // A panel without a filter lists every type, so the path passes.
        const bool listed = !filter || gtk_file_filter_filter(filter, &info);
        g_free(name);
        if (!listed) return PressPanelButton(GTK_DIALOG(data), GTK_RESPONSE_CANCEL);
        g_pendingSelection.dialog = GTK_DIALOG(data);
        g_pendingSelection.path = path;
        // Connected before the file is selected, so that the change cannot come unheard.
        g_pendingSelection.handler = g_signal_connect(chooser, "selection-changed", G_CALLBACK(SelectionChanged), nullptr);
        gtk_file_chooser_select_filename(chooser, path.c_str());
        // Covers a selection that is in place already, for which no further signal need come.
        SelectionChanged(chooser, nullptr);
        return G_SOURCE_REMOVE;
    }
    // Queued, so that the chooser can take in the new folder and name before Save is pressed.
    g_idle_add(AcceptPanel, data);
    return G_SOURCE_REMOVE;
}

gboolean HasRequestedType(GtkFileFilterInfo const* info, gpointer data)
{
    auto const* types = static_cast<std::vector<std::string> const*>(data);
    // A file without a local path has no name to compare and is not listed.
    if (!info->filename) return FALSE;
    for (std::string const& type : *types) {
        if (ui::PathHasExtension(info->filename, type)) return TRUE;
    }
    return FALSE;
}

class GtkPanelBackend : public ui::PanelBackend {
public:
    char const* Name() const override { return "gtk"; }

    ui::PanelResult Run(ui::PanelRequest const& request) override
    {
        // A file named in the environment scripts a process nobody can
        // click in, whatever the display.
        char const* scripted = std::getenv(ui::PanelFileVariable(request.kind));
        if (scripted && *scripted) return ui::HeadlessPanels().Run(request);
        if (!OnUiThread()) {
            std::fprintf(stderr, "[panel] (not on the window thread: cancelled)\n");
            return ui::PanelResult::Cancelled();
        }
        const bool save = request.kind == ui::PanelKind::Save;
        const std::string title = ValidText(request.title.empty() ? (save ? "Save" : "Open") : request.title);
        GtkWidget* dialog = gtk_file_chooser_dialog_new(
            title.c_str(), nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
            GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
        // Results are handed back as paths, so places that have none are kept out of the choice.
        gtk_file_chooser_set_local_only(chooser, TRUE);
        if (!request.directory.empty()) gtk_file_chooser_set_current_folder(chooser, request.directory.c_str());
        if (save) {
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
            if (!request.suggestedName.empty())
                gtk_file_chooser_set_current_name(chooser, ValidText(request.suggestedName).c_str());
        } else {
            // Set for open panels only; GTK does not allow a multiple selection when saving.
            gtk_file_chooser_set_select_multiple(chooser, request.allowsMultipleSelection);
        }
        // Extensions match ignoring case, as the model's own check does.
        std::vector<std::string> const types = request.fileTypes;
        if (!types.empty()) {
            GtkFileFilter* filter = gtk_file_filter_new();
            std::string name;
            // The types txt and rtf give the filter the name "*.txt, *.rtf".
            for (std::string const& type : types) name += (name.empty() ? "*." : ", *.") + type;
            gtk_file_filter_set_name(filter, ValidText(name).c_str());
            // The filter keeps a bare pointer to types, so that vector has to outlive the dialog,
            // which is destroyed before Run returns.
            gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_FILENAME, HasRequestedType,
                                       const_cast<std::vector<std::string>*>(&types), nullptr);
            gtk_file_chooser_add_filter(chooser, filter);
        }
        if (g_panelAnswered) g_idle_add(AnswerPanel, dialog);

        ui::PanelResult result;
        if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
            // The caller owns the list and each name in it: the names are freed one by one in the
            // loop, the list cells after it.
            GSList* files = gtk_file_chooser_get_filenames(chooser);
            for (GSList* f = files; f; f = f->next) {
                result.paths.push_back(static_cast<char const*>(f->data));
                g_free(f->data);
            }
            g_slist_free(files);
            result.ok = !result.paths.empty();
        }
        // A selection still awaited goes with its panel.
        if (g_pendingSelection.dialog == GTK_DIALOG(dialog)) {
            // Has to happen before the dialog is destroyed, because disconnecting needs the living
            // chooser.
            if (g_pendingSelection.handler) g_signal_handler_disconnect(chooser, g_pendingSelection.handler);
            g_pendingSelection = PendingSelection();
        }
        gtk_widget_destroy(dialog);
        Pump();
        return result;
    }
};

// Null until GTK has started. Nothing here deletes the backend, so windows destroyed late can
// still call Forget.
GtkWindowBackend* g_windows = nullptr;

// The hooks below handle events, which may close a window and forget its
// widgets: they look the window up again after every such step.
WindowWidgets* WidgetsOf(ui::Window* window) { return g_windows ? g_windows->Find(window) : nullptr; }

GtkWidget* ControlWidgetOf(ui::Window* window, char const* controlId)
{
    WindowWidgets* ww = WidgetsOf(window);
    // An unknown window or id answers null. The widget belongs to its window, so the pointer is
    // good only until events are handled again.
    if (!ww || !controlId) return nullptr;
    auto found = ww->controls.find(controlId);
    return found == ww->controls.end() ? nullptr : found->second.widget;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) bool VKUICreateBackends(ui::WindowBackend** windows,
                                                               ui::AlertBackend** alerts, ui::PanelBackend** panels)
{
    if (!windows || !alerts || !panels) return false;
    // Further calls hand out the same backends and leave the GTK thread as first recorded.
    if (!g_windows) {
        // Answers false when no display can be opened, where gtk_init would end the process; the
        // caller can then stay headless.
        if (!gtk_init_check(nullptr, nullptr)) return false;
        g_uiThread = std::this_thread::get_id();
        g_windows = new GtkWindowBackend;
    }
    static GtkAlertBackend alertBackend;
    static GtkPanelBackend panelBackend;
    *windows = g_windows;
    *alerts = &alertBackend;
    *panels = &panelBackend;
    return true;
}

__attribute__((visibility("default"))) bool VKUIToolkitStarted() { return g_windows != nullptr; }
// Callers cast what dlsym finds to this pointer type, where a mismatch would go unnoticed; here it
// stops the build.
static_assert(std::is_same_v<decltype(&VKUIToolkitStarted), ui::VKUIToolkitStartedProc>,
              "the toolkit module's answer has the type its callers expect");

__attribute__((visibility("default"))) bool VKUIGtkAllocation(ui::Window* window, char const* controlId, int* x,
                                                              int* y, int* w, int* h, bool* visible)
{
    if (!ControlWidgetOf(window, controlId)) return false;
    // Pending layout is done first, so that the allocation read below matches the last Sync.
    Pump();
    GtkWidget* widget = ControlWidgetOf(window, controlId);
    if (!widget) return false;
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    *x = a.x;
    *y = a.y;
    *w = a.width;
    *h = a.height;
    *visible = gtk_widget_get_visible(widget);
    return true;
}

__attribute__((visibility("default"))) void* VKUIGtkWidget(ui::Window* window, char const* controlId)
{
    return ControlWidgetOf(window, controlId);
}

__attribute__((visibility("default"))) bool VKUIGtkScreenshot(ui::Window* window, char const* path)
{
    WindowWidgets* ww = WidgetsOf(window);
    // The toplevel has no GDK window before it is first shown, and then there is nothing to draw
    // from.
    if (!ww || !path || !gtk_widget_get_window(ww->toplevel)) return false;
    GtkWidget* const toplevel = ww->toplevel;
    // The widgets are copied out because handling events below may erase the entry that ww points
    // to.
    std::vector<GtkWidget*> views;
    for (auto const& entry : ww->controls) {
        if (entry.second.kind == ControlKind::WebView) views.push_back(entry.second.widget);
    }
    // Drawn once everything pending is handled.
    gtk_widget_queue_draw(toplevel);
    gdk_window_process_all_updates();
    Pump();
    // The toplevel pointer may be used only while the window is still known.
    GdkWindow* gdk = WidgetsOf(window) ? gtk_widget_get_window(toplevel) : nullptr;
    if (!gdk) return false;
    const int width = gdk_window_get_width(gdk);
    const int height = gdk_window_get_height(gdk);
    cairo_surface_t* shot = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(shot);
    gdk_cairo_set_source_window(cr, gdk, 0, 0);
    cairo_paint(cr);
    // A web page is drawn by the web engine's own process: its rendering,
    // once it has one, goes where the view lies. The window's widgets live
    // as long as the window is known.
    bool complete = true;
    for (GtkWidget* view : views) {
        // Asked before each view, as work on the one before may have closed and forgotten the
        // window.
        if (!WidgetsOf(window)) {
            complete = false;
            break;
        }
        if (!gtk_widget_get_visible(view)) continue;
        GtkAllocation a;
        gtk_widget_get_allocation(view, &a);
        cairo_surface_t* page = gtkweb::Snapshot(view, 20000);
        if (!page) {
            // The other views are still drawn, but the picture counts as incomplete and is not
            // written.
            complete = false;
            continue;
        }
        cairo_set_source_surface(cr, page, a.x, a.y);
        cairo_paint(cr);
        cairo_surface_destroy(page);
    }
    cairo_destroy(cr);
    // The tests run in this order, so a file is written only for a complete picture of a window
    // that still exists.
    const bool saved = complete && WidgetsOf(window) && cairo_surface_write_to_png(shot, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(shot);
    return saved;
}

__attribute__((visibility("default"))) bool VKUIGtkClick(ui::Window* window, char const* controlId)
{
    GtkWidget* widget = ControlWidgetOf(window, controlId);
    if (!widget) return false;
    // Check boxes are GTK buttons too: the press toggles them and reaches the model through
    // Toggled. Other controls go straight to UserClicked, which applies its own checks for hidden
    // and disabled ones.
    if (GTK_IS_BUTTON(widget)) {
        gtk_button_clicked(GTK_BUTTON(widget));
    } else {
        window->UserClicked(controlId);
    }
    Pump();
    // Says that the control was found, not that the click had an effect.
    return true;
}

__attribute__((visibility("default"))) bool VKUIGtkPress(ui::Window* window, char const* controlId, int x, int y)
{
    GtkWidget* widget = ControlWidgetOf(window, controlId);
    if (!widget) return false;
    GdkWindow* gdk = gtk_widget_get_window(widget);
    // A widget that is not on the screen cannot receive a pointer event.
    if (!gdk || !gtk_widget_get_mapped(widget)) return false;
    if (!gtk_widget_get_has_window(widget)) {
        GtkAllocation a;
        gtk_widget_get_allocation(widget, &a);
        // A widget without its own GDK window shares its parent's, so the point is shifted by its
        // place there: x 5 in a widget at 40 becomes 45.
        x += a.x;
        y += a.y;
    }
    // The events are simulated at the GDK level and take the path of real input, unlike
    // VKUIGtkClick. The release is sent only when the press was, and the answer tells of the
    // sending only.
    const bool sent = gdk_test_simulate_button(gdk, x, y, 1, GdkModifierType(0), GDK_BUTTON_PRESS) &&
                      gdk_test_simulate_button(gdk, x, y, 1, GdkModifierType(0), GDK_BUTTON_RELEASE);
    Pump();
    return sent;
}

// The answer stays until an alert takes it; a negative number withdraws it.
__attribute__((visibility("default"))) void VKUIGtkAnswerNextAlert(int button) { g_nextAnswer = button; }

__attribute__((visibility("default"))) void VKUIGtkPump() { Pump(); }

__attribute__((visibility("default"))) void VKUIGtkAnswerNextPanel(char const* path)
{
    g_panelAnswered = true;
    // A null path leaves the string empty, which makes AnswerPanel press Cancel.
    g_nextPanelPath = path ? path : "";
}

__attribute__((visibility("default"))) ui::Window* VKUIGtkFindWindow(char const* title)
{
    return g_windows && title ? g_windows->FindByTitle(title) : nullptr;
}

__attribute__((visibility("default"))) bool VKUIGtkRunUntil(bool (*done)(void*), void* data, int maxMs)
{
    return done && gtkweb::BoundedWait(maxMs).RunUntil([&] { return done(data); });
}

__attribute__((visibility("default"))) bool VKUIGtkRunPageScript(ui::Window* window, char const* controlId,
                                                                 char const* script, int maxMs)
{
    WindowWidgets* ww = WidgetsOf(window);
    // A control of another kind gives null here, so the call answers false without running the
    // script.
    GtkWidget* view = ww && controlId ? GtkWindowBackend::WebViewWidget(*ww, controlId) : nullptr;
    return view && script && gtkweb::RunScript(view, script, maxMs);
}

}  // extern "C"
