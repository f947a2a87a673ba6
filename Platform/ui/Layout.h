// Window layout resources: one XML file per window, standing in for a nib.
//
//   <window id="Info" width="460" height="354">
//     <control id="okButton" kind="button" x="360" y="12" w="86" h="34"
//              title="OK" action="ok:" default="1"/>
//   </window>
//
// Kinds: label, button, checkbox, imagebutton, textview. Frames are in the
// bottom-left-origin coordinates of the window model; optional attributes
// are title, action, default, hidden, enabled, state and alpha. Controls
// keep the file's order.
#pragma once

#include <string>
#include <vector>

#include "Platform/ui/Window.h"

namespace ui {

enum class LayoutResult {
    Loaded,
    Missing,  // no such file
    Broken,   // not a layout (not UTF-8, nested too deep, too many attributes...), or a control lacks what it needs
};

// Fills the window from the file. On anything but Loaded the window is left
// as it was.
LayoutResult LoadLayout(std::string const& path, Window& window);
// The same from text.
LayoutResult ParseLayout(std::string const& text, Window& window);

// True when the window has every named control.
bool HasControls(Window const& window, std::vector<std::string> const& ids);

}  // namespace ui
