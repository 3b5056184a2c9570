// Files by the tool's own path texts: buffered streams, descriptors, lengths
// and removal, and the names that Windows refuses.
//
// Paths are the tool's own path texts: relative to the current folder, with
// '\' (or '/') between folders. On Linux every component is matched ignoring
// ASCII letter case, an exact match preferred, so that a game folder copied
// from Windows behaves as it does there (PathResolution_posix.h); a file
// that a folder search found is opened by its found path instead
// (FoundFiles.h).
//
// Files are treated as Windows treats them on both builds: a file whose
// owner may not write it (the read-only attribute) is neither created over,
// opened for writing nor removed, and a file is never created under a name
// that holds a character Windows forbids in names. A file is never created,
// truncated, written or removed through a link (on Windows a reparse point)
// of its name: the link is in the way, as a folder of that name is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace plat {

// ---- Streams ---------------------------------------------------------------

// Opens a buffered stream with a C run-time mode ("rb", "wb", "wb+", ...).
// A file that is created replaces an existing file whose name differs only in
// letter case. Null on failure, also for a mode that writes when the file is
// read-only, and for a name that Windows forbids when the mode creates.
FILE* OpenStream(const char* path, const char* mode);

// Reads and writes of buffered streams, as fread and fwrite with an element
// size of 1: the bytes moved, fewer on an error or at the end of the file.
size_t ReadStream(FILE* stream, void* buffer, size_t count);
size_t WriteStream(FILE* stream, const void* buffer, size_t count);
// 0 or EOF, as fflush and fclose; a stream that fails to close is gone too.
int FlushStream(FILE* stream);
int CloseStream(FILE* stream);

// Positions of buffered streams as 64-bit values, so that files between 2 and
// 4 GB are addressed on a 32-bit host too.
bool SeekStream(FILE* stream, uint64_t offset);
bool SeekStreamEnd(FILE* stream);
int64_t TellStream(FILE* stream); // -1 on failure

// ---- Descriptors -----------------------------------------------------------

// Descriptor I/O in binary mode, without sharing restrictions.
enum class Access { Read, Write, ReadWrite };
// createTruncate: create the file if missing (readable and writable), empty
// it if present. Returns the descriptor or -1; the rules of OpenStream apply.
int OpenDescriptor(const char* path, Access access, bool createTruncate);
// Bytes read, 0 at the end of the file, -1 on error.
int32_t ReadDescriptor(int fd, void* buffer, int32_t count);
// Seeks from the start of the file. Returns the new position or -1.
int64_t SeekDescriptor(int fd, int64_t offset);
int CloseDescriptor(int fd); // 0 or -1
int64_t DescriptorLength(int fd);

// Length of a file opened read-only, or -1 when it cannot be opened.
int64_t FileLength(const char* path);

// Opens an existing regular file (or a link to one) read-only, as
// OpenDescriptor does, without ever waiting: a named pipe, a socket, a
// device or a folder fails at once, with *special set. The descriptor, or -1
// with errno telling why.
int OpenRegularDescriptor(const char* path, bool* special);
// The same, with the file's length in *length as the open found it (-1 when
// it could not be taken), which saves a status query of its own.
int OpenRegularDescriptor(const char* path, bool* special, int64_t* length);

// ---- Removal and creation --------------------------------------------------

// Removes a file (never a folder, a link or a read-only file). A missing file
// is no error worth telling: the result only says whether something was
// removed. A file of the name as given is removed without allocating, so
// that a failure's clean-up works when memory has run out.
bool RemoveFile(const char* path);
// Removes a file that this process created, whatever its mode now, without
// looking at it first.
bool RemoveOwnFile(const char* path);
// Whether a file of the tool's own could be created (or truncated) at the
// path by the rules above, without creating anything: nothing in the way
// (a folder, a link, a read-only file) and no name that Windows forbids.
bool MayCreateFile(const char* path);

// ---- Memory ----------------------------------------------------------------

// Every call of this layer that fails because memory ran out, its own or the
// system's, leaves errno ENOMEM. For a caller to whom that is an exception:
// throws std::bad_alloc when the call that has just failed failed so.
void ThrowIfOutOfMemory();

// ---- Names that Windows refuses ------------------------------------------

// Whether a name (one path component, in the host's text) holds a character
// that Windows does not allow in names: a control character (NUL included)
// or one of < > : " / \ | ? *, never the second byte of a double-byte
// character. A Linux folder may hold such names, which the game could never
// open. The same on both builds, for both tools.
bool ForbiddenInName(std::string_view name);

// Whether a name (one path component, in the host's text: UTF-8 on Linux,
// the code page on Windows) is a device name that Windows keeps for itself
// (see DeviceNameUtf8 in NameMatch.h). Both builds refuse to create, pack
// or read files of such names.
bool IsDeviceName(const char* name);

// Why Windows cannot hold a name (one path component other than "." and
// "..", in the host's text) as the name of a file or folder: the one rule
// by which the packer refuses what it finds and the companion refuses what
// it would write, the first that applies.
enum class NameFault {
    None,
    Character,  // a character that Windows does not allow (ForbiddenInName)
    Device,     // a device name (IsDeviceName)
    DroppedEnd, // a dot or a space at its end, which Windows drops from names,
                // so that the name opens another file or none
};
NameFault FaultOfName(const char* name);

} // namespace plat
