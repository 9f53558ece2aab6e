// The launcher's background work without a window, for bench/patch_run_bench.sh:
//
//   patch_run_bench run API_URL DIR        one startup patch run over the client in
//                                          DIR; prints its wall time and outcome
//   patch_run_bench idle API_URL DIR SEC   both refresh loops for SEC seconds;
//                                          prints the processor time they used

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "common/config/config.h"
#include "common/config/install_layout.h"
#include "common/os/file.h"
#include "common/os/path.h"
#include "launcher/run/patch_run.h"
#include "launcher/state/refresh.h"
#include "launcher/state/window_services.h"

namespace {

// Counts repaint requests, as a window would coalesce them.
class CountingWindow : public launcher::WindowServices {
 public:
  void invalidate() override { ++repaints; }
  void postRepaint() override { ++repaints; }
  void box(std::string_view, std::string_view, launcher::BoxIcon) override {}
  void exitProcess(int) override {}
  std::atomic<long> repaints{0};
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: patch_run_bench run|idle API_URL DIR [SECONDS]\n");
    return 2;
  }
  const std::string mode = argv[1];
  common::Config config = common::DefaultConfig();
  config.APIURL = argv[2];
  CountingWindow window;
  launcher::LauncherContext ctx(
      common::LayoutForExecutable(common::os::JoinPath(argv[3], "BrightfoldLauncher.exe")), config,
      window);
  (void)common::os::WriteFileAtomic(ctx.layout.ConfigFile, common::ConfigToJson(config).dump());

  if (mode == "run") {
    auto start = std::chrono::steady_clock::now();
    launcher::runPatchUpdate(ctx, false);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto state = ctx.patch.snapshot();
    std::printf("%.3f %s gate=%d repaints=%ld\n", s, state.Message.c_str(),
                ctx.patch.patchGate.load(), window.repaints.load());
    return ctx.patch.patchGate.load() == launcher::patchGateReady ? 0 : 1;
  }
  if (mode == "idle" && argc == 5) {
    const int seconds = std::stoi(argv[4]);
    std::thread([&] { launcher::accessRefreshLoop(ctx); }).detach();
    std::thread([&] { launcher::refreshLoop(ctx); }).detach();
    double before = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::printf("%.3f cpu-seconds over %d s, repaints=%ld\n", CpuSeconds() - before, seconds,
                window.repaints.load());
    std::fflush(stdout);
    std::_Exit(0);
  }
  return 2;
}
