#include "qdx/common/Console.h"

#include "platform/Disk.h"
#include "platform/Files.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/common/TextFormat.h"

namespace qdx {

std::string Console::Size(uint64_t bytes) const {
    return SizeText(bytes, HumanSizes);
}

void Console::Error(std::string_view text) const {
    if (Bar != nullptr) {
        Bar->Clear();
    }
    // Paths and names given on the command line reach the line as they were
    // typed: their control characters are shown as \xNN, as EscapeControls
    // shows them, and never reach the terminal. The line is made in a buffer
    // of its own, so that it is told when memory has run out.
    static const char kHex[] = "0123456789ABCDEF";
    char line[512] = "Olvex_qdx: ";
    size_t used = 11;
    const auto put = [&](char c) {
        if (used == sizeof line) {
            std::fwrite(line, 1, used, Err);
            used = 0;
        }
        line[used++] = c;
    };
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            for (char e : {'\\', 'x', kHex[b >> 4], kHex[b & 15]}) {
                put(e);
            }
        } else {
            put(c);
        }
    }
    put('\n');
    std::fwrite(line, 1, used, Err);
}

int Console::OutputNotWritten() const {
    Error("the standard output cannot be written");
    return kStatusCannotWrite;
}

int Console::GameFolderUnreadable(const std::string& folder, std::string_view why) const {
    char system[256];
    if (why.empty()) {
        plat::ThrowIfOutOfMemory();
        plat::FolderFailure(system, sizeof system);
        why = system;
    }
    Error("the game folder " + EscapeControls(folder) + " cannot be read: " + std::string(why));
    return kStatusNoGameFolder;
}

} // namespace qdx
