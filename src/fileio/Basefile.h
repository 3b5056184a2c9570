// A file opened for reading, with a logical read position kept apart from
// the position at which the handle stands: the handle is moved only when a
// read starts somewhere else than where the last one ended.
#pragma once

#include "fileio/ffile.h"

#include <cstdint>

// Bytes that a Basefile reads in place of a file's, such as a file held
// inside another one.
class ReadSource {
  public:
    virtual ~ReadSource() = default;
    // Copies count bytes at position into buffer: the bytes copied, fewer
    // only at the end, or -1 when the read fails.
    virtual int32_t ReadAt(int32_t position, void* buffer, int32_t count) = 0;
};

class Basefile {
  public:
    Basefile();
    virtual ~Basefile();
    Basefile(const Basefile&) = delete;
    Basefile& operator=(const Basefile&) = delete;

    // 1 when the file is open, else 0. With report set, a file that cannot be
    // opened ends the process (status 999).
    int32_t Open(const char* name, FileMode mode, bool report);
    // Open for reading by a path that a folder search made: exactly that
    // entry, and only a regular file (see plat::OpenFoundDescriptor). Such a
    // file is read ahead: a read shorter than kReadAhead takes up to
    // kReadAhead bytes from the handle at once, and later reads that lie
    // within them are served from memory, so the few small reads of a
    // header copy cost one read of the file.
    int32_t OpenFound(const char* foundPath, bool report);
    // The same for a file opened already (see plat::OpenFoundRegular): the
    // object takes the descriptor, which it closes, and length as measured.
    void AdoptFound(const char* foundPath, int32_t handle, int64_t length);
    // Reads length bytes from a source of the caller's in place of a file,
    // named name in messages; the source must outlive the reading.
    void AdoptSource(const char* name, ReadSource& source, int64_t length);
    // Harmless on a closed object.
    void Close();
    // Reads at Position and moves it on. Returns the bytes read, 0 when the
    // read is refused or nothing is left, -1 when the read failed.
    int32_t Read(void* buffer, int32_t count);
    // Sets Position, moving the handle there when it stands elsewhere.
    void Seek(int32_t position);

    char Name[260];         // empty until opened; at most 259 characters
    int32_t HandlePosition; // where the handle stands, as far as known
    int32_t Position;       // where the next read starts
    int32_t Size;           // the length at open time
    FileMode Mode;
    bool IsOpen;
    int32_t Handle;
    // Set when a read or seek since the open failed, or the length could not
    // be taken at open: an I/O error, which a short count at the end of the
    // file is not.
    bool ReadFailed = false;

    static constexpr int32_t kReadAhead = 512;

  private:
    // The two halves of an open around the platform's call.
    bool BeginOpen(const char* name, FileMode mode);
    int32_t EndOpen(int32_t handle, bool report);
    // A read served by the read-ahead, or -2 when it cannot be.
    int32_t ReadAhead(void* buffer, int32_t count);
    // Reads count bytes at Position from the handle, which moves on by what
    // it delivers; Position stays. The count read, or -1 with ReadFailed set
    // after a failed seek or read.
    int32_t ReadFromHandle(void* buffer, int32_t count);

    ReadSource* Source = nullptr; // read in place of the handle when set
    bool ReadsAhead;
    int32_t AheadStart; // the file position of Ahead[0]
    int32_t AheadCount; // how many bytes Ahead holds
    uint8_t Ahead[kReadAhead];
};
