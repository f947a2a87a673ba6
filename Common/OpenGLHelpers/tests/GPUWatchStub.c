/* Stands in for the GPU watch tool: notes each start in a marker file and
 * creates the test's queue, as the tool would. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/msg.h>

int main(void)
{
    const char* marker = getenv("GPUWATCH_STUB_MARKER");
    const char* key = getenv("GPUWATCH_STUB_KEY");
    if (key)
        msgget((key_t)strtol(key, NULL, 0), IPC_CREAT | 0600);
    if (marker) {
        FILE* f = fopen(marker, "a");
        if (f) {
            fputs("started\n", f);
            fclose(f);
        }
    }
    return 0;
}
