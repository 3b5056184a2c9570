// Name matching as the Windows folder search does it: ASCII letter case is
// ignored, every other byte compares as it is. Plain string logic, compiled
// into both builds, with the separators of the tool's paths and the host's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// The separators between folders in the tool's path texts, on both builds.
constexpr bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The separator that host paths (the found paths of FolderSearch.h, the
// names that the output folder gives) put between folders.
#if defined(_WIN32)
constexpr char kHostSeparator = '\\';
#else
constexpr char kHostSeparator = '/';
#endif

// Where the next separator of a path text in that code page lies, looking
// from a place where a character starts: a '\\' or '/' that is a character
// of its own, never the second byte of a double-byte character (see
// IsLeadByte in CodePage.h). npos when there is none. The one rule by which
// every name is split into folders.
size_t NextSeparator(std::string_view text, size_t from, uint32_t codePage);

// Where the last separator of a path text in that code page lies, by the
// same rule; npos when there is none.
size_t LastSeparator(std::string_view text, uint32_t codePage);

// Whether a text in that code page holds a separator.
inline bool HasSeparator(std::string_view text, uint32_t codePage) {
    return NextSeparator(text, 0, codePage) != std::string_view::npos;
}

// 'a'..'z' become 'A'..'Z'; every other byte stays as it is.
constexpr char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
}

// Whether two names are the same but for ASCII letter case.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// How many single-byte insertions, removals and changes turn one name into
// the other, ASCII letter case aside.
size_t NameDistance(std::string_view a, std::string_view b);

// Whether a name as typed is close enough to another to be offered as what
// was meant: at most two edits, and no more than half the shorter name
// changed, so that "x" or "help" is close to no command of four letters.
bool IsCloseName(std::string_view typed, std::string_view name);

// The order in which the Windows folder search gives a folder's entries: by
// their upper-case spelling, then by their bytes, so that the case variants
// of a name lie side by side. Bytes compare unsigned.
bool BeforeInSearchOrder(std::string_view a, std::string_view b);

// Picks, among the names of one folder offered one by one, the one that a
// name means as Windows matches names: the exact spelling when the folder
// holds it, else the first of its case variants in byte order. The names
// offered must stay where they are while the pick is used.
class VariantPick {
  public:
    explicit VariantPick(std::string_view name) : Wanted(name) {}
    // Offers a name of the folder, with the caller's index of it; true once
    // the exact spelling was offered, after which nothing changes the pick.
    bool Offer(std::string_view candidate, size_t index);
    bool Found() const { return Picked != kNone; }
    size_t Index() const { return Picked; }

  private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    std::string_view Wanted;
    std::string_view PickedName;
    size_t Picked = kNone;
    bool Exact = false;
};

// Matches a name against one pattern component ignoring ASCII letter case:
// '*' any run of characters, '?' exactly one.
bool WildcardMatch(const char* mask, const char* name);

// WildcardMatch, and a mask that ends with ".*" also matches names without
// any dot, as "*.*" matches every name.
bool MaskMatches(const std::string& mask, const char* name);

// Whether a name, in UTF-8, is one that Windows keeps for a device: CON,
// CONIN$, CONOUT$, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9, with the
// superscript digits 1 to 3 counting as digits, in any letter case, alone or
// before an extension (the part before the first dot, trailing spaces left
// out). A file of such a name cannot be created or read on Windows: its
// opens reach the device instead. CLOCK$, a device of DOS, is an ordinary
// name on Windows.
bool DeviceNameUtf8(const char* name);

} // namespace plat
