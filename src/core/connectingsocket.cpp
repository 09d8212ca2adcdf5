// SPDX-License-Identifier: GPL-3.0-or-later
#include "connectingsocket.h"

#include <poll.h>
#include <sys/socket.h>

namespace ConnectingSocket {

int takeError(int fd)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return 0;
    return error;
}

bool closed(int fd)
{
    // The zero timeout makes this a look, not a wait; poll reports POLLHUP whether asked for or
    // not.
    pollfd p{fd, POLLOUT, 0};
    return fd >= 0 && ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

bool connected(int fd)
{
    // Room for any address family; the address itself is dropped, since getpeername fails until
    // there is a peer.
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    return fd >= 0 && ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) == 0;
}

} // namespace ConnectingSocket
