/*
 * Writes a file's new content beside the old one and swaps it in by a rename, so the target keeps
 * its old content until Commit moves the new file over it. Write can be called repeatedly before
 * Commit, which closes the handle and so ends the writing. Without a successful Commit the
 * destructor deletes the temporary file.
 */
#include "platform/replacing_file.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "platform/win32/error_text.hpp"

namespace kalto {
namespace {

std::string Why(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + SystemErrorText(GetLastError());
}

HANDLE AsHandle(long long h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }

}  // namespace

ReplacingFile::ReplacingFile(std::string target) : path(std::move(target)) {
    const auto slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Names start from the low 16 bits of the process id: for out\a.txt and 0x1234 the first is
    // out\.a.txt.1234.tmp, the next ends in .1235.tmp, and ffff wraps to 0000.
    for (unsigned n = GetCurrentProcessId() & 0xFFFF, tries = 0; tries < 100; ++n, ++tries) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%04x.tmp", n & 0xFFFF);
        const std::string name = folder + "." + base + suffix;
        // FILE_SHARE_DELETE: a second Ctrl-C removes the file from the console's thread while
        // this handle is still open (it goes when the process ends).
        const HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            temporary = name;
            handle = static_cast<long long>(reinterpret_cast<intptr_t>(h));
            return;
        }
        // Only a taken name is worth another try; other errors would meet the next name too.
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    throw FileError(Why("cannot create a file in the folder of", path));
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        // Pieces of at most 1 MiB keep the size within a DWORD; after a short write the loop goes
        // on with the rest.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        if (!WriteFile(AsHandle(handle), bytes.data(), chunk, &written, nullptr) || written == 0)
            throw FileError(Why("cannot write", path));
        bytes.remove_prefix(written);
    }
}

void ReplacingFile::Commit() {
    // Flushed before the rename, so that the target's name does not pass to data still waiting in
    // the system's cache.
    if (!FlushFileBuffers(AsHandle(handle))) throw FileError(Why("cannot write", path));
    CloseHandle(AsHandle(handle));
    // Keeps Discard from closing the handle twice. If the move then fails, committed is still
    // false and Discard deletes the temporary file.
    handle = -1;
    if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw FileError(Why("cannot replace", path));
    committed = true;
}

void ReplacingFile::Discard() {
    if (handle >= 0) CloseHandle(AsHandle(handle));
    handle = -1;
    if (!committed && !temporary.empty()) DeleteFileA(temporary.c_str());
}

}  // namespace kalto
