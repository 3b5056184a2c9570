/*
 * Checks a version text in one pass over its characters, counting dots and stopping at the first
 * character that breaks the form.
 */
#include "catalog/CampaignArguments.h"

#include <cstring>

int CheckVersionText(const char* version) {
    size_t len = std::strlen(version);
    if (len > static_cast<size_t>(kMaxVersionText)) {
        return kStatusTooLong;
    }
    if (len == 0) {
        return kStatusVersionDots;
    }
    bool afterDigit = false;
    int dots = 0;
    for (size_t i = 0; i < len; ++i) {
        char c = version[i];
        if (c >= '0' && c <= '9') {
            afterDigit = true;
        } else if (c == '.') {
            // A dot needs a digit right before it, so ".1" and "1..2" both end here.
            if (!afterDigit) {
                return kStatusVersionDot;
            }
            ++dots;
            afterDigit = false;
        } else {
            return kStatusVersionCharacter;
        }
    }
    if (dots < 1 || dots > 3) {
        return kStatusVersionDots;
    }
    return 0;
}
