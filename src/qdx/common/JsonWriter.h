// The JSON documents that --json prints, written as they go: the structure
// here, every key and value through nlohmann's json serializer (strings
// with their escapes), members in the order written (the order of the
// text). No document tree is held: memory does not grow with the package,
// and memory that runs out midway leaves nothing to take apart that would
// need more. Every string is valid UTF-8 on both builds; names and paths
// come with their bytes in hexadecimal beside them, so that a name that the
// text can only show with \xNN escapes is not lost. docs/json-schema.json
// gives every document's shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qdx {

class NameCodec;

// The version of the documents' shape, which every document gives first, as
// docs/json-schema.json does. It follows the shape, not the program: from
// 1.1.0 on, a new member raises the minor number, and a member renamed,
// retyped or removed the major one.
constexpr const char* kSchemaVersion = "1.1.0";

class JsonWriter {
  public:
    explicit JsonWriter(FILE* out) : Out(out) {}
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // Opens the document: its shape's version, then the command that
    // writes it. EndObject closes it.
    void BeginDocument(const char* command);

    // Containers; key names the member when the writer is inside an
    // object, and is null inside an array or for the document itself.
    void BeginObject(const char* key = nullptr);
    void EndObject();
    void BeginArray(const char* key = nullptr);
    void EndArray();

    void Number(const char* key, uint64_t value);
    void Signed(const char* key, int64_t value);
    void Bool(const char* key, bool value);
    void Null(const char* key);
    // Text that is UTF-8 already.
    void String(const char* key, const std::string& utf8);
    // Host text (a line, a message) made valid UTF-8, its control
    // characters shown as \xNN as the text shows them.
    void Text(const char* key, const std::string& host);
    // Host text (a path as found, a name given) as Text shows it, and its
    // exact bytes under key + "_hex".
    void HostText(const char* key, const std::string& host);
    // A package name as the text shows it, and its raw bytes under key +
    // "_hex".
    void Name(const char* key, NameCodec& codec, const uint8_t* bytes, size_t length);

    // Ends the document with a newline; false when the stream cannot be
    // written.
    bool Finish();

  private:
    void Member(const char* key);
    void Close(char bracket);

    static constexpr int kMaxDepth = 16;
    FILE* Out;
    int Depth = 0;
    bool Members[kMaxDepth] = {}; // whether the container at each depth has one yet
};

} // namespace qdx
