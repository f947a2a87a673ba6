// Namespaces of this process's own, for tests that must use machine-wide
// names (a queue key, a path in /tmp) without meeting, or leaving anything
// for, another run or user.
#pragma once

#include <string>
#include <vector>

namespace watchtest {

// Moves the whole process, and the children it starts from then on, into a
// new IPC namespace: directly where the process may (root), else inside a
// new user namespace in which the user keeps its ids. Empty on success, else
// why it could not. Needs a process of one thread.
std::string EnterOwnIpcNamespace();

// The same with a mount namespace whose /tmp is a new, empty one, so that a
// test may plant things at fixed names in /tmp: only the process's own
// folder (testsupport::ProcessRoot), the folders below /tmp that hold the
// running program and the current folder (a clone under /tmp), and the
// folders to keep, which must lie in /tmp, are seen there as they are in the
// machine's.
std::string EnterOwnTmp(std::vector<std::string> const& keep);

}  // namespace watchtest
