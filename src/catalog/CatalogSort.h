// Ordering of the catalog by name hash, and the check that no two files
// would be packed under one name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The order in which a selection sort over hashes (ascending, unsigned;
// each step takes the first smallest of the rest and exchanges it with the
// current position) leaves the items: result[k] is the original index of the
// item at position k. O(n log n).
std::vector<size_t> SelectionSortOrder(const std::vector<uint32_t>& hashes);
