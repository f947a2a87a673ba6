// The record of the user's choice, written where that user's readers find
// it. Another user may put anything at the record's name in "/tmp/", where
// the write then fails and the readers pass over what lies there; so the
// record goes to the user's own Preferences too, which the lookup reads
// next, and which keeps the choice in effect after "/tmp/" is emptied.
#pragma once

#include "Platform/cf/Plist.h"

namespace fxpicker {

// Records "Installation type" = type (unless null) and the entries of
// "Installed effects" (unless empty), each in one write to "/tmp/" and one to
// the user's Preferences, then reads them back through the registry's
// lookup. True when the user's Preferences took every entry and the lookup
// finds each as recorded; otherwise an alert tells the user that the choice
// is not recorded, and why (a choice in "/tmp/" alone is lost once "/tmp/"
// is emptied).
bool RecordChoice(char const* type, cf::PlistDict const& effects);

}  // namespace fxpicker
