// System V IPC objects of this process's own, for tests that must use a
// machine-wide queue key without meeting another run's tool.
#pragma once

#include <string>

namespace watchtest {

// Moves the whole process, and the children it starts from then on, into a
// new IPC namespace: directly where the process may (root), else inside a
// new user namespace in which the user keeps its ids. Empty on success, else
// why it could not. Needs a process of one thread.
std::string EnterOwnIpcNamespace();

}  // namespace watchtest
