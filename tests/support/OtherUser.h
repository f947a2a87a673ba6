// Other users of the machine, for tests of what one user may do to another's
// files: each acts in a child process that took the user's ids. Only root
// can act as another user; a test without it says so with GTEST_SKIP.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct OtherUser {
    uid_t uid;
    gid_t gid;
};

// Two users that nothing on a test machine uses (no password entries): one
// whose files are at stake, and one who plants things in their way.
inline constexpr OtherUser kVictim{48901, 48901};
inline constexpr OtherUser kIntruder{48902, 48902};

// Empty when this process may act as other users, else why it may not.
std::string WhyNoOtherUsers();

// Empty when every user may pass through each folder on the way to path,
// else the first folder that keeps them out.
std::string WhyOthersCannotReach(std::string const& path);

// A copy of a program file or of a bundle's folder (links followed, modes
// kept) inside folder, which other users can reach, for a test to run as
// another user: the build folder may lie in a folder of this user's alone.
// Answers the copy's path.
std::string CopyForOtherUsers(std::string const& path, std::string const& folder);

// Makes this process the user, with the user's group and no others (true at
// once when it is that user already); for a child process, since it cannot
// be undone.
bool BecomeUser(OtherUser const& user);

// Runs body in a child process as the user, without supplementary groups;
// what body puts into its text comes back in *text. Answers body's result
// (0 to 255), or -1 when the child could not take the user's ids or did not
// end by itself. The child ends with _exit: body's objects are not destroyed.
int RunAs(OtherUser const& user, std::function<int(std::string& text)> const& body, std::string* text = nullptr);

// The start of a command line that runs the rest as the user, with HOME set
// to home.
std::vector<std::string> AsUserCommand(OtherUser const& user, std::string const& home);

// A child process running body over and over as the user, until the object
// goes.
class LoopAs {
public:
    LoopAs(OtherUser const& user, std::function<void()> body);
    ~LoopAs();
    LoopAs(LoopAs const&) = delete;
    LoopAs& operator=(LoopAs const&) = delete;

    // Whether the child could be started.
    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

}  // namespace testsupport
