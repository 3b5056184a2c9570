/*
 * Turns the outcome of opening a package into an exit status and, on failure, one error line.
 * OpenPackage reads the header and hands the result to OpenedPackage, which callers that have
 * already called Open use directly. Commands that walk the file table then fetch its entries
 * through ReadEntry.
 */
#include "qdx/reader/PackageOpen.h"

#include "qdx/common/TextFormat.h"

namespace qdx {

namespace {

using ull = unsigned long long;

} // namespace

int OpenPackage(Package& package, const std::string& shown, Reading reading, Console& io) {
    return OpenedPackage(package, package.Open(), shown, reading, io);
}

int OpenedPackage(Package& package, Package::OpenResult opened, const std::string& shown,
                  Reading reading, Console& io) {
    const Header& h = package.Head();
    switch (opened) {
    case Package::OpenResult::Ok:
        break;
    case Package::OpenResult::NotPackage:
        // The size is tested first because Open gives up on a file under 4 bytes before decoding
        // anything, so the header has no values to show. With 4 bytes or more the header is
        // decoded, and if its FormatId is right the magic was the reason for the refusal.
        if (package.Size() < 4) {
            io.Error(Format("%s is not a campaign package: it is %llu bytes, too short to tell "
                            "what it is",
                            shown.c_str(), static_cast<ull>(package.Size())));
        } else if (h.FormatId != kFormatId) {
            io.Error(Format("%s is not a campaign package: it starts with 0x%08X, not the format "
                            "identifier 0x%08X",
                            shown.c_str(), h.FormatId, kFormatId));
        } else {
            io.Error(Format("%s is not a campaign package: its magic is 0x%08X, not 0x%08X",
                            shown.c_str(), h.Magic, kMagic));
        }
        return kStatusUnreadable;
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
    // Only the file table is checked here. The chunk and packet tables may still reach past the
    // end of the file, which shows when their entries are read.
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

// Prints the error line itself, so a caller only has to stop on false.
bool ReadEntry(Package& package, uint32_t index, const std::string& shown, FileEntry* entry,
               Console& io) {
    if (package.ReadFile(index, entry)) {
        return true;
    }
    io.Error(Format("%s cannot be read at file-table entry %u", shown.c_str(), index));
    return false;
}

} // namespace qdx
