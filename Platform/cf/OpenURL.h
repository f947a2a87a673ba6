// Opening a URL in the user's default handler (the browser for web pages,
// the help viewer's stand-in for local pages): xdg-open is started with the
// URL as its one argument, never through a shell.
//
// Only http, https and file addresses are opened, and only when they hold no
// blank or control character: anything else is refused without starting a
// process.
//
// An opener that cannot be started (xdg-open is missing) is told on standard
// error, naming the address; so is one that ends in failure, once it is
// collected (at the next open, or by WaitForURLOpeners): the caller never
// waits for a browser.
#pragma once

#include <string>

namespace cf {

// True when the URL passed the check and the opener was started.
bool OpenURL(std::string const& url);
bool IsOpenableURL(std::string const& url);
// An openable http or https address: what remote content may have opened.
bool IsOpenableWebURL(std::string const& url);

// "file://" and the absolute path, with every byte outside the unreserved
// characters and '/' written as %XX.
std::string FileURLForPath(std::string const& path);

// Test controls: the program started instead of xdg-open (searched in PATH
// like it; "" restores xdg-open), and a wait for every opener started so far
// (each failure told).
void SetURLOpenerProgram(std::string const& program);
void WaitForURLOpeners();

}  // namespace cf
