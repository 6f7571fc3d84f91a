// console.cpp — the wait after a start-up failure.
#include "state/console.h"

#include <unistd.h>

#include <cstdio>

void consolePause() {
    // Only a person at a terminal can answer; from a script or CI the wait
    // would hang the run, so there it is skipped.
    if (!isatty(STDIN_FILENO)) return;
    std::printf("Press Enter to continue . . .\n");
    int c;
    do {
        c = std::getchar();
    } while (c != '\n' && c != EOF);
}
