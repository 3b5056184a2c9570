// The words of check's output, which its text, its JSON document and its
// page share: what an author does about a problem, what kind of problem it
// is, the status as a shell sees it, and the lines of the notes and the plan.
#pragma once

#include "catalog/CampaignCheck.h"

#include <string>
#include <utility>
#include <vector>

namespace qdx {

// What an author does about a problem: its own advice where it has one,
// else that of its kind; empty when there is nothing to say.
std::string AdviceFor(const CampaignProblem& problem);

// A short tag for scripts: "no-settings", "name-too-long", "case-twins", ...
const char* ProblemKindName(ProblemKind kind);

// The status as the packer returns it, and as a Linux shell sees it when
// that differs: "677 (165 on Linux)".
std::string StatusText(int status);

// A problem's paths, one line each: two for two files packed under one
// name, none when it names no file.
std::vector<std::string> PathLines(const CampaignProblem& problem);

// The notes, one line each, paths as the text shows them.
std::vector<std::string> NoteLines(const CampaignNotes& notes);

// The plan's lines: label and value; human shows the sizes as --human does.
std::vector<std::pair<std::string, std::string>> PlanRows(const CampaignCheckResult& result,
                                                          bool human);

// The closing line: "OK: <name> can be packed" or "FAILED: ...".
std::string Verdict(const CampaignCheckResult& result, const std::string& name);

} // namespace qdx
