// The pane host's terminal front end: prints the page, then reads commands
// line by line: a number selects a pop-up item or toggles a table row (both
// counted from 1), "c" continues, "b" goes back, "q" quits.
#pragma once

#include "Platform/installer/PaneHost.h"

#include <iosfwd>

namespace installer {

// Runs until the summary page is continued (0), the user quits (1) or the
// input ends (1).
int RunTextFrontEnd(PaneHost& host, InstallerSection const& section, std::istream& in, std::ostream& out);

}  // namespace installer
