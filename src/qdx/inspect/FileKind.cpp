/*
 * Sorts packed files into kinds by their names alone, without opening them. KindOfName brings a
 * name to capitals and compares its ending, while KindName and KindColour turn the result into
 * text for the report. Records does not come from a name here; it has to be assigned elsewhere.
 */
#include "qdx/inspect/FileKind.h"

namespace qdx {

namespace {

std::string Upper(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // Only ASCII letters change, whatever the locale; bytes of other characters stay as they
        // are.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

bool EndsWith(const std::string& text, const char* end) {
    const std::string tail(end);
    // The size test must come first: for a name shorter than the ending, the unsigned subtraction
    // would wrap round.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

FileKind KindOfName(const std::string& name) {
    const std::string upper = Upper(name);
    if (EndsWith(upper, ".WAV")) {
        // Searching from position 0 makes this a prefix test: "voice\a.wav" gives Voices,
        // "sfx\voice\a.wav" gives Sounds.
        return upper.rfind("VOICE\\", 0) == 0 ? FileKind::Voices : FileKind::Sounds;
    }
    if (EndsWith(upper, ".QDR")) {
        return FileKind::Sprites;
    }
    if (EndsWith(upper, ".QDM")) {
        return FileKind::Maps;
    }
    if (EndsWith(upper, ".BIK")) {
        return FileKind::Cinematics;
    }
    if (EndsWith(upper, ".INI")) {
        return FileKind::Settings;
    }
    return FileKind::Other;
}

// The report builds CSS class names and pattern ids from these words, so each must stay one word
// without spaces.
const char* KindName(FileKind kind) {
    switch (kind) {
    case FileKind::Sounds:
        return "sounds";
    case FileKind::Voices:
        return "voices";
    case FileKind::Sprites:
        return "sprites";
    case FileKind::Maps:
        return "maps";
    case FileKind::Cinematics:
        return "cinematics";
    case FileKind::Settings:
        return "settings";
    case FileKind::Other:
        return "other";
    case FileKind::Records:
        return "records";
    case FileKind::Count_:
        break;
    }
    return "other";
}

const char* KindColour(FileKind kind) {
    switch (kind) {
    case FileKind::Sounds:
        return "#4e79a7";
    case FileKind::Voices:
        return "#59a14f";
    case FileKind::Sprites:
        return "#f28e2b";
    case FileKind::Maps:
        return "#e15759";
    case FileKind::Cinematics:
        return "#b07aa1";
    case FileKind::Settings:
        return "#edc948";
    case FileKind::Other:
        return "#76b7b2";
    case FileKind::Records:
        return "#8c8c8c";
    case FileKind::Count_:
        break;
    }
    return "#76b7b2";
}

} // namespace qdx
