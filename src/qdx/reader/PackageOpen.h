// The one step that every command takes first: the package file opened,
// then its header read and, for the commands that walk the file table, the
// table found inside the file. Each failure prints one line on the
// console's error stream and gives kStatusUnreadable.
#pragma once

#include "qdx/common/Console.h"
#include "qdx/common/ExitStatus.h"
#include "qdx/reader/ByteSource.h"
#include "qdx/reader/FileSource.h"
#include "qdx/reader/Package.h"

#include <string>

namespace qdx {

enum class Reading {
    Header,             // the header alone
    HeaderAndFileTable, // the header, and a file table that lies inside the file
};

// Reads what is asked from a package whose source is open; shown names the
// package in the lines. kStatusOk when it was read.
int OpenPackage(Package& package, const std::string& shown, Reading reading, Console& io);
// The same for a package whose header the caller has read already, with
// what Package::Open gave.
int OpenedPackage(Package& package, Package::OpenResult opened, const std::string& shown,
                  Reading reading, Console& io);

// A file-table entry read for a command that walks the table; false, with
// the line that tells it, when it cannot be read.
bool ReadEntry(Package& package, uint32_t index, const std::string& shown, FileEntry* entry,
               Console& io);

// Opens the package file and runs the command on its bytes.
template <typename Command>
int WithPackageFile(const std::string& path, Console& io, Command command) {
    FileSource file;
    std::string why;
    if (!file.Open(path.c_str(), &why)) {
        io.Error(path + " cannot be opened: " + why);
        return kStatusUnreadable;
    }
    return command(static_cast<ByteSource&>(file));
}

} // namespace qdx
