// Random-access reading of a package's bytes, from a file or from memory,
// and the small read caches that the table walks go through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qdx {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly count bytes at offset; false when they do not all lie
    // inside the source or the read fails.
    virtual bool ReadAt(uint64_t offset, void* out, uint32_t count) = 0;
};

// Bytes held by the caller, for tests and the fuzz target.
class MemorySource : public ByteSource {
  public:
    MemorySource(const uint8_t* data, size_t size) : Data(data), Length(size) {}
    uint64_t Size() const override { return Length; }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override;

  private:
    const uint8_t* Data;
    size_t Length;
};

// A package file opened for reading through the platform layer.
class FileSource : public ByteSource {
  public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Opens the file and takes its length; false, with the system's reason
    // in *why, when it cannot be opened or its length cannot be read. Only a
    // regular file opens: a named pipe, a device or a folder is refused at
    // once, never waited for. Memory that runs out for the open throws
    // std::bad_alloc.
    bool Open(const char* path, std::string* why);
    uint64_t Size() const override { return Length; }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override;

  private:
    int Fd = -1;
    uint64_t Length = 0;
};

// A small read cache over a byte source for the package's tables, so that
// walking a table entry by entry reads the file in blocks, whatever the
// table's size.
class ReadWindow {
  public:
    static constexpr uint32_t kCapacity = 16384;

    explicit ReadWindow(ByteSource& source) : Source(source) {}
    ReadWindow(const ReadWindow&) = delete;
    ReadWindow& operator=(const ReadWindow&) = delete;

    // Copies count bytes (at most kCapacity) at offset; false when they do
    // not lie inside the source or the read fails.
    bool Read(uint64_t offset, void* out, uint32_t count);

  private:
    ByteSource& Source;
    uint64_t Start = 0;
    uint32_t Filled = 0;
    uint8_t Buffer[kCapacity];
};

// A byte source read through a window of its own: for many small reads that
// go forward through one region of a package, such as its header copies,
// while other reads go elsewhere. Reads larger than the window go straight
// to the source.
class WindowedSource : public ByteSource {
  public:
    explicit WindowedSource(ByteSource& source) : Inner(source), Window(source) {}

    uint64_t Size() const override { return Inner.Size(); }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override;

  private:
    ByteSource& Inner;
    ReadWindow Window;
};

} // namespace qdx
