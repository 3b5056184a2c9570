// The code page that OLVEX_CODEPAGE chooses, read alike by both tools on
// both builds.
#include "platform/CodePage.h"

#include <cstdio>
#include <cstdlib>

namespace plat {

CodePageChoice ChosenCodePage() {
    CodePageChoice choice{};
    const char* text = std::getenv("OLVEX_CODEPAGE");
    if (text == nullptr || text[0] == '\0') {
        std::snprintf(choice.Label, sizeof choice.Label, "%u", kDefaultCodePage);
        choice.Number = kDefaultCodePage;
        return choice;
    }
    std::snprintf(choice.Label, sizeof choice.Label, "%s", text);
    uint32_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || value > 65535) {
            return choice;
        }
        value = value * 10 + static_cast<uint32_t>(*c - '0');
    }
    if (value <= 65535) {
        choice.Number = value;
    }
    return choice;
}

} // namespace plat
