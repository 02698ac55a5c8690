#pragma once
// File names the tool makes from folders and other files' names. '/' and '\' both end a folder
// name (Windows takes either; a POSIX name with a backslash is rare enough to read as one).
#include <optional>
#include <string>

namespace kalto::cli {

// The folder part of a file's name with its closing separator ("C:\shop\", "data/"), or "" for
// a bare name.
std::string FolderOf(const std::string& path);
// `name` inside `folder`, with one separator between (the system's own when the folder has none
// at its end): "out" and "sales.csv" give "out/sales.csv" (on Windows "out\sales.csv"), "out/"
// and "C:\out\" keep theirs. An empty folder is the current one.
std::string InFolder(const std::string& folder, const std::string& name);

// "udp:10.0.0.5:5001" as a part of a file name: "udp_10.0.0.5_5001".
std::string FileNamePart(const std::string& text);

// Why a file cannot be read, in words for the person who named it, or nothing when it can be
// opened: "cannot read WHAT PATH: there is no such file", "WHAT PATH is a folder, not a file",
// "cannot read WHAT PATH: Permission denied". `what` ("the scales file ") may be empty.
std::optional<std::string> WhyUnreadable(const std::string& path, const std::string& what = "");

}  // namespace kalto::cli
