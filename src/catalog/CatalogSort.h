// Ordering of the catalog by name hash, and the search for two files that
// would be packed under one name.
#pragma once

#include "catalog/CatalogRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The order in which a selection sort over hashes (ascending, unsigned;
// each step takes the first smallest of the rest and exchanges it with the
// current position) leaves the items: result[k] is the original index of the
// item at position k. O(n log n).
std::vector<size_t> SelectionSortOrder(const std::vector<uint32_t>& hashes);

// The first and the last record of a catalog; both null when it is empty.
struct CatalogEnds {
    FileNode* Head;
    FileNode* Tail;
};

// Relinks the catalog that starts at head in ascending HashId order, equal
// hashes as the selection sort leaves them, and returns its new ends.
CatalogEnds SortCatalog(FileNode* head);

// The same order, but the records' contents move instead of their links: the
// record at catalog position k takes the place of the record scanned
// (n - 1 - k)-th. Records made with RecordArena::NewPacked then lie in
// catalog order, side by side, so that a walk over the catalog reads them
// front to back. Nothing may point into the catalog but its own links.
CatalogEnds SortCatalogInPlace(FileNode* head);

// Two records of one catalog with the same packed name; First comes first.
struct CaseDuplicate {
    const FileNode* First;
    const FileNode* Second;
};

// The first pair of records, in a catalog sorted by SortCatalog, that share a
// packed name; none when every name is unique.
std::optional<CaseDuplicate> FindCaseDuplicate(const FileNode* head);
// Every record that shares its packed name with an earlier one, each with
// the first of its name.
std::vector<CaseDuplicate> FindCaseDuplicates(const FileNode* head);
