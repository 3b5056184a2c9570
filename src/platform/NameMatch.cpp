#include "platform/NameMatch.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>

namespace plat {

size_t NextSeparator(std::string_view text, size_t from, uint32_t codePage) {
    for (size_t at = from; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (IsSeparator(text[at])) {
            return at;
        }
        if (IsLeadByte(codePage, byte) && at + 1 < text.size()) {
            ++at;
        }
    }
    return std::string_view::npos;
}

size_t LastSeparator(std::string_view text, uint32_t codePage) {
    size_t last = std::string_view::npos;
    for (size_t at = NextSeparator(text, 0, codePage); at != std::string_view::npos;
         at = NextSeparator(text, at + 1, codePage)) {
        last = at;
    }
    return last;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t k = 0; k < a.size(); ++k) {
        if (UpperAscii(a[k]) != UpperAscii(b[k])) {
            return false;
        }
    }
    return true;
}

size_t NameDistance(std::string_view a, std::string_view b) {
    // One row of the table at a time: row[j] is the distance between the
    // first i bytes of a and the first j of b. Names are short; a longer one
    // is far from everything, and nothing is allocated.
    constexpr size_t kLongest = 260;
    if (a.size() > kLongest || b.size() > kLongest) {
        return std::max(a.size(), b.size());
    }
    size_t row[kLongest + 1];
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const size_t change = UpperAscii(a[i - 1]) == UpperAscii(b[j - 1]) ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + change});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool IsCloseName(std::string_view typed, std::string_view name) {
    const size_t distance = NameDistance(typed, name);
    return distance <= 2 && 2 * distance <= std::min(typed.size(), name.size());
}

bool BeforeInSearchOrder(std::string_view a, std::string_view b) {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t k = 0; k < common; ++k) {
        const auto upperA = static_cast<unsigned char>(UpperAscii(a[k]));
        const auto upperB = static_cast<unsigned char>(UpperAscii(b[k]));
        if (upperA != upperB) {
            return upperA < upperB;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    return a < b;
}

bool VariantPick::Offer(std::string_view candidate, size_t index) {
    if (Exact) {
        return true;
    }
    if (candidate == Wanted) {
        Exact = true;
    } else if (!SameIgnoringCase(candidate, Wanted) || (Found() && !(candidate < PickedName))) {
        return false;
    }
    PickedName = candidate;
    Picked = index;
    return Exact;
}

bool WildcardMatch(const char* mask, const char* name) {
    const char* starMask = nullptr;
    const char* starName = nullptr;
    // '?' takes one byte, so a two-byte UTF-8 character needs two.
    while (*name != '\0') {
        if (*mask == '*') {
            starMask = ++mask;
            starName = name;
        } else if (*mask == '?' || (*mask != '\0' && UpperAscii(*mask) == UpperAscii(*name))) {
            ++mask;
            ++name;
        } else if (starMask != nullptr) {
            // The last '*' takes one more byte and matching restarts after it: "*ab" on "aab"
            // fails at the second 'a', then matches from there.
            mask = starMask;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*mask == '*') {
        ++mask;
    }
    return *mask == '\0';
}

bool MaskMatches(const std::string& mask, const char* name) {
    if (WildcardMatch(mask.c_str(), name)) {
        return true;
    }
    // For "read.*" and "read" the mask is cut to "read"; the size test keeps the subtraction from
    // wrapping.
    if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
        std::strchr(name, '.') == nullptr) {
        return WildcardMatch(mask.substr(0, mask.size() - 2).c_str(), name);
    }
    return false;
}

bool DeviceNameUtf8(const char* name) {
    size_t base = 0;
    while (name[base] != '\0' && name[base] != '.') {
        ++base;
    }
    while (base > 0 && name[base - 1] == ' ') {
        --base;
    }
    // No text is made: the check runs where memory may have run out.
    const char* stem = name;
    auto is = [&](const char* word) {
        if (base < 3) {
            return false;
        }
        for (int n = 0; n < 3; ++n) {
            if (UpperAscii(stem[n]) != word[n]) {
                return false;
            }
        }
        return true;
    };
    if (base == 3) {
        return is("CON") || is("PRN") || is("AUX") || is("NUL");
    }
    // The console's input and output, which Windows reaches by these names
    // as it reaches CON.
    const auto whole = [&](const char* word) {
        for (size_t n = 0; n < base; ++n) {
            if (UpperAscii(stem[n]) != word[n]) {
                return false;
            }
        }
        return word[base] == '\0';
    };
    if (base == 6 || base == 7) {
        return whole("CONIN$") || whole("CONOUT$");
    }
    if (!is("COM") && !is("LPT")) {
        return false;
    }
    if (base == 4) {
        return stem[3] >= '0' && stem[3] <= '9';
    }
    // U+00B9, U+00B2 and U+00B3 (superscript one, two and three).
    return base == 5 && static_cast<unsigned char>(stem[3]) == 0xC2 &&
           (static_cast<unsigned char>(stem[4]) == 0xB9 ||
            static_cast<unsigned char>(stem[4]) == 0xB2 ||
            static_cast<unsigned char>(stem[4]) == 0xB3);
}

} // namespace plat
