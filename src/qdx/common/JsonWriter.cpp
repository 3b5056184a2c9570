/*
 * Streams JSON straight to a FILE, indented by two spaces a level. Each value or opening bracket
 * goes through Member, which writes the separator, the indentation and the key; opening a
 * container also starts its entry in Members, which Close reads to place the closing bracket.
 * Calls must therefore nest, with every container closed before Finish.
 */
#include "qdx/common/JsonWriter.h"

#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"
#include "qdx/common/Utf8Text.h"

#include <nlohmann/json.hpp>

namespace qdx {

namespace {

// One string as JSON: quoted and escaped by nlohmann's serializer. Every
// string is valid UTF-8 already; the handler only keeps a mistake from
// ending the run.
std::string Quoted(const std::string& utf8) {
    return nlohmann::json(utf8).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

void JsonWriter::Member(const char* key) {
    // At depth 0 the value is the document itself and needs no separator. Otherwise the innermost
    // container's flag decides: its first member gets only a newline, later ones a comma before
    // it.
    if (Depth > 0) {
        std::fputs(Members[Depth - 1] ? ",\n" : "\n", Out);
        Members[Depth - 1] = true;
        for (int i = 0; i < Depth; ++i) {
            std::fputs("  ", Out);
        }
    }
    if (key != nullptr) {
        std::fputs(Quoted(key).c_str(), Out);
        std::fputs(": ", Out);
    }
}

void JsonWriter::Close(char bracket) {
    // Depth drops first, so that it indexes the flag of the container being closed and gives its
    // bracket one level less indentation than its members. An empty container skips the newline
    // and prints as {} or [].
    --Depth;
    if (Members[Depth]) {
        std::fputc('\n', Out);
        for (int i = 0; i < Depth; ++i) {
            std::fputs("  ", Out);
        }
    }
    std::fputc(bracket, Out);
}

void JsonWriter::BeginObject(const char* key) {
    Member(key);
    std::fputc('{', Out);
    if (Depth < kMaxDepth) {
        Members[Depth++] = false;
    }
}

void JsonWriter::BeginDocument(const char* command) {
    BeginObject();
    String("schema_version", kSchemaVersion);
    String("command", command);
}

void JsonWriter::EndObject() {
    Close('}');
}

void JsonWriter::BeginArray(const char* key) {
    Member(key);
    std::fputc('[', Out);
    if (Depth < kMaxDepth) {
        Members[Depth++] = false;
    }
}

void JsonWriter::EndArray() {
    Close(']');
}

void JsonWriter::Number(const char* key, uint64_t value) {
    Member(key);
    std::fprintf(Out, "%llu", static_cast<unsigned long long>(value));
}

void JsonWriter::Signed(const char* key, int64_t value) {
    Member(key);
    std::fprintf(Out, "%lld", static_cast<long long>(value));
}

void JsonWriter::Bool(const char* key, bool value) {
    Member(key);
    std::fputs(value ? "true" : "false", Out);
}

void JsonWriter::Null(const char* key) {
    Member(key);
    std::fputs("null", Out);
}

void JsonWriter::String(const char* key, const std::string& utf8) {
    // Quoted before Member writes anything, so that memory running out here leaves no key on the
    // stream without its value.
    const std::string quoted = Quoted(utf8);
    Member(key);
    std::fputs(quoted.c_str(), Out);
}

void JsonWriter::Text(const char* key, const std::string& host) {
    String(key, Utf8Of(EscapeControls(host)));
}

void JsonWriter::HostText(const char* key, const std::string& host) {
    Text(key, host);
    // The digits come from host itself, not from the escaped text: a line feed after "a" is shown
    // as a\x0A, while the hexadecimal member holds 610A.
    String((std::string(key) + "_hex").c_str(), HexOf(host));
}

void JsonWriter::Name(const char* key, NameCodec& codec, const uint8_t* bytes, size_t length) {
    String(key, Utf8Of(codec.Show(bytes, length)));
    String((std::string(key) + "_hex").c_str(), HexOf(bytes, length));
}

bool JsonWriter::Finish() {
    std::fputc('\n', Out);
    // Earlier writes go unchecked because the stream's error flag stays set; this one test covers
    // them all, with the flush bringing out what was still buffered.
    return std::fflush(Out) == 0 && std::ferror(Out) == 0;
}

} // namespace qdx
