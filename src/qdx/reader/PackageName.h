// The names of packed files: where a file-table entry's name ends, the form
// in which names are compared when a user or a folder names them, which
// files the names given on the command line select, and the name of an
// entry in the lines that the commands print.
#pragma once

#include "platform/NameMatch.h"
#include "qdx/reader/QdxFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qdx {

class NameCodec;

struct NameField {
    size_t Length;    // bytes before the first zero; the whole field when there is none
    bool Terminated;  // the field holds a zero byte
    bool ZeroPadding; // every byte after the first zero is zero
};
NameField ParseNameField(const uint8_t* field, size_t size);

using plat::IsSeparator;

// A name as it is compared: ASCII letters in upper case, '/' as '\'.
std::string MatchKey(const std::string& name);

// A 64-bit fingerprint of a key, given as one piece or as two that follow
// each other (the same fingerprint as of the joined string), for tables that
// find keys without comparing them on the way.
uint64_t KeyFingerprint(std::string_view first, std::string_view second = {});
// The fingerprint of a key that goes on from one whose fingerprint is
// given: KeyFingerprint(a + b) is KeyFingerprintOn(KeyFingerprint(a), b).
uint64_t KeyFingerprintOn(uint64_t fingerprint, std::string_view more);

// Which packed files a name given on the command line selects: one that
// names a folder selects everything below it, and '*' and '?' match within
// one folder or file name. Letter case is ignored, and '\' and '/' both
// separate folders.
//
// Whether given, as the user typed it, selects the packed file name (both
// in this host's text).
bool Selects(const std::string& given, const std::string& name);

// The name by which the names given select a file-table entry, in every
// command: as the text shows it, all of its field when it holds no
// terminating zero.
std::string SelectedName(NameCodec& codec, const FileEntry& entry);

// Whether any of the names given selects name (every name when none is
// given); found[k] is set for each given name that does.
bool SelectedByAny(const std::vector<std::string>& given, const std::string& name,
                   std::vector<bool>& found);

// The name of a file-table entry in the lines that the commands print: as
// shown on this host, or "entry N" when it is empty.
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
