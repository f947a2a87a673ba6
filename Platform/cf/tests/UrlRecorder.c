/* Stands in for xdg-open in tests: appends its one argument and a line feed
   to $HOME/opened-urls.txt. */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    const char* home = getenv("HOME");
    char path[4096];
    FILE* f;
    if (argc != 2 || !home) return 2;
    snprintf(path, sizeof path, "%s/opened-urls.txt", home);
    f = fopen(path, "a");
    if (!f) return 1;
    fprintf(f, "%s\n", argv[1]);
    return fclose(f) == 0 ? 0 : 1;
}
