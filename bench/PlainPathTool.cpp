// Olvex_campaign with its fast paths turned off (platform/BlockCopy.h): every
// byte is copied by plain reads and writes through the run-time's stream
// buffers. The benchmark times it beside the tool itself, and the end-to-end
// tests compare the packages of the two.
#include "driver/CommandLine.h"
#include "platform/BlockCopy.h"

int main(int argc, char** argv) {
    plat::SetFastPaths(false);
    return RunCommandLine(argc, argv);
}
