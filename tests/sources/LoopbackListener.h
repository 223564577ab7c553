#pragma once
// A listening TCP socket on 127.0.0.1 with a port the system picks, for the scripted peers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Returns the socket (or -1) and sets `port` (0 on failure).
inline int listenOnLoopback(int& port, int backlog = 8)
{
    port = 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 && ::listen(fd, backlog) == 0)
        port = ntohs(a.sin_port);
    return fd;
}
