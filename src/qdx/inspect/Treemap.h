// The treemap of a ByteTree: every folder a box that holds its folders' and
// files' boxes, every file a box split into its own bytes and its padding,
// areas in proportion to bytes (squarified, so that boxes stay near square).
// Boxes smaller than the eye can tell apart are not drawn one by one: a
// folder's smallest entries become one box together, and a folder too small
// to show its entries is one box itself. So the count of boxes is bounded
// by the canvas, not by the package.
#pragma once

#include "qdx/inspect/ByteTree.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qdx {

struct TreemapBox {
    enum class Part {
        Folder,  // a folder's frame; the boxes of its entries lie inside
        Bytes,   // a file's own bytes, or a group's
        Padding, // the padding of the same file or group
    };
    Part What = Part::Bytes;
    double X = 0, Y = 0, W = 0, H = 0;
    int Depth = 0;                  // 1 for the top folders
    const ByteNode* Node = nullptr; // the folder or file; for a group, its folder
    uint64_t Grouped = 0;           // for a group: the entries in it; else 0
    bool WholeFolder = false;       // the group is all of the folder
    uint64_t Data = 0, Padding = 0; // of the file, folder or group
    uint64_t Files = 0;
    FileKind Kind = FileKind::Other; // for a folder or group, that of most of its bytes
};

struct TreemapShape {
    double Width = 1200;
    double Height = 720;
    double MinArea = 120;    // no box drawn alone is smaller (px^2)
    double LabelHeight = 14; // a folder's label strip, when the folder is large enough
};

std::vector<TreemapBox> LayOutTreemap(const ByteNode& root, const TreemapShape& shape);

} // namespace qdx
