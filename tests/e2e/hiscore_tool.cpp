// Reads or writes the high-score file in the working directory with the
// game's own routines:  hiscore_tool read | hiscore_tool write VALUE
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "HiScore.h"

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "read") == 0) {
        std::printf("%d\n", LoadHiScore());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
        SaveHiScore(static_cast<int>(std::strtol(argv[2], nullptr, 10)));
        return 0;
    }
    std::fprintf(stderr, "usage: hiscore_tool read | hiscore_tool write VALUE\n");
    return 2;
}
