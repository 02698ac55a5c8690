/*
 * Sorts paths by kind and opens disk files as binary C streams, turning away pipes, consoles and
 * devices. Both public openers go through OpenPlain, which goes from path to handle to descriptor
 * to stream; a failure on the way closes what is open, returns null and leaves the reason in the
 * caller's string, if one was given.
 */
#include "platform/files.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <system_error>

namespace kalto {
namespace {

constexpr const char* NoPlainFile = "no plain file (a FIFO, a pipe or a device)";

void Tell(std::string* why, const std::string& text) {
    if (why) *why = text;
}

std::string LastErrorText() { return std::system_category().message(static_cast<int>(::GetLastError())); }

// Opens the path and keeps the handle only for a file on a disk (no pipe, console or device),
// as a C stream.
std::FILE* OpenPlain(const std::string& path, DWORD access, DWORD share, DWORD disposition, int flags,
                     const char* streamMode, std::string* why) {
    HANDLE h = ::CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = ::GetLastError();
        if (e == ERROR_SHARING_VIOLATION) Tell(why, "in use by another handle or program");
        else if (e == ERROR_ACCESS_DENIED && ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES &&
                 (::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY))
            Tell(why, "a folder");
        else Tell(why, std::system_category().message(static_cast<int>(e)));
        return nullptr;
    }
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        Tell(why, NoPlainFile);
        ::CloseHandle(h);
        return nullptr;
    }
    // On success the descriptor owns the handle, and after _fdopen the stream owns the descriptor,
    // so a failure closes only the outermost of them.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags);
    if (fd < 0) {
        Tell(why, "cannot open");
        ::CloseHandle(h);
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, streamMode);
    if (!file) {
        Tell(why, "cannot open");
        ::_close(fd);
    }
    return file;
}

}  // namespace

PathKind KindOfPath(const std::string& path) {
    const DWORD a = ::GetFileAttributesA(path.c_str());
    // A failed query of any sort counts as missing, a refused one too.
    if (a == INVALID_FILE_ATTRIBUTES) return PathKind::Missing;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
    if (a & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
    return PathKind::Regular;
}

std::FILE* OpenPlainFileForWrite(const std::string& path, FileWrite mode, bool exclusive, std::string* why) {
    // An exclusive opening lets others read but not write or delete, and fails while another
    // handle has the file open for writing.
    const DWORD share = exclusive ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const bool append = mode == FileWrite::Append;
    // Neither OPEN_ALWAYS nor the "wb" handed to _fdopen empties an existing file, so a refused
    // opening leaves its content alone.
    std::FILE* file = OpenPlain(path, GENERIC_WRITE, share, OPEN_ALWAYS, append ? _O_APPEND | _O_BINARY : _O_BINARY,
                                append ? "ab" : "wb", why);
    if (!file) return nullptr;
    // Emptied only once this opening holds the file.
    if (!append) {
        HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
        ::SetFilePointer(h, 0, nullptr, FILE_BEGIN);
        if (!::SetEndOfFile(h)) {
            // The reason is taken before fclose, which may change the last error.
            Tell(why, LastErrorText());
            std::fclose(file);
            return nullptr;
        }
    }
    return file;
}

std::FILE* OpenPlainFileForRead(const std::string& path, std::string* why) {
    return OpenPlain(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                     _O_RDONLY | _O_BINARY, "rb", why);
}

}  // namespace kalto
