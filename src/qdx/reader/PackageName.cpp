/*
 * Turns the fixed-size name field of a file-table entry into text and decides which entries a
 * user's names select. ParseNameField finds where the name ends, and SelectedName and ShownName
 * pass that length to the codec. The text then goes through Selects, which compares it with a
 * given name folder by folder. Nothing is kept between calls except the found flags, which the
 * caller owns.
 */
#include "qdx/reader/PackageName.h"

#include "platform/CodePage.h"
#include "platform/NameMatch.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"

#include <cstring>

namespace qdx {

namespace {

// The folder and file names of a path in the host's text; separators at
// its end are dropped.
std::vector<std::string> Components(const std::string& path) {
    const uint32_t page = plat::HostCodePage();
    std::vector<std::string> parts;
    for (size_t from = 0;;) {
        const size_t end = plat::NextSeparator(path, from, page);
        parts.emplace_back(path, from, end == std::string::npos ? std::string::npos : end - from);
        if (end == std::string::npos) {
            break;
        }
        from = end + 1;
    }
    // One part stays even for an empty path, so a pattern is never an empty list, which Selects
    // would take as matching every name.
    while (parts.size() > 1 && parts.back().empty()) {
        parts.pop_back();
    }
    return parts;
}

} // namespace

NameField ParseNameField(const uint8_t* field, size_t size) {
    NameField result{size, false, true};
    const void* zero = std::memchr(field, 0, size);
    if (zero == nullptr) {
        return result;
    }
    result.Length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - field);
    result.Terminated = true;
    size_t at = result.Length + 1;
    // Whole words first, then the rest singly: a 10-byte name in an 80-byte field leaves 69 bytes,
    // eight words and five bytes.
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        std::memcpy(&word, field + at, sizeof word);
        if (word != 0) {
            result.ZeroPadding = false;
            return result;
        }
    }
    for (; at < size; ++at) {
        if (field[at] != 0) {
            result.ZeroPadding = false;
            return result;
        }
    }
    return result;
}

std::string MatchKey(const std::string& name) {
    std::string key(name);
    for (char& c : key) {
        c = c == '/' ? '\\' : plat::UpperAscii(c);
    }
    return key;
}

uint64_t KeyFingerprint(std::string_view first, std::string_view second) {
    // 64-bit FNV-1a from its standard offset basis; the second piece carries on from the first, so
    // where the key is split makes no difference.
    return KeyFingerprintOn(KeyFingerprintOn(0xCBF29CE484222325u, first), second);
}

uint64_t KeyFingerprintOn(uint64_t fingerprint, std::string_view more) {
    for (char c : more) {
        fingerprint = (fingerprint ^ static_cast<uint8_t>(c)) * 0x100000001B3u;
    }
    return fingerprint;
}

bool Selects(const std::string& given, const std::string& name) {
    const std::vector<std::string> pattern = Components(given);
    const std::vector<std::string> parts = Components(name);
    if (pattern.size() > parts.size()) {
        return false;
    }
    // Only the pattern's own parts are compared, so "data" selects "data\maps\a.txt" while
    // "data\maps" does not select "data".
    for (size_t k = 0; k < pattern.size(); ++k) {
        if (!plat::WildcardMatch(pattern[k].c_str(), parts[k].c_str())) {
            return false;
        }
    }
    return true;
}

std::string SelectedName(NameCodec& codec, const FileEntry& entry) {
    return codec.Show(entry.Name, ParseNameField(entry.Name, kNameFieldSize).Length);
}

bool SelectedByAny(const std::vector<std::string>& given, const std::string& name,
                   std::vector<bool>& found) {
    bool selected = given.empty();
    // No early exit at the first match, since each matching name needs its flag. Flags are never
    // cleared here, so they add up over many entries; found must be at least as long as given.
    for (size_t k = 0; k < given.size(); ++k) {
        if (Selects(given[k], name)) {
            found[k] = true;
            selected = true;
        }
    }
    return selected;
}

std::string ShownName(NameCodec& codec, const FileEntry& entry, uint32_t index) {
    NameField field = ParseNameField(entry.Name, kNameFieldSize);
    if (field.Length == 0) {
        return Format("entry %u", index);
    }
    return codec.Show(entry.Name, field.Length);
}

} // namespace qdx
