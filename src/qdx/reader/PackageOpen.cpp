#include "qdx/reader/PackageOpen.h"

#include "qdx/common/TextFormat.h"

namespace qdx {

namespace {

using ull = unsigned long long;

} // namespace

int OpenPackage(Package& package, const std::string& shown, Reading reading, Console& io) {
    switch (package.Open()) {
    case Package::OpenResult::Ok:
        break;
    case Package::OpenResult::TooShort:
        io.Error(Format("%s is not a package: it is %llu bytes, shorter than a package header (%u)",
                        shown.c_str(), static_cast<ull>(package.Size()), kHeaderSize));
        return kStatusUnreadable;
    case Package::OpenResult::ReadFailed:
        io.Error(shown + " cannot be read");
        return kStatusUnreadable;
    }
    if (reading == Reading::Header) {
        return kStatusOk;
    }
    const TablePlace table = package.FileTable();
    if (!package.Fits(table)) {
        io.Error(Format("%s cannot be read: its file table (%u entries at %llu) ends past the end "
                        "of the file (%llu bytes)",
                        shown.c_str(), table.Count, static_cast<ull>(table.Offset),
                        static_cast<ull>(package.Size())));
        return kStatusUnreadable;
    }
    return kStatusOk;
}

bool ReadEntry(Package& package, uint32_t index, const std::string& shown, FileEntry* entry,
               Console& io) {
    if (package.ReadFile(index, entry)) {
        return true;
    }
    io.Error(Format("%s cannot be read at file-table entry %u", shown.c_str(), index));
    return false;
}

} // namespace qdx
