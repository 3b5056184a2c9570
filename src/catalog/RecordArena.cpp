#include "catalog/RecordArena.h"

#include <cstring>

namespace {

// A block of 256 KiB holds about a thousand files' records; a request
// larger than a block gets one of its own.
constexpr size_t kBlockSize = 256 * 1024;
// A header copy up to this size is copied into the arena; a larger one
// keeps the block it was made in.
constexpr size_t kCopyUpTo = 4096;

} // namespace

void* RecordArena::Allocate(size_t size, size_t align) noexcept {
    if (size <= kBlockSize && Current != nullptr) {
        const size_t start = (Current->Used + align - 1) & ~(align - 1);
        if (start <= Current->Top && Current->Top - start >= size) {
            Current->Used = start + size;
            return DataOf(Current) + start;
        }
    }
    Block* block = NewBlock(size);
    if (block == nullptr) {
        return nullptr;
    }
    block->Used = size;
    return DataOf(block);
}

void* RecordArena::AllocateFromTop(size_t size, size_t align) noexcept {
    if (size <= kBlockSize && Current != nullptr && Current->Top >= size) {
        const size_t start = (Current->Top - size) & ~(align - 1);
        if (start >= Current->Used) {
            Current->Top = start;
            return DataOf(Current) + start;
        }
    }
    Block* block = NewBlock(size);
    if (block == nullptr) {
        return nullptr;
    }
    // A block's size is a multiple of any record's alignment.
    block->Top = (block->Size - size) & ~(align - 1);
    return DataOf(block) + block->Top;
}

RecordArena::Block* RecordArena::NewBlock(size_t size) noexcept {
    // A request larger than a block gets one of its own, behind the block
    // being filled, which keeps its room for the small records.
    const bool own = size > kBlockSize;
    const size_t blockSize = own ? size : kBlockSize;
    if (blockSize > SIZE_MAX - kHeaderSize) {
        return nullptr;
    }
    Block* block = static_cast<Block*>(::operator new(kHeaderSize + blockSize, std::nothrow));
    if (block == nullptr) {
        return nullptr;
    }
    block->Size = blockSize;
    block->Used = 0;
    block->Top = blockSize;
    if (own && Current != nullptr) {
        block->Next = Current->Next;
        Current->Next = block;
    } else {
        block->Next = Current;
        Current = block;
    }
    Held += kHeaderSize + blockSize;
    return block;
}

uint8_t* RecordArena::Keep(uint8_t* block, size_t size) noexcept {
    if (block == nullptr) {
        return nullptr;
    }
    if (size <= kCopyUpTo) {
        void* at = Allocate(size);
        if (at != nullptr) {
            std::memcpy(at, block, size);
        }
        delete[] block;
        return static_cast<uint8_t*>(at);
    }
    Adopted* note = New<Adopted>();
    if (note == nullptr) {
        delete[] block;
        return nullptr;
    }
    note->Data = block;
    note->Next = AdoptedBlocks;
    AdoptedBlocks = note;
    return block;
}

void RecordArena::Release() noexcept {
    // The notes of adopted blocks live in the arena's own blocks.
    for (Adopted* note = AdoptedBlocks; note != nullptr; note = note->Next) {
        delete[] note->Data;
    }
    AdoptedBlocks = nullptr;
    while (Current != nullptr) {
        Block* next = Current->Next;
        ::operator delete(static_cast<void*>(Current));
        Current = next;
    }
    Held = 0;
}
