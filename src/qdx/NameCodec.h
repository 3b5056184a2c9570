// Names in packages are Windows code-page bytes. On Linux they are shown and
// created as UTF-8, converted from a code page (1252 unless the caller picks
// another); on Windows they are used as the bytes they are, as the ANSI
// functions take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qdx {

constexpr uint32_t kDefaultCodePage = 1252;

class NameCodec {
  public:
    NameCodec() = default;
    ~NameCodec();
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

  private:
    void* Conversion = nullptr; // the host's conversion handle, when it needs one
};

} // namespace qdx
