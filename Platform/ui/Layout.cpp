/*
 * Turns the XML text of a window layout into a filled Window. LoadLayout reads the file and hands
 * its text to ParseLayout, which checks the root, then the controls in file order, using small
 * helpers for numbers, flags and kinds. The first thing that does not fit ends the parse, and the
 * window is written only after the last check.
 */
#include "Platform/ui/Layout.h"

#include "Platform/cf/XmlDocument.h"

#include <locale.h>
#include <stdlib.h>
#include <tinyxml.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ui {

namespace {

// A missing attribute leaves out untouched, so an optional one keeps the default already in the
// control.
bool ParseNumber(TiXmlElement const* e, char const* name, double& out, bool required)
{
    char const* text = e->Attribute(name);
    if (!text) return !required;
    // Layouts are written with a decimal point, whatever the process locale
    // (the toolkit sets the user's).
    static locale_t const c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!c) return false;
    char* end = nullptr;
    // strtod_l sets errno on overflow but does not clear it, so an old error would reject a good
    // number. "12px" stops at the p and "1e999" sets errno; "inf" parses without error, which is
    // why isfinite is asked too.
    errno = 0;
    const double value = strtod_l(text, &end, c);
    if (end == text || *end || errno || !std::isfinite(value)) return false;
    out = value;
    return true;
}

// An absent flag keeps its default. The words are case-sensitive: "True" breaks the layout.
bool ParseFlag(TiXmlElement const* e, char const* name, bool& out)
{
    char const* text = e->Attribute(name);
    if (!text) return true;
    const std::string s(text);
    if (s == "1" || s == "true" || s == "yes") {
        out = true;
    } else if (s == "0" || s == "false" || s == "no") {
        out = false;
    } else {
        return false;
    }
    return true;
}

// ControlKind::WebView has no name here: the WebView constructor adds such controls, and a layout
// that asks for one is Broken.
bool ParseKind(char const* text, ControlKind& out)
{
    static const struct {
        char const* name;
        ControlKind kind;
    } kinds[] = {{"label", ControlKind::Label},
                 {"button", ControlKind::Button},
                 {"checkbox", ControlKind::CheckBox},
                 {"imagebutton", ControlKind::ImageButton},
                 {"textview", ControlKind::TextView}};
    if (!text) return false;
    for (auto const& k : kinds) {
        if (std::string(text) == k.name) {
            out = k.kind;
            return true;
        }
    }
    return false;
}

}  // namespace

LayoutResult ParseLayout(std::string const& text, Window& window)
{
    TiXmlDocument doc;
    if (!cf::ParseXmlDocument(doc, text, TIXML_ENCODING_UTF8)) return LayoutResult::Broken;
    TiXmlElement const* root = doc.RootElement();
    if (!root || std::string(root->Value()) != "window") return LayoutResult::Broken;

    std::string id = root->Attribute("id") ? root->Attribute("id") : "";
    std::string title = root->Attribute("title") ? root->Attribute("title") : "";
    double width = 0, height = 0;
    if (!ParseNumber(root, "width", width, true) || !ParseNumber(root, "height", height, true) || width <= 0 ||
        height <= 0)
        return LayoutResult::Broken;

    // Collected aside so that a bad control further down cannot leave the window half filled.
    std::vector<Control> controls;
    for (TiXmlElement const* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (std::string(e->Value()) != "control") return LayoutResult::Broken;
        Control c;
        char const* cid = e->Attribute("id");
        if (!cid || !*cid || !ParseKind(e->Attribute("kind"), c.kind)) return LayoutResult::Broken;
        c.id = cid;
        // A width or height of zero passes, and x and y may be negative.
        if (!ParseNumber(e, "x", c.frame.x, true) || !ParseNumber(e, "y", c.frame.y, true) ||
            !ParseNumber(e, "w", c.frame.w, true) || !ParseNumber(e, "h", c.frame.h, true) ||
            !ParseNumber(e, "alpha", c.alpha, false) || c.frame.w < 0 || c.frame.h < 0)
            return LayoutResult::Broken;
        if (!ParseFlag(e, "default", c.isDefault) || !ParseFlag(e, "hidden", c.hidden) ||
            !ParseFlag(e, "enabled", c.enabled) || !ParseFlag(e, "state", c.state))
            return LayoutResult::Broken;
        if (char const* t = e->Attribute("title")) c.title = t;
        if (char const* a = e->Attribute("action")) c.action = a;
        for (Control const& other : controls) {
            if (other.id == c.id) return LayoutResult::Broken;  // outlets are unique
        }
        controls.push_back(std::move(c));
    }

    // Nothing is refused from here on. The new controls replace the window's former ones rather
    // than joining them.
    window.id = std::move(id);
    window.title = std::move(title);
    window.width = width;
    window.height = height;
    window.controls = std::move(controls);
    return LayoutResult::Loaded;
}

LayoutResult LoadLayout(std::string const& path, Window& window)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return LayoutResult::Missing;
    std::ostringstream text;
    // An empty file sets the failbit of text, not of in, so it reaches ParseLayout as "" and comes
    // back Broken, having no root element.
    text << in.rdbuf();
    if (!in && !in.eof()) return LayoutResult::Broken;
    return ParseLayout(text.str(), window);
}

bool HasControls(Window const& window, std::vector<std::string> const& ids)
{
    for (std::string const& id : ids) {
        if (!window.Find(id)) return false;
    }
    return true;
}

}  // namespace ui
