#pragma once
// A pull never replaces an output file that holds records unless --force says so: the records
// of an earlier pull (sales a scale has dropped since) must not be lost to a rerun.
#include <cstdint>
#include <string>

namespace kalto::cli {

// How many records the file at path holds: 0 when it is missing, empty, or only a CSV header
// or an empty JSON array; -1 when it holds something that is no records file of ours (also
// kept: what it holds is not known to be nothing).
int64_t RecordsInFile(const std::string& path);

// Throws CliError(LocalError) when the file holds records (or anything unknown), naming how
// many and the way out (another file, or --force).
void RefuseToReplaceRecords(const std::string& path);

// The file name to write beside `path` that replaces nothing holding records: path itself when
// it holds none, else "NAME-2.EXT", "NAME-3.EXT", ... the first that holds none.
std::string FreeNameBeside(const std::string& path);

}  // namespace kalto::cli
