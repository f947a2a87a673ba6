/* Stands in for the GPU watch tool: notes each start in a marker file,
 * creates the test's queue, as the tool would, and runs until that queue is
 * removed (a minute at most), so that the sender finds it running. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <time.h>

int main(void)
{
    const char* marker = getenv("GPUWATCH_STUB_MARKER");
    const char* key = getenv("GPUWATCH_STUB_KEY");
    key_t const queueKey = key ? (key_t)strtol(key, NULL, 0) : 0;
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
