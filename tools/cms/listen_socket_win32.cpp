#include "listen_socket.h"

namespace cms {

void ListenAlone(socket_t sock) {
  // Exclusive use alone: with SO_REUSEADDR any later socket asking for it
  // could bind the port too, and httplib's adding SO_EXCLUSIVEADDRUSE to it
  // fails, since Windows refuses the two together.
  BOOL yes = TRUE;
  setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
             sizeof yes);
}

bool PortInUse(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool in_use = false;
  for (addrinfo* a = found; a != nullptr && !in_use; a = a->ai_next) {
    SOCKET sock = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (sock == INVALID_SOCKET) continue;
    ListenAlone(sock);
    if (bind(sock, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0) {
      const int error = WSAGetLastError();
      // Refused by a socket holding the port exclusively, or by any other.
      in_use = error == WSAEADDRINUSE || error == WSAEACCES;
    }
    closesocket(sock);
  }
  freeaddrinfo(found);
  return in_use;
}

}  // namespace cms
