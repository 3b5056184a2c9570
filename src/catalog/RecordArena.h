// The memory of the catalog's records. Records are taken from large blocks
// and given back all at once when the catalog is released: a record costs
// its own size and no allocator bookkeeping, and the records of one scan lie
// close together for the passes that walk them in catalog order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

class RecordArena {
  public:
    RecordArena() = default;
    ~RecordArena() { Release(); }
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;

    // size bytes aligned to align (a power of two, at most that of
    // std::max_align_t); null when memory has run out. Texts ask for 1.
    void* Allocate(size_t size, size_t align = alignof(std::max_align_t)) noexcept;

    // size bytes aligned to align, taken from the top end of the block being
    // filled, downwards, while Allocate fills it upwards: what is taken this
    // way lies packed together, apart from the texts and copies between.
    void* AllocateFromTop(size_t size, size_t align) noexcept;

    // A value-initialised record, or null when memory has run out. Records
    // are never destroyed one by one, so they hold no owning members.
    template <class T> T* New() noexcept {
        static_assert(std::is_trivially_destructible_v<T>);
        void* at = Allocate(sizeof(T), alignof(T));
        return at == nullptr ? nullptr : new (at) T{};
    }

    // New for the records of a list that the passes walk again and again:
    // they lie side by side, each one just below the one taken before it in
    // the same block, so that a walk over them reads memory in one stream.
    template <class T> T* NewPacked() noexcept {
        static_assert(std::is_trivially_destructible_v<T>);
        void* at = AllocateFromTop(sizeof(T), alignof(T));
        return at == nullptr ? nullptr : new (at) T{};
    }

    // Takes over a block of size bytes made with new[] and returns where its
    // bytes now are: a small block is copied into the arena and deleted, a
    // large one is kept as it is and deleted when the arena is released.
    // Null, with the block deleted, when memory has run out.
    uint8_t* Keep(uint8_t* block, size_t size) noexcept;

    // Gives back every record and every adopted block. Allocates nothing, so
    // it works when memory has run out.
    void Release() noexcept;

    // Bytes taken from the system for records, for the benchmark's figures.
    size_t BytesHeld() const noexcept { return Held; }

  private:
    struct Block {
        Block* Next;
        size_t Size; // bytes after the header
        size_t Used; // taken from the bottom: [0, Used)
        size_t Top;  // taken from the top: [Top, Size)
    };
    // A new block of blockSize bytes (or one of its own for a larger
    // request) with size bytes taken at its bottom; null when memory has run
    // out.
    Block* NewBlock(size_t size) noexcept;
    struct Adopted {
        uint8_t* Data;
        Adopted* Next;
    };
    // A block's bytes follow its header, aligned for any record.
    static constexpr size_t kHeaderSize =
        (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    static uint8_t* DataOf(Block* block) noexcept {
        return reinterpret_cast<uint8_t*>(block) + kHeaderSize;
    }

    Block* Current = nullptr; // the block being filled, then older ones
    Adopted* AdoptedBlocks = nullptr;
    size_t Held = 0;
};
