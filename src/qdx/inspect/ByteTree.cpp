/*
 * Sums a package's bytes into a tree of folders and files. ShownComponents splits a packed name
 * into the parts that AddFile takes, and PaddingOf works out the fill for a file's length. AddFile
 * counts each file into every folder above it as it arrives, so the sums are complete at any time
 * and no closing pass is needed.
 */
#include "qdx/inspect/ByteTree.h"

#include "platform/NameMatch.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/Utf8Text.h"

#include <algorithm>

namespace qdx {

namespace {

void Count(ByteNode& node, uint64_t data, uint64_t padding, FileKind kind) {
    node.Data += data;
    node.Padding += padding;
    node.Files += 1;
    // Only this kind's share has grown, so comparing it with the leading kind's is enough to keep
    // the leader right. On a tie the lower FileKind wins, whatever the order of the files.
    auto& share = node.ByKind[static_cast<size_t>(kind)];
    share += data + padding;
    const auto& most = node.ByKind[static_cast<size_t>(node.Kind)];
    if (share > most || (share == most && kind < node.Kind)) {
        node.Kind = kind;
    }
}

} // namespace

const char* const kRecordsLabel = "(header, tables and fill)";

uint64_t PaddingOf(uint64_t length, uint64_t chunkSize, uint64_t alignment) {
    // The outer remainder turns a full alignment into 0 for lengths that already fit. With length
    // 250, chunks of 100 and alignment 16, two chunks take 12 each and the last 50 bytes take 14:
    // 38. Neither chunkSize nor alignment may be 0.
    const auto padOf = [&](uint64_t bytes) { return (alignment - bytes % alignment) % alignment; };
    const uint64_t full = length / chunkSize;
    return full * padOf(chunkSize) + padOf(length % chunkSize);
}

std::vector<std::string> ShownComponents(NameCodec& codec, const std::string& raw) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        // The split is made on the raw bytes, before Show, because in some code pages the second
        // byte of a character can equal '\'.
        const size_t end = plat::NextSeparator(raw, from, codec.CodePage());
        const std::string part =
            raw.substr(from, end == std::string::npos ? std::string::npos : end - from);
        parts.push_back(Utf8Of(codec.Show(part)));
        if (end == std::string::npos) {
            break;
        }
        from = end + 1;
    }
    return parts;
}

ByteTree::ByteTree() : Top(std::make_unique<ByteNode>()) {}

void ByteTree::AddFile(const std::vector<std::string>& components, uint64_t data,
                       uint64_t headerCopy, uint64_t padding, FileKind kind) {
    ByteNode* folder = Top.get();
    Count(*folder, data, padding, kind);
    std::string path;
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        path += (i == 0 ? "" : "\\") + components[i];
        // A reference into the map, so that assigning found below also records the new folder. The
        // node is owned by its parent's Children and stays in place when that vector grows.
        ByteNode*& found = Folders[path];
        if (found == nullptr) {
            auto made = std::make_unique<ByteNode>();
            made->Label = components[i];
            made->Path = path;
            found = made.get();
            folder->Children.push_back(std::move(made));
        }
        folder = found;
        Count(*folder, data, padding, kind);
    }
    auto file = std::make_unique<ByteNode>();
    file->IsFile = true;
    file->Label = components.empty() ? std::string() : components.back();
    file->Path = path.empty() ? file->Label : path + "\\" + file->Label;
    file->HeaderCopy = headerCopy;
    Count(*file, data, padding, kind);
    FileNodes.push_back(file.get());
    folder->Children.push_back(std::move(file));
    KindTotal& total = ByKind[static_cast<size_t>(kind)];
    total.Files += 1;
    total.Data += data;
    total.Padding += padding;
}

std::vector<const ByteNode*> ByteTree::Largest(size_t count) const {
    std::vector<const ByteNode*> files = FileNodes;
    const size_t n = std::min(count, files.size());
    std::partial_sort(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(n), files.end(),
                      [](const ByteNode* a, const ByteNode* b) {
                          // Equal sizes are ordered by path, so that the order added does not
                          // show.
                          return a->Data != b->Data ? a->Data > b->Data : a->Path < b->Path;
                      });
    files.resize(n);
    return files;
}

} // namespace qdx
