// Names in a package are bytes of a Windows ANSI code page: the game looks
// its files up by them on Windows. The Windows build gets names in that code
// page from the system. On Linux names are UTF-8; they are converted to the
// code page that OLVEX_CODEPAGE gives by number (1252 when it is unset or
// empty, 65001 for UTF-8 itself), and back to UTF-8 for the console and for
// the files that a package's names stand for. A name that is not valid UTF-8
// is taken as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// The code page's number as the user gives it, e.g. "1252"; longer texts are
// cut.
constexpr size_t kCodePageLabelSize = 32;

constexpr uint32_t kDefaultCodePage = 1252;
constexpr uint32_t kUtf8CodePage = 65001;

// The code page that OLVEX_CODEPAGE chooses: its text, and its number when
// the text is one (decimal digits only, 1 to 65535); unset or empty chooses
// 1252. Plain text logic, the same on both builds; the Windows packer takes
// the system's code page instead.
struct CodePageChoice {
    char Label[kCodePageLabelSize];
    uint32_t Number; // 0: the text is no code page number
};
CodePageChoice ChosenCodePage();

// Why a converter cannot be had.
enum class ConverterState {
    Ready,
    Unknown,  // the system knows no converter for the code page
    NotAscii, // the code page does not keep the ASCII characters as they are
    NoMemory, // memory ran out while the converter was being set up
};

// Converts the host's path texts into package bytes. Meant to live through
// one scan; nothing is allocated by a conversion.
class PackageNameEncoder {
  public:
    PackageNameEncoder();
    ~PackageNameEncoder();
    PackageNameEncoder(const PackageNameEncoder&) = delete;
    PackageNameEncoder& operator=(const PackageNameEncoder&) = delete;

    // False when the chosen code page is not one that this system can
    // convert names to, or one that does not keep the ASCII letters, digits
    // and punctuation of names as they are; State tells which.
    bool Usable() const;
    ConverterState State() const { return Why; }
    // The chosen code page as the user gave it.
    const char* Label() const;
    // Converts a path text component by component ('\' and '/' are kept as
    // they are). False when a character has no place in the code page; '?'
    // then stands in its place. The result is cut to size bytes.
    bool Encode(const char* host, char* out, size_t size) const;

  private:
    char LabelText[kCodePageLabelSize];
    void* Converter; // the system's converter; null when there is none
    ConverterState Why = ConverterState::Ready;
};

// Converts package bytes in one code page into the host's text: UTF-8 on
// Linux, the bytes as they are on Windows (where the ANSI functions take
// them so). Nothing is allocated by a conversion.
class PackageNameDecoder {
  public:
    explicit PackageNameDecoder(uint32_t codePage);
    ~PackageNameDecoder();
    PackageNameDecoder(const PackageNameDecoder&) = delete;
    PackageNameDecoder& operator=(const PackageNameDecoder&) = delete;

    // False when this system cannot convert from the code page, or the code
    // page does not keep ASCII as it is; State tells which.
    bool Usable() const;
    ConverterState State() const { return Why; }

    enum class Stop {
        Done,    // every byte converted
        BadByte, // *in points at a byte that does not convert (or starts a cut sequence)
        Full,    // the output has no room for the next character
    };
    // Converts the bytes from *in up to end into the output at *out, which
    // has *left bytes of room, moving all three on past what was converted.
    Stop Convert(const char** in, const char* end, char** out, size_t* left) const;

  private:
    void* Converter; // the system's converter; null when there is none
    ConverterState Why = ConverterState::Ready;
};

// A package name (code-page bytes) as the console shows it: UTF-8 on Linux,
// unchanged on Windows.
class ShownName {
  public:
    explicit ShownName(const char* packed);
    ShownName(const ShownName&) = delete;
    ShownName& operator=(const ShownName&) = delete;
    const char* Text() const { return Buffer; }

  private:
    // A name of 259 bytes takes at most three bytes per byte in UTF-8.
    char Buffer[3 * 259 + 1];
};

// Whether a byte, where a character starts, is the first of two in a
// double-byte code page (932, 936, 949 and 950); never in any other code
// page. The second byte of such a character may be '\\' (0x5C), which is no
// separator there. The same table on both builds.
bool IsLeadByte(uint32_t codePage, unsigned char byte);

// The code page of the host's text: 65001 (UTF-8) on Linux, the system's
// ANSI code page on Windows.
uint32_t HostCodePage();
// The code page that names in packages are read and written in, given the
// one that OLVEX_CODEPAGE chooses: that one on Linux, the system's on
// Windows.
uint32_t NamesCodePage(uint32_t chosen);

// The length of the UTF-8 character that starts at begin (before end), or 0
// when the bytes there are none: no overlong forms, no surrogates, nothing
// above U+10FFFF, nothing cut short by end.
size_t Utf8CharacterLength(const char* begin, const char* end);
// Whether the bytes are valid UTF-8 throughout.
bool IsValidUtf8(std::string_view text);

// The host's text (names as the console shows them, paths as the folder
// search found them) as UTF-8, for output that must be UTF-8 whatever the
// console takes: on Linux the bytes as they are, on Windows converted from
// the ANSI code page. The result may still hold bytes that are not UTF-8 (a
// Linux name that is none); false when the conversion itself failed.
bool HostTextToUtf8(const char* text, size_t length, std::string* out);

} // namespace plat
