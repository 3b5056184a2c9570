// What a packed file is to the game, by its name: the kinds that the report
// colours and totals.
#pragma once

#include <cstddef>
#include <string>

namespace qdx {

enum class FileKind {
    Sounds,     // .WAV outside the voices
    Voices,     // .WAV below VOICE
    Sprites,    // .QDR
    Maps,       // .QDM
    Cinematics, // .BIK
    Settings,   // .INI
    Other,      // .DAT and whatever else a package holds
    Records,    // the package's header, tables and fill, which belong to no file
    Count_
};
constexpr size_t kFileKindCount = static_cast<size_t>(FileKind::Count_);

// The kind of a package name (folders separated by '\'), in any letter case.
FileKind KindOfName(const std::string& name);

// "sounds", "voices", ...: the kind's name in the report, also its CSS class.
const char* KindName(FileKind kind);
// The kind's colour, as #RRGGBB.
const char* KindColour(FileKind kind);

} // namespace qdx
