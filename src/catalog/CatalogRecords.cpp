/*
 * Lays a record's path texts end to end in one arena block and sets the record's pointers only
 * after the copying.
 */
#include "catalog/CatalogRecords.h"

#include <cstring>
#include <new>

bool FileNode::SetPaths(RecordArena& arena, const char* path, const char* name,
                        const char* foundPath) {
    const size_t pathSize = std::strlen(path) + 1;
    const bool shared = std::strcmp(path, name) == 0;
    // A shared name takes no room: "A.INI" as both path and name with "a.ini" as found path needs
    // 6 + 0 + 6 bytes.
    const size_t nameSize = shared ? 0 : std::strlen(name) + 1;
    const size_t foundSize = std::strlen(foundPath) + 1;
    char* texts = static_cast<char*>(arena.Allocate(pathSize + nameSize + foundSize));
    if (texts == nullptr) {
        return false;
    }
    std::memcpy(texts, path, pathSize);
    std::memcpy(texts + pathSize, name, nameSize);
    std::memcpy(texts + pathSize + nameSize, foundPath, foundSize);
    Path = texts;
    Name = shared ? texts : texts + pathSize;
    FoundPath = texts + pathSize + nameSize;
    return true;
}
