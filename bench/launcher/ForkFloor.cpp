// The least a program can do that starts the runtime as the launcher does: fork, and in the
// child change into the runtime folder and execute it. Built statically like the launcher, it
// is the floor for the launcher's own process: what the start itself costs, without the
// launcher's work.
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    if (fork() == 0) {
        if (chdir(argv[1]) == 0) execv(argv[2], argv + 2);
        _exit(127);
    }
    return 1;
}
