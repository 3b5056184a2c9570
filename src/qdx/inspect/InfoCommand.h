// info: the header's fields, whether the checksum holds, and the seal, as
// lines or as one JSON document; the report shows the same lines.
#pragma once

#include "qdx/common/Console.h"
#include "qdx/common/JsonWriter.h"
#include "qdx/reader/ByteSource.h"
#include "qdx/reader/QdxFormat.h"

#include <string>
#include <vector>

namespace qdx {

// One line of info: its label and its value.
struct FactRow {
    std::string Label;
    std::string Value;
};
// The lines as info prints them, shown names the package; human shows the
// sizes as --human does.
std::vector<FactRow> FactRows(const HeaderFacts& facts, const std::string& shown, NameCodec& codec,
                              bool human);

// The header's version and campaign code as the JSON documents of info and
// diff give them: "version" {text, value} and "campaign_code" {text, text_hex}.
void WriteVersionAndCode(JsonWriter& json, const Header& header, NameCodec& codec);

// On a source already open; shown names the package in the lines.
int InfoOf(ByteSource& source, const std::string& shown, Console& io);
// The same facts as one JSON document.
int InfoJsonOf(ByteSource& source, const std::string& shown, Console& io);
// On the package file at path.
int RunInfo(const std::string& path, bool json, Console& io);

} // namespace qdx
