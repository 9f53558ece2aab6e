/*
 * Starts background tasks on detached threads, and builds each repaint's PaintInput. That input
 * combines one state snapshot, the context's launch gate, the patch flag and snapshot, and the
 * window thread's hover and overlay state.
 */
#include "launcher/ui/window_model.h"

#include <thread>
#include <utility>

namespace launcher::ui {

void startDetachedTask(std::function<void()> work) { std::thread(std::move(work)).detach(); }

PaintInput paintInput(WindowModel& w, const Background* background) {
  PaintInput in;
  StateSnapshot s = w.ctx.state.snapshot();
  in.state.payload = s.payload;
  in.state.payloadOK = s.payloadOK;
  in.state.payloadErr = s.payloadErr;
  in.state.config = *s.config;
  in.patchGate = w.ctx.launchGate();
  in.patchRunning = w.ctx.patch.patchRunning.load() != 0;
  in.patchState = w.ctx.patch.snapshot();
  in.hoverName = w.st.hoverName;
  in.overlay = w.st.overlay;
  ScreenSize screen = w.shell.screenSize();
  in.screenWidth = screen.width;
  in.screenHeight = screen.height;
  in.background = background;
  return in;
}

}  // namespace launcher::ui
