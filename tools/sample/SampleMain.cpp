// reelsample: writes the sample clip, or a contact sheet of renders.
//
//     reelsample clip FOLDER                  frame00.png ... frame11.png
//     reelsample sheet OUT.png T1,T2,... NAME FILE... [-- NAME FILE...]...
#include "tools/sample/SampleClip.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// Returns 2, which tells a wrong command line from a failed write, 1.
int Usage()
{
    std::fputs("usage: reelsample clip FOLDER\n"
               "       reelsample sheet OUT.png TITLE,TITLE... NAME FILE... [-- NAME FILE...]...\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "clip") == 0) {
        for (int f = 0; f < sample::kFrames; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame%02d.png", f);
            std::string const path = std::string(argv[2]) + name;
            // The first failure ends the run; frames already written stay in the folder.
            if (!cv::imwrite(path, sample::Frame(f))) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
        return 0;
    }
    if (argc >= 5 && std::strcmp(argv[1], "sheet") == 0) {
        std::vector<std::string> titles;
        std::stringstream list(argv[3]);
        // An empty title between commas keeps its column, while a trailing comma adds none: "A,,B"
        // gives three titles, "A,B," two.
        for (std::string title; std::getline(list, title, ',');)
            titles.push_back(title);
        std::vector<sample::SheetRow> rows;
        for (int i = 4; i < argc; ++i) {
            // The first argument names a row without needing "--". For "A a.png -- B b.png", A
            // opens a row, a.png joins it, "--" steps on to B, which opens the next, and b.png
            // joins that. A "--" at the end adds no row.
            if (std::strcmp(argv[i], "--") == 0 || rows.empty()) {
                if (std::strcmp(argv[i], "--") == 0 && ++i >= argc)
                    break;
                rows.push_back({argv[i], {}});
                continue;
            }
            rows.back().files.push_back(argv[i]);
        }
        // Unreadable input pictures don't change the exit code; they become "missing" cells.
        if (!cv::imwrite(argv[2], sample::ContactSheet(titles, rows))) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    return Usage();
}
