// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A client socket whose connect() was started without waiting, read as it
// stands without disturbing the library that owns it. Over TLS, libmosquitto
// takes a connect the other end refused for one still on its way and tries
// its handshake on the dead socket until the keep-alive runs out: its owner
// asks the socket itself, before the library's next write takes the reason
// away.
namespace ConnectingSocket {

// Why the connect failed (ECONNREFUSED, ...), taken off the socket: a second
// call gives 0. 0 too while it connects, once it has, or for no socket.
int takeError(int fd);
// Closed for good: refused or given up on before it ever connected.
bool closed(int fd);
// The other end took the connection.
bool connected(int fd);

} // namespace ConnectingSocket
