#pragma once
// What a process has sent over TCP that its peer has not read yet, as the kernel counts it
// (/proc/net/tcp): a test sees that a message reached a peer it froze.
#include <sys/types.h>

#include <cstddef>

namespace kalto::test {

// Bytes waiting unread at the other ends of the IPv4 TCP connections of process `pid`.
std::size_t UnreadByPeers(pid_t pid);

}  // namespace kalto::test
