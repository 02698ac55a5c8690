/*
 * Counts what a process sent over IPv4 TCP that the receiving ends have not read. Inodes taken
 * from its open files pick its rows out of the kernel's connection table; each row's opposite end
 * is then looked up in that same table, so both ends must appear in it.
 */
#include "support/unread_bytes.hpp"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kalto::test {
namespace {

struct TcpEntry {
    std::string local, remote;  // "ADDRESS:PORT" as the kernel writes them
    std::size_t unread = 0;     // the receive queue
    std::string inode;
};

std::vector<TcpEntry> TcpEntries() {
    std::vector<TcpEntry> entries;
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string slot, queues, timer, retransmits, uid, timeout;
        TcpEntry e;
        std::string state;
        words >> slot >> e.local >> e.remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> e.inode;
        // Send and receive queue in hex: 00000000:0000001A means 26 bytes unread.
        const auto colon = queues.find(':');
        if (colon == std::string::npos) continue;
        e.unread = std::stoul(queues.substr(colon + 1), nullptr, 16);
        entries.push_back(e);
    }
    return entries;
}

// The socket inodes among the process's open files.
std::set<std::string> SocketInodes(pid_t pid) {
    std::set<std::string> inodes;
    std::error_code error;
    // With an error code passed, a process that is gone gives an empty walk instead of an
    // exception.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        // "socket:[12345]" has 14 characters: without the 8 in front and the closing bracket,
        // 12345 is left.
        if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
    }
    return inodes;
}

}  // namespace

std::size_t UnreadByPeers(pid_t pid) {
    const std::set<std::string> own = SocketInodes(pid);
    const std::vector<TcpEntry> entries = TcpEntries();
    std::size_t unread = 0;
    for (const auto& mine : entries) {
        if (!own.count(mine.inode)) continue;
        // The other end's row holds the same two addresses, swapped.
        for (const auto& peer : entries)
            if (peer.local == mine.remote && peer.remote == mine.local) unread += peer.unread;
    }
    return unread;
}

}  // namespace kalto::test
