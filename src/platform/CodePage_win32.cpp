// Names in the Windows code page on Windows: the system's file functions
// hand them out in it already (the folder search tells which names it could
// not hold), take them as they are, and the console shows them so.
#include "platform/CodePage.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace plat {

// Converter stays null in this build, and the label is the system's code page, whatever
// OLVEX_CODEPAGE says.
PackageNameEncoder::PackageNameEncoder() : LabelText{}, Converter(nullptr) {
    std::snprintf(LabelText, sizeof LabelText, "%u", static_cast<unsigned>(GetACP()));
}

PackageNameEncoder::~PackageNameEncoder() = default;

// True in spite of the null Converter, because names are copied and not converted.
bool PackageNameEncoder::Usable() const {
    return true;
}

bool PackageNameEncoder::Encode(const char* host, char* out, size_t size) const {
    if (size == 0) {
        return false;
    }
    // Cuts the name to size - 1 bytes and ends it with a null; a cut name still returns true.
    std::snprintf(out, size, "%s", host);
    return true;
}

PackageNameDecoder::PackageNameDecoder(uint32_t) : Converter(nullptr) {}

PackageNameDecoder::~PackageNameDecoder() = default;

bool PackageNameDecoder::Usable() const {
    return true;
}

// Copies as much as fits and moves the pointers on, so after Full the caller can go on with fresh
// room: 10 bytes into 4 copies 4 and leaves 6. BadByte does not occur here.
PackageNameDecoder::Stop PackageNameDecoder::Convert(const char** in, const char* end, char** out,
                                                     size_t* left) const {
    const size_t count = static_cast<size_t>(end - *in);
    const size_t n = count < *left ? count : *left;
    std::memcpy(*out, *in, n);
    *in += n;
    *out += n;
    *left -= n;
    return n == count ? Stop::Done : Stop::Full;
}

ShownName::ShownName(const char* packed) : Buffer{} {
    std::snprintf(Buffer, sizeof Buffer, "%s", packed);
}

// Goes by way of UTF-16, asking for the size before each conversion. In code page 1252 the byte E9
// becomes one UTF-16 unit and then the two bytes C3 A9. On false, out is empty.
bool HostTextToUtf8(const char* text, size_t length, std::string* out) {
    out->clear();
    // MultiByteToWideChar fails on a length of 0, so empty text would otherwise be reported as a
    // failed conversion.
    if (length == 0) {
        return true;
    }
    const int count = static_cast<int>(length);
    const int wide = MultiByteToWideChar(CP_ACP, 0, text, count, nullptr, 0);
    if (wide <= 0) {
        return false;
    }
    std::wstring utf16(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, count, utf16.data(), wide);
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return false;
    }
    out->resize(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, out->data(), bytes, nullptr, nullptr);
    return true;
}

uint32_t HostCodePage() {
    return GetACP();
}

// The chosen number is ignored, in keeping with the names that the system's ANSI functions hand
// out.
uint32_t NamesCodePage(uint32_t) {
    return GetACP();
}

} // namespace plat
