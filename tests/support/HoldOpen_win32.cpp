// A Windows program that holds a file open as the game's launcher holds a
// package it lists: for reading, sharing reading and writing with others but
// not deletion, so that the file can be neither removed nor replaced while
// it is held. It prints "held" once the file is open and holds it until it
// is ended, or for a minute at most.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: olvex_hold_open FILE\n");
        return 2;
    }
    HANDLE file = CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open %s: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(60000);
    CloseHandle(file);
    return 0;
}
