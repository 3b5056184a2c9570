// Runs both chunk navigators and the sound and sprite header copies on any
// bytes: every search must end, and nothing may crash or leak.
#include "driver/ProgramObjects.h"
#include "fileio/ChunkFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// The file that every input is written to, removed when the process ends.
struct InputFile {
    InputFile() {
        std::random_device seed;
        Path = (std::filesystem::temp_directory_path() /
                ("chunk_fuzz_" + std::to_string(seed()) + ".bin"))
                   .string();
    }
    ~InputFile() {
        std::error_code ec;
        std::filesystem::remove(Path, ec);
    }
    std::string Path;
};

const std::string& InputPath() {
    static const InputFile file;
    return file.Path;
}

void Check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

// A tag from the input where it has one, so that searches also look for ids
// that the file really holds.
void TagAt(const uint8_t* data, size_t size, size_t at, const char* fallback, char* tag) {
    std::memcpy(tag, fallback, 4);
    if (at + 4 <= size) {
        std::memcpy(tag, data + at, 4);
    }
    tag[4] = '\0';
}

template <class Navigator>
void Walk(const std::string& path, const uint8_t* data, size_t size, const char* formType) {
    char form[5];
    char chunk[5];
    TagAt(data, size, 8, formType, form);
    TagAt(data, size, 12, "HEDR", chunk);

    Navigator file;
    file.OpenForm(path.c_str(), formType);
    file.FindChunk(chunk, false);
    for (int step = 0; step < 6; ++step) {
        file.FindChunk(chunk, true);
        file.FindForm(form, true);
        file.FindChunk("fmt ", step % 2 == 0);
        Check(file.Position >= 0);
    }
    file.Rewind();
    file.Descend();
    file.FindForm(form, false);
    uint8_t buffer[64];
    file.Read(buffer, sizeof buffer);
    file.Ascend();
    file.Ascend();
    file.FindChunk(chunk, true);
    file.Close();

    // A second pass that opens on the form type that the file names.
    Navigator again;
    again.OpenForm(path.c_str(), form);
    again.FindChunk(chunk, false);
    again.FindForm(form, true);
}

// The size that the sprite copy would have, or 0 when it would make none.
uint64_t SpriteCopyLength(const std::string& path) {
    IffFile sprite;
    if (sprite.OpenForm(path.c_str(), "QDAR") != 1 || sprite.FindChunk("HEDR", false) != 1) {
        return 0;
    }
    return uint64_t{static_cast<uint32_t>(sprite.ChunkSize)} + 20;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = InputPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    Walk<IffFile>(path, data, size, "QDAR");
    Walk<RiffFile>(path, data, size, "WAVE");

    int32_t length = 0;
    uint8_t* sound = gPackageBuilder.GetSoundHeader(path.c_str(), &length);
    if (sound != nullptr) {
        Check(length >= 20 && length <= 38 && std::memcmp(sound, "RIFF", 4) == 0);
        delete[] sound;
    }

    // A sprite may claim a header copy of up to 2 GB, which the copy then
    // holds (zeros past the end of the file). Such claims take the same path
    // as small ones; they are left out to keep each run small and quick.
    uint64_t claimed = SpriteCopyLength(path);
    if (claimed <= size + 65536 || claimed > INT32_MAX) {
        length = 0;
        uint8_t* sprite = gPackageBuilder.GetSpriteHeader(path.c_str(), &length);
        if (sprite != nullptr) {
            Check(static_cast<uint64_t>(length) == claimed);
            Check(std::memcmp(sprite, data, size < claimed ? size : claimed) == 0);
            delete[] sprite;
        }
    }
    return 0;
}
