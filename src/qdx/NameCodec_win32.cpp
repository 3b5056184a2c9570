/*
 * Passes name bytes through unconverted: Init and ToHost succeed on any input, and Show alters the
 * bytes only by way of EscapeControls.
 */
#include "qdx/NameCodec.h"

#include "qdx/TextFormat.h"

namespace qdx {

NameCodec::~NameCodec() = default;

bool NameCodec::Init(uint32_t, std::string*) {
    return true;
}

std::string NameCodec::Show(const uint8_t* bytes, size_t length) {
    return EscapeControls(std::string(reinterpret_cast<const char*>(bytes), length));
}

bool NameCodec::ToHost(const uint8_t* bytes, size_t length, std::string* out) {
    out->assign(reinterpret_cast<const char*>(bytes), length);
    return true;
}

} // namespace qdx
