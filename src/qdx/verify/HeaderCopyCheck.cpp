/*
 * Compares a file's header copy with the one that the packer's code would make of that file, and
 * tells the first difference. CompareCopy picks the path by kind; both paths open the file through
 * the caller's function, find out what copy the packer makes, and then compare whether there is
 * one, its length and last its bytes. SourceReader lets the navigators read a ByteSource as if it
 * were a file.
 */
#include "qdx/verify/HeaderCopyCheck.h"

#include "catalog/ContentRules.h"
#include "catalog/HeaderExtract.h"
#include "fileio/ChunkFile.h"
#include "qdx/common/TextFormat.h"

#include <cstring>
#include <memory>

namespace qdx {

namespace {

using ull = unsigned long long;

// A sprite's copy is compared in blocks of this many bytes.
constexpr uint32_t kCompareBlock = 4096;

CopyComparison Same() {
    return CopyComparison{CopyComparison::Outcome::Same, std::string()};
}
CopyComparison Differs(std::string what) {
    return CopyComparison{CopyComparison::Outcome::Differs, std::move(what)};
}
// What stays empty, since the outcome alone tells the caller which side failed.
CopyComparison Unreadable(CopyComparison::Outcome outcome) {
    return CopyComparison{outcome, std::string()};
}

// What a copy of the blob gives against a file the packer makes none of.
CopyComparison NoneMade(const BlobCopy& copy, const char* why) {
    // A length of 0 means that the blob holds no copy, which is right for such a file.
    if (copy.Length == 0) {
        return Same();
    }
    return Differs(Format("it has a header copy of %s bytes, but the packer makes none of it (%s)",
                          GroupDigits(copy.Length).c_str(), why));
}

CopyComparison LengthAgainst(const BlobCopy& copy, uint64_t made) {
    // A length of 0 gets its own wording, as the file then has no copy at all rather than a short
    // one.
    if (copy.Length == 0) {
        return Differs(Format("it has no header copy, but the packer makes one of %s bytes of it",
                              GroupDigits(made).c_str()));
    }
    return Differs(Format("its header copy is %s bytes, but the packer makes one of %s bytes",
                          GroupDigits(copy.Length).c_str(), GroupDigits(made).c_str()));
}

CopyComparison DiffersAt(uint64_t at) {
    return Differs(Format("its header copy differs at byte %llu from the one the packer makes",
                          static_cast<ull>(at)));
}

CopyComparison CompareSound(const OpenInto& open, const char* name, const BlobCopy& copy) {
    RiffFile file;
    open(file);
    int32_t size = 0;
    bool readFailed = false;
    const std::unique_ptr<uint8_t[]> made(SoundCopyFrom(file, name, &size, &readFailed));
    // Tested before the null result, so that a file that could not be read is not told as one that
    // is no sound.
    if (readFailed) {
        return Unreadable(CopyComparison::Outcome::FileUnreadable);
    }
    if (made == nullptr) {
        return NoneMade(copy, "it is no sound with a format block of at most 18 bytes");
    }
    // The byte loop below indexes both buffers by copy.Length, so the lengths must agree first.
    if (copy.Length != static_cast<uint32_t>(size)) {
        return LengthAgainst(copy, static_cast<uint64_t>(size));
    }
    if (!copy.Readable) {
        return Same();
    }
    uint8_t held[64];
    if (copy.Length > sizeof held || !copy.Package.ReadAt(copy.At, held, copy.Length)) {
        return Unreadable(CopyComparison::Outcome::BlobUnreadable);
    }
    for (uint32_t k = 0; k < copy.Length; ++k) {
        if (held[k] != made[k]) {
            return DiffersAt(k);
        }
    }
    return Same();
}

CopyComparison CompareSprite(const OpenInto& open, const BlobCopy& copy) {
    IffFile file;
    open(file);
    uint64_t length = 0;
    // Each case but Found returns, so below the switch length holds the extent that was found.
    switch (FindSpriteCopy(file, &length)) {
    case SpriteCopyExtent::Found:
        break;
    case SpriteCopyExtent::ReadFailed:
        return Unreadable(CopyComparison::Outcome::FileUnreadable);
    case SpriteCopyExtent::NotSprite:
        return NoneMade(copy, "it is no sprite");
    case SpriteCopyExtent::NoHeader:
        return NoneMade(copy, "it has no HEDR chunk");
    case SpriteCopyExtent::TooLong:
        return NoneMade(copy, "its HEDR chunk claims 2 GB or more");
    }
    if (copy.Length != length) {
        return LengthAgainst(copy, length);
    }
    if (!copy.Readable) {
        return Same();
    }
    // The copy is the file's first bytes, zeros past its end, as
    // SpriteCopyFrom reads them from the same open; compared in blocks, so
    // that a long copy needs no memory of its size.
    uint8_t fromFile[kCompareBlock];
    uint8_t fromCopy[kCompareBlock];
    // FindSpriteCopy may have moved through the file, so the reading starts over from its first
    // byte.
    file.Position = 0;
    for (uint64_t at = 0; at < length;) {
        // A length of 5000 is compared in blocks of 4096 and 904 bytes.
        const uint32_t n =
            static_cast<uint32_t>(length - at < kCompareBlock ? length - at : kCompareBlock);
        if (!copy.Package.ReadAt(copy.At + at, fromCopy, n)) {
            return Unreadable(CopyComparison::Outcome::BlobUnreadable);
        }
        const int32_t got = file.Read(fromFile, static_cast<int32_t>(n));
        if (got < 0) {
            return Unreadable(CopyComparison::Outcome::FileUnreadable);
        }
        // Read can give fewer bytes than asked; the rest of the block must be zeros, not what the
        // block before left there.
        std::memset(fromFile + got, 0, n - static_cast<uint32_t>(got));
        for (uint32_t k = 0; k < n; ++k) {
            if (fromFile[k] != fromCopy[k]) {
                // at is the block's start, so k = 10 in the second block is told as byte 4106.
                return DiffersAt(at + k);
            }
        }
        at += n;
    }
    return Same();
}

} // namespace

CopyKind CopyKindOf(const std::string& name) {
    if (MatchExtension(name.c_str(), ".QDR") != nullptr) {
        return CopyKind::Sprite;
    }
    if (MatchExtension(name.c_str(), ".WAV") != nullptr) {
        return CopyKind::Sound;
    }
    return CopyKind::None;
}

CopyComparison CompareCopy(CopyKind kind, const OpenInto& open, const char* name,
                           const BlobCopy& copy) {
    switch (kind) {
    case CopyKind::Sound:
        return CompareSound(open, name, copy);
    case CopyKind::Sprite:
        return CompareSprite(open, copy);
    // The file is not opened for this kind; whether it may have a copy at all is for the caller to
    // judge.
    case CopyKind::None:
        break;
    }
    return Same();
}

// Gives -1 for a negative argument or a failed read, 0 at or past the end, else the count read,
// cut at the end. With 100 bytes, position 96 and count 10 give 4.
int32_t SourceReader::ReadAt(int32_t position, void* buffer, int32_t count) {
    if (position < 0 || count < 0) {
        return -1;
    }
    const uint64_t size = Bytes.Size();
    if (static_cast<uint64_t>(position) >= size) {
        return 0;
    }
    // Compared in 64 bits before it is narrowed, so that a very long source does not wrap to a
    // small count.
    const uint64_t left = size - static_cast<uint64_t>(position);
    const uint32_t n = left < static_cast<uint32_t>(count) ? static_cast<uint32_t>(left)
                                                           : static_cast<uint32_t>(count);
    return Bytes.ReadAt(static_cast<uint64_t>(position), buffer, n) ? static_cast<int32_t>(n) : -1;
}

} // namespace qdx
