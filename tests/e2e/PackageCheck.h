// A small package reader of the tests' own, written from the format alone:
// it models what a package of a given campaign must hold and checks a
// package against it, byte by byte outside the clock-dependent seal fields.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

struct PackedFile {
    std::string Name;   // as stored: upper case, backslashes
    std::string Bytes;  // the file's content
    std::string Header; // the expected header copy; empty when none
};

struct Campaign {
    std::string Code; // two characters
    uint32_t Version;
    std::vector<PackedFile> Files; // any order; the model sorts them
};

uint32_t NameHashOf(const std::string& name);

// The header copies the package carries for sound and sprite files.
std::string SoundCopyOf(const std::string& file);
std::string SpriteCopyOf(const std::string& file);

// The campaign as the tool should catalogue it from a game folder: the
// settings file, the top-level maps, and every packed file below the Audio,
// Voice and Cinematics folders.
Campaign CampaignFromFolder(const std::filesystem::path& game, const std::string& name,
                            const std::string& code, uint32_t version);

// The expected package, with the seal fields (offsets 4..7 and 16..35) zero.
std::string ExpectedPackage(const Campaign& campaign);

// Everything wrong with a sealed package, compared with the campaign's model:
// bytes outside the seal fields, FileLength, the checksum, the signature and
// the seal width. Empty when the package is right.
std::vector<std::string> CheckPackage(const std::string& package, const Campaign& campaign);

// The seal's fixed signature and positions, as the format documents them.
constexpr uint32_t kSignature = 0x9E3D51A7;
int SignaturePosition(int bit);
int ValuePosition(int bit);

} // namespace e2e
