// Names in packages are Windows code-page bytes. They are shown and created
// as the host's text that the platform's converter makes of them: on Linux
// UTF-8, converted from a code page (1252 unless the caller picks another);
// on Windows the bytes they are, as the ANSI functions take them.
#pragma once

#include "platform/CodePage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qdx {

constexpr uint32_t kDefaultCodePage = plat::kDefaultCodePage;

class NameCodec {
  public:
    NameCodec() = default;
    NameCodec(const NameCodec&) = delete;
    NameCodec& operator=(const NameCodec&) = delete;

    // Prepares the conversion from the code page; false, with the reason in
    // *why, when the system cannot convert from it. Windows ignores the code
    // page.
    bool Init(uint32_t codePage, std::string* why);

    // The name for display: converted to the host's text, with control
    // characters and bytes that do not convert shown as \xNN.
    std::string Show(const uint8_t* bytes, size_t length);
    std::string Show(const std::string& bytes) {
        return Show(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // The name converted exactly; false when a byte does not convert.
    bool ToHost(const uint8_t* bytes, size_t length, std::string* out);

    // The code page that the names are in on this host, by which their
    // bytes are split into folders (plat::NextSeparator).
    uint32_t CodePage() const { return Page; }

  private:
    // Converts from *at up to end onto out until a byte does not convert
    // (false, *at then points at it) or all are done.
    bool Decode(const uint8_t** at, const uint8_t* end, std::string* out);

    std::optional<plat::PackageNameDecoder> Decoder;
    uint32_t Page = plat::NamesCodePage(kDefaultCodePage);
};

} // namespace qdx
