// Times one start of a program to its window on the X server, for
// bench/startup_bench.sh: starts the program, waits for a top-level window
// with the given title to be mapped, then for the pixel at a point of that
// window to show the colour the finished frame has there, and prints both
// times in milliseconds since the program was started. One connection to the
// server for the whole start: no process is started to look.
//
//   window_watch TITLE X,Y COLOUR [TIMEOUT_MS] -- PROGRAM [ARGS...]
//
// COLOUR is the pixel's value in hexadecimal, or "?" to wait until the window
// has been mapped for a second and print the value it then shows (how the
// script learns it). The program is ended (SIGTERM) once timed and its window
// waited for until it has gone. Prints "mapped MS painted MS", or "exited
// STATUS" / "timeout" and exits with 1.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string windowName(Display* d, Window w) {
  char* name = nullptr;
  std::string out;
  if (XFetchName(d, w, &name) && name != nullptr) out = name;
  if (name != nullptr) XFree(name);
  return out;
}

// A viewable child of the root with the title, or none.
std::optional<Window> findWindow(Display* d, const std::string& title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = n; i-- > 0 && !found;) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
        windowName(d, children[i]) == title)
      found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::optional<unsigned long> pixelAt(Display* d, Window w, int x, int y) {
  XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return p;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }  // a window gone between two calls

}  // namespace

int main(int argc, char** argv) {
  int dash = 1;
  while (dash < argc && std::strcmp(argv[dash], "--") != 0) ++dash;
  if (dash < 4 || dash + 1 >= argc) {
    std::fputs("usage: window_watch TITLE X,Y COLOUR [TIMEOUT_MS] -- PROGRAM [ARGS...]\n",
               stderr);
    return 2;
  }
  const std::string title = argv[1];
  int px = 0, py = 0;
  if (std::sscanf(argv[2], "%d,%d", &px, &py) != 2) return 2;
  const bool learn = std::strcmp(argv[3], "?") == 0;
  const unsigned long expected = learn ? 0 : std::strtoul(argv[3], nullptr, 16);
  const double timeoutMs = dash > 4 ? std::atof(argv[4]) : 10000;

  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fputs("window_watch: cannot open the display\n", stderr);
    return 2;
  }
  XSetErrorHandler(ignoreErrors);

  const Clock::time_point t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[dash + 1], nullptr, nullptr, argv + dash + 1, environ) != 0) {
    std::perror("posix_spawnp");
    return 2;
  }

  auto exited = [&]() -> std::optional<int> {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
    return status;
  };
  auto end = [&](int code, const char* what) {
    if (what != nullptr) std::puts(what);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    // The next start must not meet this window.
    for (int i = 0; i < 500 && findWindow(d, title); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    XCloseDisplay(d);
    return code;
  };

  // Top-level windows appearing are seen from their map events; the tree is
  // searched again only then, or every 20 ms should an event be missed.
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  std::optional<Window> window;
  double mapped = 0;
  Clock::time_point searched{};
  for (;;) {
    if (auto status = exited()) {
      std::printf("exited %s %d\n", WIFSIGNALED(*status) ? "signal" : "status",
                  WIFSIGNALED(*status) ? WTERMSIG(*status) : WEXITSTATUS(*status));
      XCloseDisplay(d);
      return 1;
    }
    if (msSince(t0) > timeoutMs) return end(1, "timeout");
    if (!window) {
      bool mapNotified = false;
      while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        mapNotified = mapNotified || e.type == MapNotify;
      }
      if (mapNotified || Clock::now() - searched > std::chrono::milliseconds(20)) {
        searched = Clock::now();
        window = findWindow(d, title);
        if (window) mapped = msSince(t0);
      }
    }
    if (window) {
      if (learn) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::printf("colour %lx\n", pixelAt(d, *window, px, py).value_or(0));
        return end(0, nullptr);
      }
      if (pixelAt(d, *window, px, py) == expected) {
        std::printf("mapped %.1f painted %.1f\n", mapped, msSince(t0));
        return end(0, nullptr);
      }
    }
    if (window) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    } else {
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 1);  // an event, or a millisecond for the program's exit
    }
  }
}
