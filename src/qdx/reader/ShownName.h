// The name of a file-table entry in the lines that the commands print.
#pragma once

#include "qdx/reader/QdxFormat.h"

#include <cstdint>
#include <string>

namespace qdx {

class NameCodec;

// As shown on this host, or "entry N" when it is empty.
std::string ShownName(NameCodec& codec, const FileEntry& entry, uint32_t index);

// ShownName made on first use: most files are never told of. Holds the
// codec and the entry by reference.
class LazyShownName {
  public:
    LazyShownName(NameCodec& codec, const FileEntry& entry, uint32_t index)
        : Codec(codec), Entry(entry), Index(index) {}
    const std::string& Get() const {
        if (!Made) {
            Text = ShownName(Codec, Entry, Index);
            Made = true;
        }
        return Text;
    }
    operator const std::string&() const { return Get(); }

  private:
    NameCodec& Codec;
    const FileEntry& Entry;
    uint32_t Index;
    mutable std::string Text;
    mutable bool Made = false;
};

} // namespace qdx
