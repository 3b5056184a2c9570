// Builds the bytes of chunk files (FORM sprites, RIFF sounds) for tests.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

inline std::string Little(uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

inline std::string Big(uint32_t value) {
    std::string bytes;
    for (int i = 3; i >= 0; --i) {
        bytes += static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

// A chunk: id, size (little-endian for RIFF, big-endian for FORM files), the
// data and a pad byte after odd data.
inline std::string RiffChunk(const std::string& id, const std::string& data) {
    return id + Little(static_cast<uint32_t>(data.size())) + data +
           (data.size() % 2 ? std::string(1, '\0') : "");
}
inline std::string IffChunk(const std::string& id, const std::string& data) {
    return id + Big(static_cast<uint32_t>(data.size())) + data +
           (data.size() % 2 ? std::string(1, '\0') : "");
}

inline std::string Wave(const std::string& chunks) {
    return RiffChunk("RIFF", "WAVE" + chunks);
}
inline std::string Sprite(const std::string& chunks) {
    return IffChunk("FORM", "QDAR" + chunks);
}

} // namespace testsupport
