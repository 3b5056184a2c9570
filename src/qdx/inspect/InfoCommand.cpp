/*
 * Collects the facts of a package's header once and shows them either as aligned lines or as one
 * JSON document. All entry points lead to ShowFacts, which reads through ReadHeaderFacts and then
 * picks ShowText or ShowJson; the first status that is not kStatusOk ends the command before any
 * fact is printed. FactRows and WriteFacts are two views of the same HeaderFacts, so a new fact
 * normally needs a place in both. The fields that must hold fixed values come from one shared
 * list, UnusedFields.
 */
#include "qdx/inspect/InfoCommand.h"

#include "qdx/common/ExitStatus.h"
#include "qdx/common/JsonWriter.h"
#include "qdx/common/NameCodec.h"
#include "qdx/common/TextFormat.h"
#include "qdx/reader/Package.h"

namespace qdx {

namespace {

using ull = unsigned long long;

// Empty when the value is right, so callers append it without a test. The leading space belongs to
// the text: a wrong magic reads as its own value, then " (expected 0x...)".
std::string Expecting(uint32_t value, uint32_t expected) {
    return value == expected ? std::string() : Format(" (expected 0x%08X)", expected);
}

// The fields that a package never uses, with the values they must hold.
struct UnusedField {
    const char* Name; // as the text shows it
    const char* Key;  // its member in the JSON document
    uint32_t Value;
    uint32_t Expected;
};
// One list for both outputs, so a field added here appears in the lines and in the JSON alike. The
// values are copied from the header. Zero is expected everywhere except in BranchOffset, which
// must equal the header's size.
std::vector<UnusedField> UnusedFields(const Header& h) {
    return {
        {"RegionCount", "region_count", h.RegionCount, 0},
        {"Reserved", "reserved", h.Reserved, 0},
        {"TriggerCount", "trigger_count", h.TriggerCount, 0},
        {"BranchOffset", "branch_offset", h.BranchOffset, kHeaderSize},
        {"BranchCount", "branch_count", h.BranchCount, 0},
        {"ExtraOffset", "extra_offset", h.ExtraOffset, 0},
        {"ExtraSize", "extra_size", h.ExtraSize, 0},
        {"ExtraCount", "extra_count", h.ExtraCount, 0},
        {"StringListOffset", "string_list_offset", h.StringListOffset, 0},
        {"StringListSize", "string_list_size", h.StringListSize, 0},
        {"StringCount", "string_count", h.StringCount, 0},
    };
}

// The facts as the members of the JSON object being written.
void WriteFacts(JsonWriter& json, const HeaderFacts& facts, const std::string& shown,
                NameCodec& codec) {
    // Expects an object already open and leaves it open; ShowJson does the opening and closing
    // around this call.
    const Header& h = facts.Fields;
    json.HostText("package", shown);
    json.Number("length", facts.Size);
    // Writes a nested object of two numbers, used where a field is given beside the value it
    // should have.
    const auto pair = [&](const char* key, const char* first, uint64_t a, const char* second,
                          uint64_t b) {
        json.BeginObject(key);
        json.Number(first, a);
        json.Number(second, b);
        json.EndObject();
    };
    pair("format_id", "value", h.FormatId, "expected", kFormatId);
    pair("magic", "value", h.Magic, "expected", kMagic);
    WriteVersionAndCode(json, h, codec);
    json.Number("file_count", h.FileInfoCount);
    json.Number("file_table_offset", h.FileInfoOffset);
    json.Number("chunk_count", h.ChunkInfoCount);
    json.Number("chunk_table_offset", h.ChunkInfoOffset);
    json.Number("packet_count", h.PacketInfoCount);
    json.Number("packet_table_offset", h.PacketInfoOffset);
    json.Number("header_copy_bytes", h.HeaderBlobSize);
    json.Number("header_copy_area_offset", h.HeaderBlobOffset);
    json.Number("data_area_offset", facts.Expected.DataBase);
    json.BeginObject("file_length");
    json.Number("value", h.FileLength);
    // Compares the length recorded in the header with the length of the source itself, which is
    // given above as "length".
    json.Bool("matches", h.FileLength == facts.Size);
    json.EndObject();
    json.BeginObject("checksum");
    json.Number("value", h.Checksum);
    // Both branches write the same two members, with null for words_xor when the checksum holds,
    // so a reader of the document finds the same keys in either case.
    if (facts.ChecksumHolds) {
        json.String("state", "holds");
        json.Null("words_xor");
    } else {
        json.String("state", "does-not-hold");
        json.Number("words_xor", facts.WordXor);
    }
    json.EndObject();
    json.BeginObject("seal");
    json.Number("width", h.SealWidth);
    json.Bool("width_holds", facts.SealWidthHolds);
    json.Number("signature", facts.Signature);
    json.Bool("signature_present", facts.Signature == kSealSignature);
    json.EndObject();
    // Gathered over all fields before the object starts, because the summary is written ahead of
    // the single values. One deviating field makes it false.
    bool asTheyShouldBe = true;
    for (const UnusedField& field : UnusedFields(h)) {
        asTheyShouldBe = asTheyShouldBe && field.Value == field.Expected;
    }
    json.BeginObject("unused_fields");
    json.Bool("as_they_should_be", asTheyShouldBe);
    json.BeginObject("values");
    // Every field is written, right or wrong, whereas the "Unused fields" row of FactRows names
    // only those that deviate.
    for (const UnusedField& field : UnusedFields(h)) {
        json.Number(field.Key, field.Value);
    }
    json.EndObject();
    json.EndObject();
}

int ShowText(const HeaderFacts& facts, const std::string& shown, Console& io) {
    for (const FactRow& row : FactRows(facts, shown, *io.Codec, io.HumanSizes)) {
        // The column is 17 wide with the colon included. The longest label, "Seal signature:",
        // takes 15, which leaves two spaces; a label of 17 or more would run into its value.
        std::fprintf(io.Out, "%-17s%s\n", (row.Label + ":").c_str(), row.Value.c_str());
    }
    return kStatusOk;
}

int ShowJson(const HeaderFacts& facts, const std::string& shown, Console& io) {
    JsonWriter doc(io.Out);
    doc.BeginDocument("info");
    WriteFacts(doc, facts, shown, *io.Codec);
    doc.EndObject();
    // Finish has to be asked before success is reported: a document that could not be written in
    // full ends with the status of OutputNotWritten.
    if (!doc.Finish()) {
        return io.OutputNotWritten();
    }
    return kStatusOk;
}

// Reads the header and the whole package for its facts; kStatusOk, or
// kStatusUnreadable with the line that tells it.
int ReadHeaderFacts(Package& package, const std::string& shown, Console& io, HeaderFacts* facts) {
    // Must come before the facts are collected, because CollectHeaderFacts works on the head of
    // the opened package.
    const int status = OpenPackage(package, shown, Reading::Header, io);
    if (status != kStatusOk) {
        return status;
    }
    if (!CollectHeaderFacts(package.Head(), package.Source(), facts)) {
        io.Error(shown + " cannot be read");
        return kStatusUnreadable;
    }
    return kStatusOk;
}

// The facts of a package whose header can be read, collected once and
// shown as lines or as JSON.
int ShowFacts(ByteSource& source, const std::string& shown, bool json, Console& io) {
    Package package(source);
    HeaderFacts facts;
    // The facts may be used only after kStatusOk; on any other status they may not have been
    // filled in.
    const int status = ReadHeaderFacts(package, shown, io, &facts);
    if (status != kStatusOk) {
        return status;
    }
    return json ? ShowJson(facts, shown, io) : ShowText(facts, shown, io);
}

} // namespace

// Adds two members to the object that the caller has open, and opens none around them, so that
// different documents can share it.
void WriteVersionAndCode(JsonWriter& json, const Header& header, NameCodec& codec) {
    json.BeginObject("version");
    json.String("text", VersionText(header.Version));
    json.Number("value", header.Version);
    json.EndObject();
    json.BeginObject("campaign_code");
    json.Name("text", codec, header.CampaignCode, 2);
    json.EndObject();
}

// Returns the rows in the order they are printed, with labels that lack the colon; ShowText adds
// it. Odd values are explained in the row itself and do not stop the listing, so a damaged header
// still gives all its rows.
std::vector<FactRow> FactRows(const HeaderFacts& facts, const std::string& shown, NameCodec& codec,
                              bool human) {
    const Header& h = facts.Fields;
    std::vector<FactRow> rows;
    // The name can contain control characters, which would disturb the line on a console, so they
    // are escaped first.
    rows.push_back({"Package", EscapeControls(shown)});
    rows.push_back({"Length", SizeText(facts.Size, human)});
    rows.push_back({"FormatId", Format("0x%08X", h.FormatId) + Expecting(h.FormatId, kFormatId)});
    rows.push_back({"Magic", Format("0x%08X", h.Magic) + Expecting(h.Magic, kMagic)});
    rows.push_back({"Version", VersionText(h.Version) + Format(" (%u)", h.Version)});
    rows.push_back({"Campaign code", codec.Show(h.CampaignCode, 2)});
    rows.push_back({"Files", Format("%u (file table at %u)", h.FileInfoCount, h.FileInfoOffset)});
    rows.push_back(
        {"Chunks", Format("%u (chunk table at %u)", h.ChunkInfoCount, h.ChunkInfoOffset)});
    rows.push_back(
        {"Packets", Format("%u (packet table at %u)", h.PacketInfoCount, h.PacketInfoOffset)});
    // With a size of 0 there is no blob to place, but the recorded offset is still shown, as "none
    // (offset ...)".
    rows.push_back({"Header blob", h.HeaderBlobSize == 0
                                       ? Format("none (offset %u)", h.HeaderBlobOffset)
                                       : SizeText(h.HeaderBlobSize, human) +
                                             Format(" at %u", h.HeaderBlobOffset)});
    rows.push_back({"Data area", Format("at %llu", static_cast<ull>(facts.Expected.DataBase))});
    // Both lengths appear when they differ, so a package that was cut short or extended can be
    // recognised from this row.
    rows.push_back(
        {"FileLength",
         SizeText(h.FileLength, human) +
             (h.FileLength == facts.Size ? std::string(" (the file's length)")
                                         : " (the file is " + SizeText(facts.Size, human) + ")")});
    if (facts.ChecksumHolds) {
        rows.push_back({"Checksum", Format("0x%08X (holds)", h.Checksum)});
    } else {
        rows.push_back({"Checksum", Format("0x%08X (does not hold: the words XOR to 0x%08X)",
                                           h.Checksum, facts.WordXor)});
    }
    // A width over the limit is reported by itself, without asking whether the seal's value
    // matches. The text spells out 31, so it has to follow any change of kMaxSealWidth.
    if (h.SealWidth > kMaxSealWidth) {
        rows.push_back({"Seal width", Format("%u (above 31)", h.SealWidth)});
    } else {
        rows.push_back(
            {"Seal width", Format("%u", h.SealWidth) +
                               (facts.SealWidthHolds ? "" : " (the seal's value does not match)")});
    }
    rows.push_back({"Seal signature", facts.Signature == kSealSignature
                                          ? std::string("present")
                                          : Format("absent (0x%08X where 0x%08X belongs)",
                                                   facts.Signature, kSealSignature)});
    // Joins the deviating fields with commas: with Reserved at 7 and BranchCount at 1 it becomes
    // "Reserved 7, BranchCount 1". If it stays empty, all fields hold their expected values.
    std::string unusual;
    for (const UnusedField& field : UnusedFields(h)) {
        if (field.Value != field.Expected) {
            unusual += Format("%s%s %u", unusual.empty() ? "" : ", ", field.Name, field.Value);
        }
    }
    rows.push_back({"Unused fields", unusual.empty() ? "as they should be" : unusual});
    return rows;
}

int InfoOf(ByteSource& source, const std::string& shown, Console& io) {
    return ShowFacts(source, shown, false, io);
}

int InfoJsonOf(ByteSource& source, const std::string& shown, Console& io) {
    return ShowFacts(source, shown, true, io);
}

int RunInfo(const std::string& path, bool json, Console& io) {
    // The path serves twice, to open the file and as the name shown in the output.
    return WithPackageFile(path, io, [&](ByteSource& s) { return ShowFacts(s, path, json, io); });
}

} // namespace qdx
