// Header copies that the package carries for sound and sprite files.
#include "catalog/HeaderExtract.h"

#include "console/ConsolePrint.h"
#include "console/DiagChannel.h"
#include "fileio/ByteOrder.h"
#include "fileio/ChunkFile.h"
#include "platform/CodePage.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// The largest format block that a sound copy carries.
constexpr uint32_t kMaxSoundFormat = 18;
// The form header and the "HEDR" chunk header in front of a sprite's header.
constexpr uint32_t kSpriteHeaderLead = 20;

// Where a header copy comes from: the path to open, whether it is a found
// path, and the name that messages give.
struct HeaderSource {
    const char* Open;
    bool Found;
    const char* Name;
};

// Opens the file; a file that cannot be opened ends the process.
void OpenSourceFile(Basefile& file, const HeaderSource& source) {
    if (source.Found) {
        file.OpenFound(source.Open, true);
    } else {
        file.Open(source.Open, kFileModeRead, true);
    }
}

} // namespace

// A short RIFF header around the file's format block: "RIFF", the copy's
// whole length, "WAVE", "fmt ", the block's length and the block.
uint8_t* SoundCopyFrom(RiffFile& sound, const char* path, int32_t* size, bool* readFailed) {
    *readFailed = false;
    if (sound.FindForm("WAVE", false) != 1) {
        *readFailed = sound.ReadFailed;
        DiagReport(4, OLVEX_HERE, "Sound %s invalid.", path);
        return nullptr;
    }
    if (sound.FindChunk("fmt ", false) != 1) {
        *readFailed = sound.ReadFailed;
        DiagReport(4, OLVEX_HERE, "Sound file %s missing fmt chunk.", path);
        return nullptr;
    }
    uint32_t formatLength = static_cast<uint32_t>(sound.ChunkSize);
    if (formatLength > kMaxSoundFormat) {
        DiagReport(4, OLVEX_HERE, "Invalid size of audio fmt chunk.");
        return nullptr;
    }
    // A format block cut short by the end of the file is completed with zeros.
    uint8_t format[kMaxSoundFormat] = {};
    if (sound.Read(format, static_cast<int32_t>(formatLength)) < 0) {
        *readFailed = true;
        return nullptr;
    }

    uint32_t copyLength = formatLength + 20;
    uint8_t* copy = new uint8_t[copyLength];
    std::memcpy(copy, "RIFF", 4);
    PutLE32(copy + 4, copyLength);
    std::memcpy(copy + 8, "WAVE", 4);
    std::memcpy(copy + 12, "fmt ", 4);
    PutLE32(copy + 16, formatLength);
    std::memcpy(copy + 20, format, formatLength);

    *size = static_cast<int32_t>(copyLength);
    sound.Ascend();
    sound.Close();
    return copy;
}

// Where the copy ends: the form header, the "HEDR" chunk header and as
// many bytes as that chunk's size says.
SpriteCopyExtent FindSpriteCopy(IffFile& sprite, uint64_t* length) {
    SpriteCopyExtent found = SpriteCopyExtent::Found;
    if (sprite.FindForm("QDAR", false) != 1 || sprite.ReadFailed) {
        found = SpriteCopyExtent::NotSprite;
    } else if (sprite.FindChunk("HEDR", false) != 1 || sprite.ReadFailed) {
        found = SpriteCopyExtent::NoHeader;
    } else {
        *length = uint64_t{static_cast<uint32_t>(sprite.ChunkSize)} + kSpriteHeaderLead;
        if (*length > INT32_MAX) {
            found = SpriteCopyExtent::TooLong;
        }
    }
    sprite.Ascend();
    return sprite.ReadFailed ? SpriteCopyExtent::ReadFailed : found;
}

// The sprite file's own first bytes: its form header, the "HEDR" chunk
// header and as many bytes as that chunk's size says. The block holds only
// the bytes that the file has; *zeros receives how many zeros complete the
// copy past the file's end.
uint8_t* SpriteCopyFrom(IffFile& sprite, const char* name, int32_t* size, int32_t* zeros,
                        bool* readFailed, SpriteCopyExtent* outcome) {
    *readFailed = false;
    uint64_t copyLength = 0;
    const SpriteCopyExtent found = FindSpriteCopy(sprite, &copyLength);
    if (outcome != nullptr) {
        *outcome = found;
    }
    if (found != SpriteCopyExtent::Found) {
        sprite.Close();
        *readFailed = found == SpriteCopyExtent::ReadFailed;
        if (!*readFailed && outcome == nullptr) {
            ConsolePrint(4, OLVEX_HERE,
                         found == SpriteCopyExtent::NoHeader ? "Sprite %s missing HEDR chunk."
                                                             : "Sprite %s invalid.",
                         plat::ShownName(name).Text());
        }
        return nullptr;
    }
    // The file as opened holds Size bytes; the copy's bytes past them are
    // zeros, which the block does not hold.
    const int32_t held = static_cast<int32_t>(
        copyLength < static_cast<uint64_t>(sprite.Size) ? copyLength : sprite.Size);
    uint8_t* copy = new uint8_t[held > 0 ? held : 1]();
    // The same open reads the copy from the start.
    sprite.Position = 0;
    const bool failed = held > 0 && sprite.Read(copy, held) < 0;
    sprite.Close();
    if (failed) {
        delete[] copy;
        *readFailed = true;
        return nullptr;
    }

    *size = static_cast<int32_t>(copyLength);
    *zeros = static_cast<int32_t>(copyLength) - held;
    return copy;
}

namespace {

uint8_t* SoundHeader(const HeaderSource& source, int32_t* size, bool* readFailed) {
    RiffFile sound;
    OpenSourceFile(sound, source);
    return SoundCopyFrom(sound, source.Name, size, readFailed);
}

uint8_t* SpriteHeader(const HeaderSource& source, int32_t* size, int32_t* zeros, bool* readFailed) {
    IffFile sprite;
    OpenSourceFile(sprite, source);
    return SpriteCopyFrom(sprite, source.Name, size, zeros, readFailed);
}

// A whole copy in one block, zeros included.
uint8_t* WholeSpriteHeader(const HeaderSource& source, int32_t* size, bool* readFailed) {
    int32_t length = 0;
    int32_t zeros = 0;
    uint8_t* held = SpriteHeader(source, &length, &zeros, readFailed);
    if (held == nullptr || zeros == 0) {
        if (held != nullptr) {
            *size = length;
        }
        return held;
    }
    const std::unique_ptr<uint8_t[]> part(held); // given back if the allocation throws
    uint8_t* whole = new uint8_t[length]();
    std::memcpy(whole, part.get(), static_cast<size_t>(length - zeros));
    *size = length;
    return whole;
}

} // namespace

uint8_t* PathSoundHeader(const char* path, int32_t* size, bool* readFailed) {
    return SoundHeader(HeaderSource{path, false, path}, size, readFailed);
}

uint8_t* PathSpriteHeader(const char* path, int32_t* size, bool* readFailed) {
    return WholeSpriteHeader(HeaderSource{path, false, path}, size, readFailed);
}

uint8_t* FoundSoundHeader(const char* foundPath, const char* packedName, int32_t* size,
                          bool* readFailed) {
    return SoundHeader(HeaderSource{foundPath, true, packedName}, size, readFailed);
}

uint8_t* FoundSpriteHeader(const char* foundPath, const char* packedName, int32_t* size,
                           int32_t* zeros, bool* readFailed) {
    return SpriteHeader(HeaderSource{foundPath, true, packedName}, size, zeros, readFailed);
}

uint8_t* FoundSoundHeader(const char* foundPath, const char* packedName, int32_t* size) {
    bool readFailed;
    return FoundSoundHeader(foundPath, packedName, size, &readFailed);
}

uint8_t* FoundSpriteHeader(const char* foundPath, const char* packedName, int32_t* size,
                           int32_t* zeros) {
    bool readFailed;
    return FoundSpriteHeader(foundPath, packedName, size, zeros, &readFailed);
}

uint8_t* MovieHeader(const char*, int32_t* size) {
    *size = 0;
    return nullptr;
}
