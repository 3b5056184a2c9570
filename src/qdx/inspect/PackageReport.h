// report: the page of a package as it is: its header's facts, as info shows
// them, and its bytes by folder and file as the format lays the packets out.
#pragma once

#include "qdx/common/Console.h"
#include "qdx/reader/ByteSource.h"

#include <string>

namespace qdx {

// The page of the package into *html; shown names it. 0, or 3 when the
// package cannot be read.
int PackageReportOf(ByteSource& source, const std::string& shown, Console& io, std::string* html);

// Writes the page of the package to output (qdx/common/PageFile.h). 0, or 3
// when the package cannot be read, 5 when the page cannot be written.
int WritePackageReport(ByteSource& source, const std::string& shown, const std::string& output,
                       Console& io);

// Where report puts the page when no file is given: beside the package, its
// file name with the extension replaced by .html ("NW.QDX" -> "NW.html";
// ".html" added to a name without one).
std::string DefaultReportPath(const std::string& package);

// On the package file at path, the page written to output; never over the
// package itself (5). An empty output is DefaultReportPath's, and is never
// written over a file that exists (5).
int RunReport(const std::string& path, const std::string& output, Console& io);

} // namespace qdx
