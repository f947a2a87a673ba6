// Queues on a user's key that are not the user's alone, as another user on
// the same machine can leave them there, and the steps of acting as another
// user in a child process (which takes root).
#pragma once

#include "Common/OpenGLHelpers/tests/support/WatchQueue.h"
#include "tests/support/OtherUser.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace gltest {

// A user other than this process's: nobody.
constexpr uid_t kOtherUser = 65534;

// The user of that number, with the group of the same number.
inline testsupport::OtherUser AsOtherUser(uid_t user) { return {user, static_cast<gid_t>(user)}; }

// The exit status of work() run in a child process as the user, or -1 when
// the child could not become that user or did not exit.
template <class Work>
int AsUser(uid_t user, Work work)
{
    return testsupport::RunAs(AsOtherUser(user), [&](std::string&) { return work(); });
}

// A queue that is not this user's alone: made by one user, then given to
// another (which its maker may do without privilege on Linux, and still
// reads and writes it whoever owns it), at a mode.
struct ForeignQueue {
    char const* what;
    uid_t maker;
    uid_t owner;
    int mode;

    // The kinds this process can make: another user's take root.
    static std::vector<ForeignQueue> Kinds()
    {
        uid_t const me = geteuid();
        std::vector<ForeignQueue> kinds = {
            {"made by the user, open to all", me, me, 0666},
            {"made by the user, given to another", me, kOtherUser, 0600},
        };
        if (me == 0) {
            kinds.push_back({"made by another user, given to the user", kOtherUser, me, 0600});
            kinds.push_back({"made by another user, open to all", kOtherUser, kOtherUser, 0666});
        }
        return kinds;
    }
};

// Removes the queue when it goes, however the test ends.
struct QueueRemover {
    int queue;
    ~QueueRemover()
    {
        if (queue >= 0)
            msgctl(queue, IPC_RMID, nullptr);
    }
};

// The queue of the key (IPC_PRIVATE: of no key) made as the kind says,
// holding the texts its maker sent into it; -1 when it cannot be made.
inline int MakeQueue(key_t key, ForeignQueue const& kind, std::vector<std::string> const& texts = {})
{
    std::string id;
    int const status = testsupport::RunAs(
        AsOtherUser(kind.maker),
        [&](std::string& text) {
            int const queue = msgget(key, IPC_CREAT | IPC_EXCL | kind.mode);
            if (queue < 0)
                return 1;
            text = std::to_string(queue);
            for (std::string const& message : texts)
                if (!SendText(queue, message))
                    return 2;
            msqid_ds info{};
            if (msgctl(queue, IPC_STAT, &info) != 0)
                return 3;
            info.msg_perm.uid = kind.owner;
            return msgctl(queue, IPC_SET, &info) == 0 ? 0 : 4;
        },
        &id);
    return status == 0 ? std::stoi(id) : -1;
}

// Makes the next queue made in this process's IPC namespace take the id, as
// another user can by making and removing queues until the kernel's counter
// comes round to it (some million times). Empty when done, else why not: it
// takes the namespace's checkpoint-restore control, which a process has in
// an IPC namespace of its own (watchtest::EnterOwnIpcNamespace).
inline std::string NextQueueId(int id)
{
    constexpr char kControl[] = "/proc/sys/kernel/msg_next_id";
    int const fd = open(kControl, O_WRONLY | O_CLOEXEC);
    std::string const text = std::to_string(id);
    bool const done = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    std::string const why = done ? std::string() : std::string(kControl) + ": " + std::strerror(errno);
    if (fd >= 0)
        close(fd);
    return why;
}

}  // namespace gltest
