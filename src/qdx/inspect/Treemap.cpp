/*
 * Lays out a tree of byte counts as nested rectangles whose areas follow the sizes. Each folder
 * sorts its entries by size, gathers those too small to draw into one group, and splits its
 * rectangle among them in rows kept as near to square as possible. Subfolders repeat this inside
 * their own rectangle, while files, groups and tiny folders become leaves split into data and
 * padding. The boxes collect in one list, a folder's frame ahead of its contents, so drawing them
 * in order puts the contents on top.
 */
#include "qdx/inspect/Treemap.h"

#include <algorithm>

namespace qdx {

namespace {

struct Rect {
    double X, Y, W, H;
    double Area() const { return W * H; }
};

// What one box of a folder's layout stands for: an entry, or the group of
// its smallest entries.
struct Item {
    const ByteNode* Node = nullptr; // null for the group
    double Area = 0;
    // Filled for the group only; an item with a Node leaves them at zero and its figures are read
    // from the node.
    uint64_t Data = 0, Padding = 0, Files = 0, Count = 0;
    std::array<uint64_t, kFileKindCount> ByKind{};
};

// The worst aspect ratio of a row of areas laid along a side of that length.
double Worst(double sum, double smallest, double largest, double side) {
    // An area a in a row of that sum has the sides a * side / sum and sum / side, so only the
    // largest and the smallest can be the worst. Sum and smallest must be above zero, as both are
    // divided by.
    const double s2 = side * side;
    const double sum2 = sum * sum;
    return std::max(s2 * largest / sum2, sum2 / (s2 * smallest));
}

// Squarified layout of areas that are sorted from the largest and sum to
// the rectangle's area.
std::vector<Rect> Squarify(const std::vector<double>& areas, Rect r) {
    std::vector<Rect> out;
    out.reserve(areas.size());
    size_t i = 0;
    while (i < areas.size()) {
        const double side = std::min(r.W, r.H);
        size_t end = i + 1;
        double sum = areas[i];
        double smallest = areas[i];
        while (end < areas.size()) {
            const double next = areas[end];
            // A row grows while its worst ratio does not get worse. For areas 6, 6, 4, 3, 2, 2, 1
            // in a 6 by 4 rectangle the side is 4: one 6 gives 2.67, two give 1.5, and adding the
            // 4 would give 4, so the row closes with the two sixes. The sorting makes areas[i] the
            // row's largest.
            if (Worst(sum + next, std::min(smallest, next), areas[i], side) >
                Worst(sum, smallest, areas[i], side)) {
                break;
            }
            sum += next;
            smallest = std::min(smallest, next);
            ++end;
        }
        // The row fills a strip along the shorter side; the last row takes
        // what is left, so that rounding leaves no gap.
        const bool columns = r.W >= r.H;
        const double total = columns ? r.H : r.W;
        // In that example the strip is 12 / 4 = 3 thick, each six is 2 long, and a 3 by 4
        // rectangle remains for the next row.
        double thickness = r.Area() > 0 ? sum / total : 0;
        if (end == areas.size()) {
            thickness = columns ? r.W : r.H;
        }
        double along = 0;
        for (size_t k = i; k < end; ++k) {
            // The row's last box takes the remaining length, so rounding leaves no gap at the
            // strip's end either.
            const double length = (k + 1 == end) ? total - along : areas[k] / thickness;
            if (columns) {
                out.push_back(Rect{r.X, r.Y + along, thickness, length});
            } else {
                out.push_back(Rect{r.X + along, r.Y, length, thickness});
            }
            along += length;
        }
        if (columns) {
            // Rounding could make the strip a little thicker than the rectangle; a negative width
            // would spoil the rows after it.
            r = Rect{r.X + thickness, r.Y, std::max(0.0, r.W - thickness), r.H};
        } else {
            r = Rect{r.X, r.Y + thickness, r.W, std::max(0.0, r.H - thickness)};
        }
        i = end;
    }
    return out;
}

// On a tie the kind with the lower index wins, so the result does not depend on the order of the
// entries.
FileKind MostOf(const std::array<uint64_t, kFileKindCount>& byKind) {
    size_t best = 0;
    for (size_t k = 1; k < kFileKindCount; ++k) {
        if (byKind[k] > byKind[best]) {
            best = k;
        }
    }
    return static_cast<FileKind>(best);
}

// Folder calls itself for each subfolder, and both Folder and Leaf append to Boxes. The shape is
// held by reference and must outlive the layout.
class Layout {
  public:
    explicit Layout(const TreemapShape& shape) : Shape(shape) {}

    // The node's Total must be above zero, since the scale divides by it; the caller checks the
    // root, and entries with no bytes are dropped before the recursion.
    void Folder(const ByteNode& node, Rect r, int depth) {
        Rect inner = r;
        if (depth > 0) {
            // One unit on each side is left for the frame, and a label strip is taken off only
            // where room remains. With a LabelHeight of 14, a 100 by 60 folder keeps 98 by 58
            // inside the frame and 98 by 44 below the label. The root has neither.
            inner = Rect{r.X + 1, r.Y + 1, r.W - 2, r.H - 2};
            if (inner.W >= 50 && inner.H >= 3 * Shape.LabelHeight) {
                inner.Y += Shape.LabelHeight;
                inner.H -= Shape.LabelHeight;
            }
        }
        // A folder too small to show its entries is one box.
        if (inner.W < 3 || inner.H < 3 || inner.Area() < 2 * Shape.MinArea) {
            Leaf(r, depth, &node, node.Children.size(), node.Data, node.Padding, node.Files,
                 node.Kind);
            Boxes.back().WholeFolder = true;
            // Leaf appends one box, or two when there is padding, so the data box is then the last
            // but one and needs the mark too.
            if (node.Padding > 0) {
                Boxes[Boxes.size() - 2].WholeFolder = true;
            }
            return;
        }
        if (depth > 0) {
            TreemapBox frame;
            frame.What = TreemapBox::Part::Folder;
            frame.X = r.X;
            frame.Y = r.Y;
            frame.W = r.W;
            frame.H = r.H;
            frame.Depth = depth;
            frame.Node = &node;
            frame.Data = node.Data;
            frame.Padding = node.Padding;
            frame.Files = node.Files;
            frame.Kind = node.Kind;
            Boxes.push_back(frame);
        }
        std::vector<const ByteNode*> entries;
        for (const auto& child : node.Children) {
            // An entry without bytes would have no area, and a smallest area of zero would be a
            // divisor in Worst.
            if (child->Total() > 0) {
                entries.push_back(child.get());
            }
        }
        std::sort(entries.begin(), entries.end(), [](const ByteNode* a, const ByteNode* b) {
            // The path decides between equal sizes, because std::sort does not keep the order of
            // equals and the layout should come out the same each time.
            return a->Total() != b->Total() ? a->Total() > b->Total() : a->Path < b->Path;
        });
        // Area for one byte. An inner area of 20000 for 4000000 bytes gives 0.005, so with a
        // MinArea of 50 an entry needs 10000 bytes to keep a box of its own.
        const double scale = inner.Area() / static_cast<double>(node.Total());
        size_t kept = 0;
        while (kept < entries.size() &&
               static_cast<double>(entries[kept]->Total()) * scale >= Shape.MinArea) {
            ++kept;
        }
        // A group of one would save no box and would hide the entry's name, so a single small
        // entry is kept as itself.
        if (entries.size() - kept == 1) {
            kept = entries.size();
        }
        std::vector<Item> items;
        for (size_t k = 0; k < kept; ++k) {
            Item item;
            item.Node = entries[k];
            item.Area = static_cast<double>(entries[k]->Total()) * scale;
            items.push_back(item);
        }
        if (kept < entries.size()) {
            Item group;
            for (size_t k = kept; k < entries.size(); ++k) {
                const ByteNode& e = *entries[k];
                group.Data += e.Data;
                group.Padding += e.Padding;
                group.Files += e.Files;
                group.Count += 1;
                for (size_t kind = 0; kind < kFileKindCount; ++kind) {
                    group.ByKind[kind] += e.ByKind[kind];
                }
            }
            group.Area = static_cast<double>(group.Data + group.Padding) * scale;
            // The group is drawn where its size puts it among the entries.
            auto at = std::find_if(items.begin(), items.end(),
                                   [&](const Item& item) { return item.Area < group.Area; });
            // Squarify needs the areas from the largest down: a group of 200 among 500, 300 and 60
            // goes before the 60. When no item is smaller it goes to the end.
            items.insert(at, group);
        }
        std::vector<double> areas;
        for (const Item& item : items) {
            areas.push_back(item.Area);
        }
        const std::vector<Rect> rects = Squarify(areas, inner);
        for (size_t k = 0; k < items.size(); ++k) {
            const Item& item = items[k];
            if (item.Node == nullptr) {
                // The group has no node of its own, so its box carries the enclosing folder's node
                // and the number of entries gathered.
                Leaf(rects[k], depth + 1, &node, item.Count, item.Data, item.Padding, item.Files,
                     MostOf(item.ByKind));
            } else if (item.Node->IsFile) {
                Leaf(rects[k], depth + 1, item.Node, 0, item.Node->Data, item.Node->Padding, 1,
                     item.Node->Kind);
            } else {
                Folder(*item.Node, rects[k], depth + 1);
            }
        }
    }

    std::vector<TreemapBox> Boxes;

  private:
    // A file, a group or a folder drawn whole: its bytes, then its padding
    // beside them along the longer side.
    void Leaf(Rect r, int depth, const ByteNode* node, uint64_t grouped, uint64_t data,
              uint64_t padding, uint64_t files, FileKind kind) {
        TreemapBox box;
        box.Depth = depth;
        box.Node = node;
        box.Grouped = grouped;
        box.Data = data;
        box.Padding = padding;
        box.Files = files;
        box.Kind = kind;
        const double total = static_cast<double>(data + padding);
        // With 300 bytes of data and 100 of padding the share is 0.75, so an 80 by 20 box is cut
        // into 60 for the data and 20 for the padding. With neither, the data box takes the whole
        // rectangle.
        const double share = total > 0 ? static_cast<double>(data) / total : 1;
        Rect own = r;
        Rect pad = r;
        if (r.W >= r.H) {
            own.W = r.W * share;
            pad.X = r.X + own.W;
            pad.W = r.W - own.W;
        } else {
            own.H = r.H * share;
            pad.Y = r.Y + own.H;
            pad.H = r.H - own.H;
        }
        box.What = TreemapBox::Part::Bytes;
        box.X = own.X;
        box.Y = own.Y;
        box.W = own.W;
        box.H = own.H;
        Boxes.push_back(box);
        if (padding > 0) {
            box.What = TreemapBox::Part::Padding;
            box.X = pad.X;
            box.Y = pad.Y;
            box.W = pad.W;
            box.H = pad.H;
            Boxes.push_back(box);
        }
    }

    const TreemapShape& Shape;
};

} // namespace

std::vector<TreemapBox> LayOutTreemap(const ByteNode& root, const TreemapShape& shape) {
    Layout layout(shape);
    // An empty tree or a shape without area gives no boxes, which also keeps a zero Total away
    // from the scale's division.
    if (root.Total() > 0 && shape.Width > 0 && shape.Height > 0) {
        layout.Folder(root, Rect{0, 0, shape.Width, shape.Height}, 0);
    }
    // A member of a local object is not moved on return by itself; without std::move the whole
    // list would be copied.
    return std::move(layout.Boxes);
}

} // namespace qdx
