#include "listen_socket.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace cms {

void ListenAlone(socket_t sock) {
  // Without SO_REUSEPORT a listening port is never shared; SO_REUSEADDR only
  // lets the connections of an ended server linger.
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

bool PortInUse(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool in_use = false;
  for (addrinfo* a = found; a != nullptr && !in_use; a = a->ai_next) {
    int sock = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (sock < 0) continue;
    ListenAlone(sock);
    in_use = bind(sock, a->ai_addr, a->ai_addrlen) != 0 && errno == EADDRINUSE;
    close(sock);
  }
  freeaddrinfo(found);
  return in_use;
}

}  // namespace cms
