// What the content scan hands its records and its failures to: the records'
// arena, the catalog that each record joins, and the failure exits. The scan
// knows nothing else of whoever runs it.
#pragma once

#include "catalog/CatalogRecords.h"
#include "catalog/RecordArena.h"

#include <cstdlib>

class ScanSink {
  public:
    virtual ~ScanSink() = default;

    // The arena in which every record, text and header copy is allocated.
    virtual RecordArena& Records() = 0;
    // Appends a complete record at the tail of the catalog.
    virtual void Append(FileNode* node) = 0;
    // The scan's safe point, once per entry: returns at once unless the run
    // is to end there.
    virtual void CheckInterrupt() = 0;

    // A sink that collects: the scan notes each problem through Problem and
    // goes on without the entry, where the packer's own scan prints its lines
    // and ends the run; files passed over by their type are noted through
    // PassedOver instead of the console's note. Only a check of a campaign
    // before it is packed collects.
    virtual bool Collects() const { return false; }
    // status: what the packer ends with at the entry; path: the entry as the
    // folder search found it (empty when the problem is no entry's); what:
    // the problem, as the line before the path.
    virtual void Problem(int status, const char* path, const char* what) {
        (void)status, (void)path, (void)what;
    }
    // A file whose type is not packed; ignored: a type left out without a
    // note (.QDW, .SCC), otherwise one the console notes as unrecognized.
    virtual void PassedOver(const char* path, bool ignored) { (void)path, (void)ignored; }

    // Ends the run with status.
    [[noreturn]] void Fail(int status) {
        EndRun(status);
        std::abort(); // a sink's exits never return
    }
    // Ends the run at a failed open or allocation ("%s NULL pointer %s %d").
    [[noreturn]] void FailNullPointer(const char* message, const char* sourceFile, int line) {
        EndAtNullPointer(message, sourceFile, line);
        std::abort();
    }

  protected:
    // The two exits; neither returns.
    virtual void EndRun(int status) = 0;
    virtual void EndAtNullPointer(const char* message, const char* sourceFile, int line) = 0;
};
