// What info tells about a package, collected once: the header's fields, the
// layout that its counts call for, whether the checksum holds and what the
// seal carries. info prints it as lines or as JSON, and the report shows
// the same lines.
#pragma once

#include "qdx/common/JsonWriter.h"
#include "qdx/reader/Package.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qdx {

class NameCodec;

struct HeaderFacts {
    Header Fields{};
    Layout Expected{};
    uint64_t Size = 0; // the file's length
    enum class Sum { Holds, DoesNotHold, Unreadable } Checksum = Sum::Unreadable;
    uint32_t WordXor = 0; // the XOR of all words, when read
    uint32_t Signature = 0;
    bool SealWidthHolds = false; // meaningful for a width up to 31
};

// From a package whose header is read; reads the whole file for the
// checksum.
HeaderFacts CollectHeaderFacts(Package& package);

// One line of info: its label and its value.
struct FactRow {
    std::string Label;
    std::string Value;
};
// The lines as info prints them, shown names the package.
std::vector<FactRow> FactRows(const HeaderFacts& facts, const std::string& shown, NameCodec& codec);
// The same facts as the members of the JSON object being written.
void WriteFactsJson(JsonWriter& json, const HeaderFacts& facts, const std::string& shown,
                    NameCodec& codec);

} // namespace qdx
