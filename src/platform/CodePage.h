// Names in a package are bytes of a Windows ANSI code page: the game looks
// its files up by them on Windows. The Windows build gets names in that code
// page from the system. On Linux names are UTF-8; they are converted to the
// code page that OLVEX_CODEPAGE gives by number (1252 when it is unset or
// empty, 65001 for UTF-8 itself), and back to UTF-8 for the console. A name
// that is not valid UTF-8 is taken as it is.
#pragma once

#include <cstddef>

namespace plat {

// The code page's number as the user gives it, e.g. "1252"; longer texts are
// cut.
constexpr size_t kCodePageLabelSize = 32;

// Converts the host's path texts into package bytes. Meant to live through
// one scan; nothing is allocated by a conversion.
class PackageNameEncoder {
  public:
    PackageNameEncoder();
    ~PackageNameEncoder();
    PackageNameEncoder(const PackageNameEncoder&) = delete;
    PackageNameEncoder& operator=(const PackageNameEncoder&) = delete;

    // False when the chosen code page is not one that this system can
    // convert names to.
    bool Usable() const;
    // The chosen code page as the user gave it.
    const char* Label() const;
    // Converts a path text component by component ('\' and '/' are kept as
    // they are). False when a character has no place in the code page; '?'
    // then stands in its place. The result is cut to size bytes.
    bool Encode(const char* host, char* out, size_t size) const;

  private:
    char LabelText[kCodePageLabelSize];
    void* Converter; // the system's converter; null when there is none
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

} // namespace plat
