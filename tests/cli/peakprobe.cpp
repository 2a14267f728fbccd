// SPDX-License-Identifier: MIT
// peak_probe FIGURE PROGRAM [ARGS...]: runs the program as a child, writes the child's peak
// resident size in KiB into the file FIGURE and ends with the child's exit code.
//
// Linux hands a process's peak resident size on through fork and exec, so a program started by
// a test that has just built large documents would report the test's peak. This probe is small:
// what its child inherits is the probe's own few megabytes, the same for every run, and a test
// measures that start figure with a tiny document.
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: peak_probe FIGURE PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    pid_t child = 0;
    if (posix_spawn(&child, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
        std::perror(argv[2]);
        return 3;
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return 3;
    FILE *figure = std::fopen(argv[1], "w");
    if (!figure)
        return 3;
    std::fprintf(figure, "%ld\n", usage.ru_maxrss);
    std::fclose(figure);
    return WEXITSTATUS(status);
}
