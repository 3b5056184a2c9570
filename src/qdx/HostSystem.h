// What the tool asks of its host beyond the shared platform layer.
#pragma once

namespace qdx {

bool StderrIsTerminal();
// Standard output carries files' bytes unchanged (no newline translation).
bool SetStdoutBinary();
// Whether the path names an existing folder (following links).
bool FolderExists(const char* path);

} // namespace qdx
