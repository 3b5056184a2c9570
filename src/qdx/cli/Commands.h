// The five commands of Olvex_qdx. Each prints its results on Out, what stops
// it on Err (as "Olvex_qdx: ..."), and returns an ExitStatus. The ...Of
// forms work on a byte source already open, for the tests and the fuzz
// target; the others open the package file first.
#pragma once

#include "qdx/NameCodec.h"
#include "qdx/common/Progress.h"
#include "qdx/reader/ByteSource.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qdx {

struct Console {
    FILE* Out;
    FILE* Err;
    Progress* Bar;
    NameCodec* Codec;
};

struct VerifyOptions {
    std::string GameFolder; // empty: the package alone
    std::string Campaign;   // empty: named by the package's settings file
};

struct ExtractOptions {
    std::string Folder;
    std::vector<std::string> Names; // empty: every file
    bool Replace = false;
};

int InfoOf(ByteSource& source, const std::string& shown, Console& io);
int ListOf(ByteSource& source, const std::string& shown, bool chunks, Console& io);
int VerifyOf(ByteSource& source, const std::string& shown, const VerifyOptions& options,
             Console& io);
int ExtractOf(ByteSource& source, const std::string& shown, const ExtractOptions& options,
              Console& io);
int CatOf(ByteSource& source, const std::string& shown, const std::string& name, Console& io);

int RunInfo(const std::string& package, Console& io);
int RunList(const std::string& package, bool chunks, Console& io);
int RunVerify(const std::string& package, const VerifyOptions& options, Console& io);
int RunExtract(const std::string& package, const ExtractOptions& options, Console& io);
int RunCat(const std::string& package, const std::string& name, Console& io);

} // namespace qdx
