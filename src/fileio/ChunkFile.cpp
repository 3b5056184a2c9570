#include "fileio/ChunkFile.h"

#include "fileio/ByteOrder.h"

#include <cstring>
#include <new>

namespace {

// The start of the chunk after one that starts at start with the given size
// field, the data padded to an even length; -1 when that lies outside the
// signed 32-bit positions (a size field of 2^31 - 1 or more always does).
int64_t NextChunkStart(int32_t start, int32_t size) {
    uint32_t raw = static_cast<uint32_t>(size);
    if (raw >= 0x7FFFFFFFu) {
        return -1;
    }
    int64_t next = int64_t{start} + 8 + ((raw + 1) & ~uint32_t{1});
    return next > INT32_MAX ? -1 : next;
}

// A position counted past the last signed 32-bit one stops at that one,
// where every search ends.
int32_t PositionAt(int64_t position) {
    return position > INT32_MAX ? INT32_MAX : static_cast<int32_t>(position);
}

bool SameTag(const char* a, const char* b) {
    return std::memcmp(a, b, 4) == 0;
}

} // namespace

template <class Format>
ChunkFile<Format>::ChunkFile()
    : Forms(nullptr), ChunkId{}, ChunkSize(0), ChunkStart(0), FormType{}, HeaderComplete(false) {}

template <class Format> ChunkFile<Format>::~ChunkFile() {
    while (Forms != nullptr) {
        FormRecord* outer = Forms->Next;
        delete Forms;
        Forms = outer;
    }
}

template <class Format> int32_t ChunkFile<Format>::EndOfRange() const {
    return Forms != nullptr ? Forms->End : Size;
}

template <class Format> bool ChunkFile<Format>::IsContainer() const {
    return SameTag(ChunkId, Format::Container);
}

template <class Format> int32_t ChunkFile<Format>::ReadChunkHeader() {
    HeaderComplete = false;
    if (Position >= EndOfRange()) {
        return 1;
    }
    ChunkStart = Position;
    // Bytes that the end of the file leaves unread are zero, never left over
    // from an earlier header.
    uint8_t header[12] = {};
    int32_t got = Read(header, sizeof header);
    if (got < 0 && Format::TestsHeaderReads) {
        return -1;
    }
    std::memcpy(ChunkId, header, 4);
    uint32_t size = Format::BigEndian ? GetBE32(header + 4) : GetLE32(header + 4);
    ChunkSize = static_cast<int32_t>(size);
    const int32_t headerLength = IsContainer() ? 12 : 8;
    if (IsContainer()) {
        std::memcpy(FormType, header + 8, 4);
    }
    HeaderComplete = got >= headerLength;
    // A header that would end past the last position is never whole: no
    // file holds that many bytes.
    Position = PositionAt(int64_t{ChunkStart} + headerLength);
    return 1;
}

template <class Format> int32_t ChunkFile<Format>::Rewind() {
    // A form's header may have been cut by the end of a file of nearly
    // 2^31 bytes: its first sub-chunk then lies past the last position.
    Position = Forms != nullptr ? PositionAt(int64_t{Forms->Start} + 12) : 0;
    return ReadChunkHeader();
}

template <class Format> int32_t ChunkFile<Format>::Descend() {
    if (Position == 0 && ReadChunkHeader() < 0) {
        return -1;
    }
    if (!IsContainer()) {
        return 1;
    }
    if (Forms != nullptr && Forms->Start == ChunkStart) {
        return 1;
    }
    // Without memory for the record the form could not be left again.
    FormRecord* form = new FormRecord;
    form->Next = Forms;
    form->Start = ChunkStart;
    form->Size = ChunkSize;
    std::memcpy(form->FormType, FormType, 4);
    // A form whose size reaches past the signed 32-bit positions extends to
    // the last of them.
    int64_t end = NextChunkStart(ChunkStart, ChunkSize);
    form->End = end < 0 ? INT32_MAX : static_cast<int32_t>(end);
    Forms = form;
    // The next chunk after the current one is now the form's first sub-chunk.
    ChunkSize = 4;
    return 1;
}

template <class Format> void ChunkFile<Format>::Ascend() {
    FormRecord* form = Forms;
    if (form == nullptr) {
        return;
    }
    Forms = form->Next;
    Position = form->End;
    std::memcpy(ChunkId, Format::Container, 4);
    ChunkSize = form->Size;
    ChunkStart = form->Start;
    std::memcpy(FormType, form->FormType, 4);
    delete form;
}

template <class Format>
int32_t ChunkFile<Format>::Search(const char* tag, bool resume, bool forForm) {
    const int32_t savedPosition = Position;
    char savedId[4];
    std::memcpy(savedId, ChunkId, 4);
    const int32_t savedSize = ChunkSize;
    const int32_t savedStart = ChunkStart;

    if (resume && Forms != nullptr) {
        int64_t next = NextChunkStart(ChunkStart, ChunkSize);
        if (next < 0 || next >= Forms->End) {
            Position = savedPosition;
            return 0;
        }
        Position = static_cast<int32_t>(next);
        ReadChunkHeader();
    } else if (Rewind() < 0) {
        return forForm ? 0 : -1;
    }

    for (;;) {
        if (HeaderComplete) {
            if (forForm && IsContainer() && SameTag(FormType, tag)) {
                return Descend() < 0 ? 0 : 1;
            }
            if (!forForm && !IsContainer() && SameTag(ChunkId, tag)) {
                return 1;
            }
        }
        // The next header is read only while it lies inside the range and
        // after the current one; anything else ends the search.
        int64_t next = HeaderComplete ? NextChunkStart(ChunkStart, ChunkSize) : -1;
        if (Position >= EndOfRange() || next < 0 || next >= EndOfRange()) {
            Position = savedPosition;
            std::memcpy(ChunkId, savedId, 4);
            ChunkSize = savedSize;
            ChunkStart = savedStart;
            return 0;
        }
        Position = static_cast<int32_t>(next);
        ReadChunkHeader();
    }
}

template <class Format> int32_t ChunkFile<Format>::FindForm(const char* formType, bool resume) {
    return Search(formType, resume, true);
}

template <class Format> int32_t ChunkFile<Format>::FindChunk(const char* chunkId, bool resume) {
    return Search(chunkId, resume, false);
}

template <class Format>
int32_t ChunkFile<Format>::OpenForm(const char* name, const char* formType) {
    Open(name, kFileModeRead, true);
    return FindForm(formType, false);
}

template class ChunkFile<IffFormat>;
template class ChunkFile<RiffFormat>;
