// Navigators over files of tagged chunks: IffFile for "FORM" containers with
// big-endian sizes, RiffFile for "RIFF" containers with little-endian sizes.
// Both read nothing but chunk headers and move between chunks by setting the
// logical position; a chunk's data is read by the caller with Read.
//
// A chunk is a 4-byte id, a 4-byte size, the data and a pad byte after odd
// data. A container holds a 4-byte form type followed by its sub-chunks.
// Searches look one level deep into the current range: the innermost entered
// form, or the whole file when none is entered.
#pragma once

#include "fileio/Basefile.h"

#include <cstdint>

// One entered form.
struct FormRecord {
    FormRecord* Next; // the next outer form
    int32_t Start;    // position of the form's header
    int32_t Size;     // its size field as decoded
    char FormType[4];
    int32_t End; // first position after the form
};

// What tells the two kinds of chunk file apart.
struct IffFormat {
    static constexpr char Container[4] = {'F', 'O', 'R', 'M'};
    static constexpr bool BigEndian = true;
    // Whether a failed header read is passed on as -1 and stops a search.
    static constexpr bool TestsHeaderReads = false;
};
struct RiffFormat {
    static constexpr char Container[4] = {'R', 'I', 'F', 'F'};
    static constexpr bool BigEndian = false;
    static constexpr bool TestsHeaderReads = true;
};

// Results: the header operations give -1 for a failed read when the format
// tests header reads, else 1; searches give 1 when found, 0 when not.
template <class Format> class ChunkFile : public Basefile {
  public:
    ChunkFile();
    ~ChunkFile() override;

    // Opens the file for reading (a file that cannot be opened ends the
    // process) and finds and enters the form of that type from the start.
    int32_t OpenForm(const char* name, const char* formType);
    // Finds a container of that form type in the current range and enters it;
    // with resume set, the search goes on after the current chunk.
    int32_t FindForm(const char* formType, bool resume);
    // Finds a non-container chunk with that id in the current range; the
    // position then stands at its data. -1 when the first header read failed
    // and the format tests header reads.
    int32_t FindChunk(const char* chunkId, bool resume);
    // Reads the header at the position, unless it is at the end of range.
    int32_t ReadChunkHeader();
    // Makes the first chunk of the current range the current chunk.
    int32_t Rewind();
    // Enters the current chunk if it is a container not entered already.
    // Throws std::bad_alloc when memory for the form's record runs out.
    int32_t Descend();
    // Leaves the innermost entered form; it becomes the current chunk.
    void Ascend();

    FormRecord* Forms; // innermost entered form first
    char ChunkId[4];
    int32_t ChunkSize;
    int32_t ChunkStart;
    char FormType[4];
    // Whether the latest header read gave a whole header: 8 bytes, or 12 for
    // a container. A search ends at a header that is missing or cut short.
    bool HeaderComplete;

  private:
    int32_t Search(const char* tag, bool resume, bool forForm);
    int32_t EndOfRange() const;
    bool IsContainer() const;
};

using IffFile = ChunkFile<IffFormat>;
using RiffFile = ChunkFile<RiffFormat>;
