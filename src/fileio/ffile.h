// The lowest level of the tool's own file access: descriptor I/O with
// argument checks. Every check and failure is recorded on the diagnostic
// channel; nothing is printed.
#pragma once

#include <cstdint>

// How ffile_open opens a file. Every mode is binary and shares the file
// freely with other openers.
using FileMode = int32_t;
constexpr FileMode kFileModeRead = 0;      // read only; the file must exist
constexpr FileMode kFileModeWrite = 1;     // write only; kept as it is
constexpr FileMode kFileModeReadWrite = 2; // read and write; kept as it is
constexpr FileMode kFileModeCreate = 3;    // read and write; created or emptied

// Seek origins. Only FILE_BEGIN is carried out; the others end the process.
// <windows.h> defines the same names as macros with the same values: when it
// came first its macros serve, and when it comes later its macros replace
// the names in what follows, with the same values.
#ifdef FILE_BEGIN
static_assert(FILE_BEGIN == 0 && FILE_CURRENT == 1 && FILE_END == 2);
#else
enum : int32_t { FILE_BEGIN = 0, FILE_CURRENT = 1, FILE_END = 2 };
#endif

// Opens sFilename in the given mode. Returns the handle and stores it in
// *lpHandle, or returns -1 and leaves *lpHandle as it was.
int32_t ffile_open(const char* sFilename, FileMode mode, int32_t* lpHandle);

// Moves the handle to base + offset from the start of the file. *newPosition
// (when given) receives the platform's result minus base. 1 on success, 0
// when the platform seek failed.
int32_t ffile_seek(int32_t hFile, int32_t offset, int32_t origin, int32_t base,
                   int32_t* newPosition);

// Reads up to count bytes; *bytesRead receives the platform's result (the
// bytes read, 0 at the end of the file, -1 on error). Returns count when
// exactly that many bytes were read, else -1.
int32_t ffile_read(int32_t hFile, void* lpBuffer, int32_t count, int32_t* bytesRead);

// 0 on success, -1 on failure.
int32_t ffile_close(int32_t _file_handle);
