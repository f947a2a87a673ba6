/* Stands in for the GPU watch tool: notes each start in a marker file, holds
 * the tool's lock and creates the test's queue, as the tool would, and runs
 * until that queue is removed (a minute at most), so that the sender finds it
 * running. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <time.h>

int main(void)
{
    const char* marker = getenv("GPUWATCH_STUB_MARKER");
    const char* key = getenv("GPUWATCH_STUB_KEY");
    const char* lockFile = getenv("GPUWATCH_STUB_LOCK");
    key_t const queueKey = key ? (key_t)strtol(key, NULL, 0) : 0;
    if (lockFile) {
        int const fd = open(lockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        struct flock lock = {0};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_len = 1; /* the holder byte */
        if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0)
            return 1;
    }
    if (key)
        msgget(queueKey, IPC_CREAT | 0600);
    if (marker) {
        FILE* f = fopen(marker, "a");
        if (f) {
            fputs("started\n", f);
            fclose(f);
        }
    }
    struct timespec const pause = {0, 10000000};
    for (int i = 0; key && i < 6000 && msgget(queueKey, 0) >= 0; ++i)
        nanosleep(&pause, NULL);
    return 0;
}
