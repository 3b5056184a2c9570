// The JSON documents that --json prints: built with nlohmann's json, their
// objects keeping members in the order written (the order of the text), and
// every string valid UTF-8 on both builds. Names and paths come with their
// bytes in hexadecimal beside them, so that a name that the text can only
// show with \xNN escapes is not lost.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qdx {

class NameCodec;

using Json = nlohmann::ordered_json;

// A package name, as the text shows it, under key, and its raw bytes under
// key + "_hex".
void PutName(Json& object, const std::string& key, NameCodec& codec, const uint8_t* bytes,
             size_t length);
// Host text (a path as found on disk, a campaign name) under key, and its
// bytes under key + "_hex".
void PutHostText(Json& object, const std::string& key, const std::string& host);
// Host text under key alone (lines, messages).
void PutText(Json& object, const std::string& key, const std::string& host);

// Prints the document and a newline; false when the stream cannot be
// written.
bool WriteJson(const Json& document, FILE* out);

} // namespace qdx
