/*
 * Fills members of an ordered JSON tree and prints the finished tree in one go. Text passes
 * through Utf8Of before it is stored, and PutName and PutHostText add the hexadecimal form, taken
 * from the unconverted bytes.
 */
#include "qdx/common/Json.h"

#include "qdx/common/NameCodec.h"
#include "qdx/common/Utf8Text.h"

namespace qdx {

void PutName(Json& object, const std::string& key, NameCodec& codec, const uint8_t* bytes,
             size_t length) {
    object[key] = Utf8Of(codec.Show(bytes, length));
    object[key + "_hex"] = HexOf(bytes, length);
}

void PutHostText(Json& object, const std::string& key, const std::string& host) {
    object[key] = Utf8Of(host);
    object[key + "_hex"] = HexOf(host);
}

void PutText(Json& object, const std::string& key, const std::string& host) {
    object[key] = Utf8Of(host);
}

bool WriteJson(const Json& document, FILE* out) {
    // Every string is valid already; the handler only keeps a mistake from
    // ending the run.
    const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
    std::fputs(text.c_str(), out);
    std::fputc('\n', out);
    // Buffered text may fail to reach the stream only at the flush, so that comes first; ferror
    // then also reports a failure of the writes above.
    return std::fflush(out) == 0 && std::ferror(out) == 0;
}

} // namespace qdx
