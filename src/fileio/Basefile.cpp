/*
 * Reads files through a signed 32-bit position, whether the bytes come from a descriptor or from a
 * ReadSource. The opening methods share BeginOpen, which resets the state, and then set the size
 * and the origin of the bytes. Read clips each request to Size, then serves it from the Ahead
 * buffer or through ReadFromHandle. Position is where the caller stands and HandlePosition where
 * the descriptor stands; they may differ, and ReadFromHandle brings them together before it reads.
 */
#include "fileio/Basefile.h"

#include "console/DiagChannel.h"
#include "platform/Files.h"
#include "platform/FoundFiles.h"

#include <cstring>

namespace {

// Above DiagThreshold, so these reports are recorded, but not level 5, so they leave the last
// error alone.
constexpr int32_t kReportLevel = 4;

} // namespace

Basefile::Basefile()
    : Name{}, HandlePosition(0), Position(0), Size(0), Mode(kFileModeRead), IsOpen(false),
      Handle(0), ReadsAhead(false), AheadStart(0), AheadCount(0), Ahead{} {}

Basefile::~Basefile() {
    Close();
}

int32_t Basefile::Open(const char* name, FileMode mode, bool report) {
    if (!BeginOpen(name, mode)) {
        return 0;
    }
    // The stored, possibly cut, name is the one opened.
    int32_t handle = 0;
    if (ffile_open(name != nullptr ? Name : nullptr, mode, &handle) == -1) {
        handle = -1;
    }
    return EndOpen(handle, report);
}

// A null path becomes handle -1 and so takes EndOpen's failure path. Reading ahead is switched on
// only after a successful open, since BeginOpen has cleared it.
int32_t Basefile::OpenFound(const char* foundPath, bool report) {
    if (!BeginOpen(foundPath, kFileModeRead)) {
        return 0;
    }
    int32_t opened = EndOpen(foundPath != nullptr ? plat::OpenFoundDescriptor(Name) : -1, report);
    ReadsAhead = opened == 1;
    return opened;
}

// Takes ownership of the handle in every case: if this object is already open, the handle is
// closed here, as the caller gets no result to act on.
void Basefile::AdoptFound(const char* foundPath, int32_t handle, int64_t length) {
    if (!BeginOpen(foundPath, kFileModeRead)) {
        ffile_close(handle);
        return;
    }
    Handle = handle;
    Size = length < 0 ? 0 : length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
    IsOpen = true;
    ReadsAhead = true;
}

// The source is borrowed, not owned: it must outlive its use here, up to Close, which only drops
// the pointer.
void Basefile::AdoptSource(const char* name, ReadSource& source, int64_t length) {
    if (!BeginOpen(name, kFileModeRead)) {
        return;
    }
    Source = &source;
    Size = length < 0 ? 0 : length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
    IsOpen = true;
}

// A refusal leaves the file already open untouched. Otherwise the state of the previous file is
// cleared; a leftover AheadCount could serve that file's bytes as this one's.
bool Basefile::BeginOpen(const char* name, FileMode mode) {
    if (IsOpen) {
        DiagReport(kReportLevel, OLVEX_HERE, "Open called twice on %s", name ? name : "");
        return false;
    }
    std::memset(Name, 0, sizeof Name);
    if (name != nullptr) {
        std::strncpy(Name, name, sizeof Name - 1);
    }
    Mode = mode;
    HandlePosition = 0;
    Position = 0;
    Size = 0;
    ReadFailed = false;
    Source = nullptr;
    ReadsAhead = false;
    AheadStart = 0;
    AheadCount = 0;
    return true;
}

// With report set, a negative handle does not return: DiagFatal ends the process. Without it the
// caller gets 0.
int32_t Basefile::EndOpen(int32_t handle, bool report) {
    if (handle < 0) {
        if (report) {
            DiagFatal(OLVEX_HERE, "Open failed on %s", Name);
        }
        return 0;
    }
    Handle = handle;
    // Positions are signed 32-bit: a longer file is read up to 2^31 - 1.
    int64_t length = plat::DescriptorLength(Handle);
    // A file whose length cannot be had still opens, with Size 0; reads then deliver nothing, and
    // ReadFailed tells it from an empty file.
    ReadFailed = length < 0;
    Size = length < 0 ? 0 : length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
    IsOpen = true;
    return 1;
}

void Basefile::Close() {
    if (IsOpen && Source != nullptr) {
        Source = nullptr;
    } else if (IsOpen) {
        if (Mode == kFileModeCreate) {
            Position = Size;
            Seek(Size);
        }
        if (ffile_close(Handle) != 0) {
            DiagReport(kReportLevel, OLVEX_HERE, "Close failed %s", Name);
        }
    }
    IsOpen = false;
    ReadsAhead = false;
    AheadCount = 0;
}

int32_t Basefile::Read(void* buffer, int32_t count) {
    if (!IsOpen) {
        DiagReport(kReportLevel, OLVEX_HERE, "Read from unopened file %s", Name);
        return 0;
    }
    if (Mode == kFileModeWrite) {
        DiagReport(kReportLevel, OLVEX_HERE, "Read from WRITEONLY file %s", Name);
        return 0;
    }
    if (count == 0) {
        return 0;
    }
    if (buffer == nullptr) {
        DiagReport(kReportLevel, OLVEX_HERE, "Read from NULL: %s\n", Name);
        return 0;
    }
    // Nothing is read before the start of the file, past its end or for a
    // negative count.
    if (Position < 0 || count < 0) {
        return 0;
    }
    // Summed in 64 bits, as Position + count can pass INT32_MAX. With Size 100 and Position 90, a
    // request for 20 is cut to 10; at Position 100 nothing is left and 0 is returned.
    if (int64_t{Position} + count > Size) {
        count = Size - Position;
        if (count <= 0) {
            return 0;
        }
    }

    if (ReadsAhead) {
        int32_t served = ReadAhead(buffer, count);
        // -2 means that nothing was read and the request is still to be served; any other value is
        // the final result, with Position already moved.
        if (served != -2) {
            return served;
        }
    }

    const int32_t got = ReadFromHandle(buffer, count);
    if (got >= 0) {
        Position += got;
    }
    return got;
}

int32_t Basefile::ReadFromHandle(void* buffer, int32_t count) {
    if (Source != nullptr) {
        const int32_t got = Source->ReadAt(Position, buffer, count);
        if (got < 0) {
            ReadFailed = true;
            return -1;
        }
        HandlePosition = Position + got;
        return got;
    }
    Seek(Position);
    // After a failed seek the handle stands somewhere unknown; reading there
    // would hand the caller bytes from the wrong place, so the read fails.
    if (HandlePosition != Position) {
        ReadFailed = true;
        return -1;
    }
    int32_t got = 0;
    // The outcome is judged by got alone: negative is an error, and fewer bytes than asked for is
    // a valid short read.
    ffile_read(Handle, buffer, count, &got);
    if (got < 0) {
        // Where the handle stands after a read error is not known for sure,
        // but nothing was delivered: both positions stay.
        ReadFailed = true;
        return -1;
    }
    HandlePosition += got;
    return got;
}

int32_t Basefile::ReadAhead(void* buffer, int32_t count) {
    // The buffer serves a request only if it holds all of it. With AheadStart 1000 and AheadCount
    // 500, 300 bytes at 1200 end at 1500 and are served; 301 bytes cause a refill from 1200.
    if (Position < AheadStart || int64_t{Position} + count > int64_t{AheadStart} + AheadCount) {
        if (count >= kReadAhead) {
            return -2; // a long read goes straight to the handle
        }
        // Refill from Position with what the file holds, up to kReadAhead.
        const int32_t wanted = Size - Position < kReadAhead ? Size - Position : kReadAhead;
        const int32_t got = ReadFromHandle(Ahead, wanted);
        AheadStart = Position;
        AheadCount = got < 0 ? 0 : got;
        if (got < 0) {
            return -1;
        }
        // Only a short read gets here: count is below kReadAhead and within Size, so wanted was at
        // least count.
        if (got < count) {
            count = got;
        }
    }
    std::memcpy(buffer, Ahead + (Position - AheadStart), static_cast<size_t>(count));
    Position += count;
    return count;
}

// Does not touch the Ahead buffer, so moving back within it costs no new read.
void Basefile::Seek(int32_t position) {
    if (!IsOpen) {
        DiagReport(kReportLevel, OLVEX_HERE, "Seek on closed file %s", Name);
        return;
    }
    if (position != HandlePosition && Source == nullptr) {
        if (ffile_seek(Handle, position, FILE_BEGIN, 0, &HandlePosition) == 0) {
            DiagReport(kReportLevel, OLVEX_HERE, "Seek fail %s.", Name);
        }
    }
    // Position moves even if the descriptor could not follow; the next ReadFromHandle compares the
    // two and tries the seek again.
    Position = position;
}
