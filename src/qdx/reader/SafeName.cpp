/*
 * Refuses a packed name with the reason for the first fault met, or returns an empty string when
 * it finds none. Tests on the whole name come first, so the loop starts with a name that is not
 * empty and has no leading separator or colon. Each pass then cuts out one component, which joins
 * the caller's list only after passing its own tests.
 */
#include "qdx/reader/SafeName.h"

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/NameMatch.h"

#include <cstring>
#include <string_view>

namespace qdx {

std::string RefusalOf(const std::string& name, std::vector<std::string>* parts) {
    if (parts != nullptr) {
        parts->clear();
    }
    // Components accepted before the faulty one are already in the list, so a refusal inside the
    // loop must empty it again.
    const auto refuse = [parts](std::string why) {
        if (parts != nullptr) {
            parts->clear();
        }
        return why;
    };
    if (name.empty()) {
        return "an empty name";
    }
    if (plat::IsSeparator(name[0])) {
        return "an absolute path";
    }
    // Tested before the general colon search, which would also catch "C:x" but give the vaguer
    // reason.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        return "a drive-letter path";
    }
    if (name.find(':') != std::string::npos) {
        return "a ':' in the name";
    }
    const uint32_t page = plat::HostCodePage();
    size_t at = 0;
    for (;;) {
        size_t end = plat::NextSeparator(name, at, page);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string_view part(name.data() + at, end - at);
        if (part.empty()) {
            return refuse(
                "an empty folder or file name (two separators in a row, or one at the end)");
        }
        if (part == "." || part == "..") {
            return refuse("a '" + std::string(part) + "' component");
        }
        // As the packer decides it, in the host's text. The component is
        // handed over as a text of its own; most fit in a buffer on the
        // stack.
        char text[256];
        std::string longer;
        const char* component = text;
        // Strictly less leaves room for the terminating null: 255 bytes fit in text, while 256 go
        // to longer, declared outside this branch because component points into it.
        if (part.size() < sizeof text) {
            std::memcpy(text, part.data(), part.size());
            text[part.size()] = '\0';
        } else {
            longer.assign(part);
            component = longer.c_str();
        }
        switch (plat::FaultOfName(component)) {
        case plat::NameFault::None:
            break;
        case plat::NameFault::Character:
            return refuse("a character that Windows does not allow in names");
        case plat::NameFault::Device:
            // CON, NUL, COM1, LPT¹, CONIN$ and the like, with any extension.
            return refuse("the device name '" + std::string(part) + "'");
        case plat::NameFault::DroppedEnd:
            return refuse("a component that ends in a dot or a space, which Windows drops");
        }
        if (parts != nullptr) {
            parts->emplace_back(part);
        }
        if (end == name.size()) {
            return std::string();
        }
        // After a final separator this equals the name's size, so one more pass runs: "A\" gives
        // an empty second component at 2, which is refused.
        at = end + 1;
    }
}

} // namespace qdx
