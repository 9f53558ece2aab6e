// A launcher that cannot open a display ends with its reason and exit status
// 1, not with an abort. One case is an X server that hangs up on every new
// client at once, as Xvfb does while it resets after its last client has
// left (how a start under a freshly used Xvfb failed now and then).

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "support/scoped_env.h"
#include "support/subprocess.h"

namespace launcher {
namespace {

// A listener on the abstract socket Xlib tries first for display :n, which
// accepts each connection and closes it before reading anything.
class HangingUpServer {
 public:
  HangingUpServer() {
    for (int n = 4700; n < 4800 && fd_ < 0; ++n) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
      std::memcpy(addr.sun_path + 1, name.data(), name.size());  // sun_path[0] = 0: abstract
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), length) == 0 && ::listen(fd, 8) == 0) {
        fd_ = fd;
        display_ = ":" + std::to_string(n);
      } else {
        ::close(fd);
      }
    }
    if (fd_ < 0) return;
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        int client = ::accept(fd_, nullptr, nullptr);
        if (client >= 0) {
          ::close(client);
          accepted_.fetch_add(1);
        }
      }
    });
  }
  ~HangingUpServer() {
    if (fd_ < 0) return;
    stop_.store(true);
    ::shutdown(fd_, SHUT_RDWR);  // ends the accept
    thread_.join();
    ::close(fd_);
  }
  const std::string& display() const { return display_; }
  int accepted() const { return accepted_.load(); }

 private:
  int fd_ = -1;
  std::string display_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

TEST(LauncherNoDisplayPosixTest, EndsWithTheReasonAndStatusOne) {
  HangingUpServer server;
  ASSERT_FALSE(server.display().empty());
  struct Case {
    const char* name;
    std::optional<std::string> display;
    std::string reason;
  };
  const Case cases[] = {
      {"no display named", std::nullopt, "cannot open display: DISPLAY is not set"},
      {"a server that hangs up", server.display(), "cannot open display: " + server.display()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::ScopedEnv env;
    env.Set("DISPLAY", c.display);
    env.Set("WAYLAND_DISPLAY", std::nullopt);
    env.Set("GDK_BACKEND", std::nullopt);
    testing_support::RunResult r =
        testing_support::RunProgram(testing_support::LauncherProgram(), {});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err, "brightfold-launcher: " + c.reason + "\n");
  }
  EXPECT_GT(server.accepted(), 0) << "the launcher never reached the server";
}

}  // namespace
}  // namespace launcher
