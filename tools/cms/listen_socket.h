#pragma once
// The server's listening socket on this platform: a port held alone, and
// what a failed bind of one means.
//
// Implementations: listen_socket_posix.cpp and listen_socket_win32.cpp,
// chosen by CMake.

#include <string>

#include <httplib.h>

namespace cms {

// Options for the listening socket, in place of httplib's: those let a second
// listener bind a port already held (SO_REUSEPORT on Linux, SO_REUSEADDR on
// Windows), and the two servers then share the requests, each answering some
// unseen. With these a held port is refused, and a port left by a server that
// has just ended (its closed connections still waiting on it) binds at once.
void ListenAlone(socket_t sock);

// Whether binding host:port with those options fails because another socket
// holds the port.
bool PortInUse(const std::string& host, int port);

}  // namespace cms
