/*
 * Keeps one file open for the object's life, both as a lock between programs and as a place for a
 * short text. The constructor opens or creates the file without locking it; TryLock takes the lock
 * without waiting. WriteText and ReadText use the same handle and do not check the lock.
 */
#include "platform/file_lock.hpp"

#include <windows.h>

#include "platform/replacing_file.hpp"
#include "platform/win32/error_text.hpp"

namespace kalto {
namespace {

HANDLE AsHandle(long long h) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(h)); }

// The lock covers one byte far past the text, so that others can still read the text.
constexpr DWORD LockOffsetHigh = 1;

}  // namespace

FileLock::FileLock(std::string p) : path(std::move(p)) {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw FileError("cannot open the lock file " + path + ": " + SystemErrorText(GetLastError()));
    handle = static_cast<long long>(reinterpret_cast<intptr_t>(h));
}

FileLock::~FileLock() {
    if (handle >= 0) CloseHandle(AsHandle(handle));  // the system drops the lock with the handle
}

bool FileLock::TryLock() {
    // A second request on this handle would clash with its own lock, so a held lock is answered
    // from the field.
    if (locked) return true;
    OVERLAPPED at{};
    at.OffsetHigh = LockOffsetHigh;
    locked = LockFileEx(AsHandle(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
    return locked;
}

void FileLock::WriteText(const std::string& text) {
    const HANDLE h = AsHandle(handle);
    DWORD written = 0;
    // Emptied first, so a shorter text leaves no tail of a longer one.
    if (SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(h) ||
        !WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written != text.size())
        throw FileError("cannot write the lock file " + path + ": " + SystemErrorText(GetLastError()));
}

std::string FileLock::ReadText() const {
    std::string text;
    char buffer[512];
    // Reads from offset 0 wherever the file pointer stands; the end of the file or an error ends
    // the loop with what was read so far.
    OVERLAPPED at{};
    for (DWORD read = 0; ReadFile(AsHandle(handle), buffer, sizeof buffer, &read, &at) && read > 0;) {
        text.append(buffer, read);
        at.Offset += read;
    }
    return text;
}

}  // namespace kalto
