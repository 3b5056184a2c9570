// The layout writer's working state and its steps. PackageBuilder::WriteLayout
// (LayoutWriter.cpp) runs the steps in order over one state. Each part of the
// package has a file of its own: the header in LayoutWriter.cpp, the data area
// in DataArea.cpp, the tables in LayoutTables.cpp and the header blob in
// HeaderBlob.cpp.
#pragma once

#include "builder/BuildIO.h"
#include "builder/ChunkRecords.h"
#include "catalog/CatalogRecords.h"
#include "catalog/LayoutPlan.h"
#include "catalog/PackageFormat.h"

#include <cstdint>
#include <memory>

struct LayoutState {
    LayoutState(BuildIO& io, RecordArena& records, FileNode* catalog, PackageHeader& header,
                uint32_t alignment, const LayoutPlan& plan)
        : Io(io), Records(records), Catalog(catalog), Header(header), Alignment(alignment),
          Plan(plan) {}

    BuildIO& Io;
    RecordArena& Records; // where the packets join the catalog's records
    FileNode* const Catalog;
    PackageHeader& Header; // the builder's, left for the seal
    const uint32_t Alignment;
    // Staging makes each file's chunks as the plan counts them, and the
    // data-area pass one packet per chunk.
    const LayoutPlan Plan;

    // Blocks in which WriteTables encodes each table's records before they
    // are written, allocated by BuildTables; the tables themselves are never
    // held whole.
    std::unique_ptr<uint8_t[]> FileBlock;
    std::unique_ptr<uint8_t[]> ChunkBlock;
    std::unique_ptr<uint8_t[]> PacketBlock;
    // The layout file's length, measured when it is closed.
    uint64_t DataLength = 0;
    // The XOR of the data area's 32-bit words, as appended to the package.
    uint32_t DataXor = 0;
};

// ---- Data area (DataArea.cpp) ----------------------------------------------
// Creates the layout file that the data area is written to.
void OpenDataArea(LayoutState& layout);
// Writes every chunk from the staging file into the layout file, one packet
// per chunk, each padded to the alignment; then empties the staging file.
void WriteDataArea(LayoutState& layout);
// Measures the layout file and closes it.
void CloseDataArea(LayoutState& layout);
// Appends the layout file to the package, which stands at the data-area base,
// and empties the layout file.
void AppendDataArea(LayoutState& layout);

// ---- Tables (LayoutTables.cpp) -----------------------------------------------
// Allocates the blocks in which the file, chunk and packet tables are
// encoded.
void BuildTables(LayoutState& layout);
// Writes the three tables after the header, encoded from the catalog, and
// sets their header fields.
void WriteTables(LayoutState& layout);

// ---- Header blob (HeaderBlob.cpp) --------------------------------------------
// Creates the header-copy file.
void OpenHeaderCopies(LayoutState& layout);
// Writes every file's header copy to it, in catalog order.
void WriteHeaderCopies(LayoutState& layout);
// Copies the header copies into the package after the tables, sets the blob's
// header fields, and deletes the header-copy file.
void WriteHeaderBlob(LayoutState& layout);
