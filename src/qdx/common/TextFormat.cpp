/*
 * Builds the text for counts, sizes and raw bytes. Format does the printf work beneath GroupDigits
 * and HumanSize, SizeText and SizeDigits choose between those two by the human flag, and
 * EscapeControls hands single bytes to EscapeBytes.
 */
#include "qdx/common/TextFormat.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>

namespace qdx {

std::string Format(const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        return std::string();
    }
    // n is the length of the whole text without its terminator, even when small cut it short: 255
    // characters still fit, 256 do not.
    if (static_cast<size_t>(n) < sizeof small) {
        return std::string(small, static_cast<size_t>(n));
    }
    std::string text(static_cast<size_t>(n) + 1, '\0');
    // The first pass used up args, so they are started again. The extra byte in text takes the
    // terminator, and the resize drops it.
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<size_t>(n));
    return text;
}

std::string EscapeBytes(const uint8_t* bytes, size_t length) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (size_t k = 0; k < length; ++k) {
        uint8_t b = bytes[k];
        if (b >= 0x20 && b < 0x7F) {
            text += static_cast<char>(b);
        } else {
            text += "\\x";
            text += kHex[b >> 4];
            text += kHex[b & 15];
        }
    }
    return text;
}

std::string EscapeControls(const std::string& text) {
    std::string shown;
    for (char c : text) {
        // Where char is signed, a byte such as 0xE9 would be negative and pass for a control
        // character; the cast prevents that.
        auto b = static_cast<uint8_t>(c);
        if (b < 0x20 || b == 0x7F) {
            shown += EscapeBytes(&b, 1);
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string GroupDigits(uint64_t count) {
    const std::string digits = Format("%llu", static_cast<unsigned long long>(count));
    std::string grouped;
    for (size_t n = 0; n < digits.size(); ++n) {
        // A comma goes wherever a multiple of three digits remains: 1234567 gets one with 6 left
        // and one with 3 left. The test on n keeps 123456 from starting with a comma.
        if (n > 0 && (digits.size() - n) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[n];
    }
    return grouped;
}

std::string HumanSize(uint64_t bytes) {
    static const char* const kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1000) {
        return Format("%u B", static_cast<unsigned>(bytes));
    }
    // One decimal, rounded; a value that rounds up to 1000 of a unit is
    // shown in the next one.
    double value = static_cast<double>(bytes) / 1000.0;
    size_t unit = 0;
    // From 999.95 on, %.1f would print 1000.0: 999,949 bytes give 999.9 kB, but 999,950 give 1.0
    // MB. The bound on unit keeps the index inside kUnits; the largest uint64_t ends as 18.4 EB.
    while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
        value /= 1000.0;
        ++unit;
    }
    return Format("%.1f %s", value, kUnits[unit]);
}

std::string SizeText(uint64_t bytes, bool human) {
    if (human) {
        return HumanSize(bytes);
    }
    return GroupDigits(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string SizeDigits(uint64_t bytes, bool human) {
    return human ? HumanSize(bytes) : GroupDigits(bytes);
}

} // namespace qdx
