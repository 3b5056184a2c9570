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
