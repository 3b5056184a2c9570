// A package file opened for reading through the platform layer.
#pragma once

#include "qdx/reader/ByteSource.h"

#include <string>

namespace qdx {

class FileSource : public ByteSource {
  public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Opens the file and takes its length; false, with the system's reason
    // in *why, when it cannot be opened or its length cannot be read. Only a
    // regular file opens: a named pipe, a device or a folder is refused at
    // once, never waited for.
    bool Open(const char* path, std::string* why);
    uint64_t Size() const override { return Length; }
    bool ReadAt(uint64_t offset, void* out, uint32_t count) override;

  private:
    int Fd = -1;
    uint64_t Length = 0;
};

} // namespace qdx
