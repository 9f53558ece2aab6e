// The GTK 3 window of the Linux build: undecorated, placed and scaled for its
// monitor's work area like the Windows one, and dragged by its top strip.
// Its callbacks only translate events into calls of the window logic, the
// pointer's position into the frame's coordinates.

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

#include "common/base/format.h"
#include "launcher/platform/cairo_canvas_linux.h"
#include "launcher/platform/native_window.h"
#include "launcher/ui/window_fit.h"

namespace launcher::platform {
namespace {

int64_t pixel(double v) { return static_cast<int64_t>(std::floor(v)); }

GdkMonitor* primaryMonitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  return monitor != nullptr ? monitor : gdk_display_get_monitor(display, 0);
}

ui::rect fromGdk(const GdkRectangle& g) { return {g.x, g.y, g.width, g.height}; }

bool onWindowThread() { return g_main_context_is_owner(g_main_context_default()) != 0; }

GtkMessageType messageType(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kError:
      return GTK_MESSAGE_ERROR;
    case BoxIcon::kWarning:
      return GTK_MESSAGE_WARNING;
    case BoxIcon::kInformation:
      break;
  }
  return GTK_MESSAGE_INFO;
}

class GtkLauncherWindow final : public NativeWindow {
 public:
  // Repaint requests from any thread: queued onto the window thread, at most
  // one waiting at a time.
  void invalidate() override {
    if (!created_.load() || redrawQueued_.exchange(true)) return;
    g_idle_add(
        +[](gpointer p) -> gboolean {
          auto* self = static_cast<GtkLauncherWindow*>(p);
          self->redrawQueued_.store(false);
          if (self->area_ != nullptr) gtk_widget_queue_draw(self->area_);
          return G_SOURCE_REMOVE;
        },
        this);
  }
  void postRepaint() override { invalidate(); }

  void box(std::string_view text, std::string_view caption, BoxIcon icon) override {
    BoxRequest req{this, std::string(text), std::string(caption), icon, {}};
    if (onWindowThread()) {
      showBox(req);
      return;
    }
    // A background task waits here while the window thread shows the box.
    std::future<void> done = req.done.get_future();
    g_idle_add(
        +[](gpointer p) -> gboolean {
          auto* r = static_cast<BoxRequest*>(p);
          r->self->showBox(*r);
          r->done.set_value();
          return G_SOURCE_REMOVE;
        },
        &req);
    done.wait();
  }
  void exitProcess(int code) override { std::_Exit(code); }

  void close() override {
    g_idle_add(
        +[](gpointer p) -> gboolean {
          auto* self = static_cast<GtkLauncherWindow*>(p);
          if (self->window_ != nullptr) gtk_window_close(GTK_WINDOW(self->window_));
          return G_SOURCE_REMOVE;
        },
        this);
  }
  void minimize() override {
    if (window_ != nullptr) gtk_window_iconify(GTK_WINDOW(window_));
  }
  ui::ScreenSize screenSize() override {
    GdkMonitor* monitor = primaryMonitor();
    if (monitor == nullptr) return {};
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    return {g.width, g.height};
  }
  ui::GameStartResult startGame(const ui::GameStart& game) override {
    return startGameProcess(game, nullptr,
                            [this](std::string_view line) { model_->ctx.log(line); });
  }
  void openExternal(std::string_view url) override { openWithDesktop(url, nullptr); }

  void create(ui::WindowModel& model,
              const std::function<const ui::Background&()>& picture) override {
    model_ = &model;
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (window_ == nullptr) fatal("gtk_window_new");
    GtkWindow* w = GTK_WINDOW(window_);
    gtk_window_set_title(w, "Brightfold Launcher");
    gtk_window_set_decorated(w, FALSE);
    gtk_window_set_resizable(w, FALSE);
    // GTK counts in the desktop's pixels and scales them itself on a dense
    // screen (GDK_SCALE), by deviceScale_ of the device's to one.
    ui::Monitor monitor;
    if (GdkMonitor* m = primaryMonitor()) {
      GdkRectangle g;
      gdk_monitor_get_geometry(m, &g);
      monitor.screen = fromGdk(g);
      gdk_monitor_get_workarea(m, &g);
      monitor.workArea = fromGdk(g);
      deviceScale_ = std::max(1, gdk_monitor_get_scale_factor(m));
    }
    const ui::WindowPlacement at = ui::placeWindow(monitor);
    scale_ = at.scale;
    area_ = gtk_drawing_area_new();
    gtk_widget_set_size_request(area_, static_cast<int>(at.scale.width()),
                                static_cast<int>(at.scale.height()));
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_POINTER_MOTION_MASK);
    gtk_container_add(GTK_CONTAINER(window_), area_);
    g_signal_connect(area_, "draw", G_CALLBACK(&GtkLauncherWindow::onDraw), this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(&GtkLauncherWindow::onPress), this);
    g_signal_connect(area_, "button-release-event", G_CALLBACK(&GtkLauncherWindow::onRelease),
                     this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(&GtkLauncherWindow::onMotion), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkLauncherWindow::onDelete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkLauncherWindow::onDestroy), this);
    gtk_window_move(w, static_cast<int>(at.x), static_cast<int>(at.y));
    // The X window made while the picture may still be decoding; mapped
    // once it is there, so the window appears painted.
    gtk_widget_realize(window_);
    background_ = &picture();
    model.ctx.log(common::Sprintf(
        "OK: window %dx%d at %d,%d, frame scale %d/%d (work area %dx%d at %d,%d, scale factor %d)",
        at.scale.width(), at.scale.height(), at.x, at.y, at.scale.units,
        ui::FrameScale::kIdentity, monitor.workArea.w, monitor.workArea.h, monitor.workArea.x,
        monitor.workArea.y, deviceScale_));
    gtk_widget_show_all(window_);
    created_.store(true);
    // The first frame before the background work starts.
    while (gtk_events_pending()) gtk_main_iteration();
  }

  void runMessageLoop() override {
    if (window_ != nullptr) gtk_main();
  }

 private:
  struct BoxRequest {
    GtkLauncherWindow* self;
    std::string text;
    std::string caption;
    BoxIcon icon;
    std::promise<void> done;
  };

  void showBox(const BoxRequest& r) {
    GtkWidget* dialog = gtk_message_dialog_new(
        window_ != nullptr ? GTK_WINDOW(window_) : nullptr,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        messageType(r.icon), GTK_BUTTONS_OK, "%s", r.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), r.caption.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }

  [[noreturn]] static void fatal(const char* reason) {
    std::fputs(reason, stderr);
    std::abort();
  }

  static gboolean onDraw(GtkWidget*, cairo_t* cr, gpointer p) {
    auto* self = static_cast<GtkLauncherWindow*>(p);
    paintFrame(cr, ui::paintInput(*self->model_, self->background_),
               ui::FrameScale{self->scale_.units * self->deviceScale_}, self->deviceScale_);
    return TRUE;
  }
  static gboolean onPress(GtkWidget*, GdkEventButton* e, gpointer p) {
    auto* self = static_cast<GtkLauncherWindow*>(p);
    if (e->button == 1 && e->type == GDK_BUTTON_PRESS &&
        ui::startsDrag(self->frame(e->x), self->frame(e->y)))
      gtk_window_begin_move_drag(GTK_WINDOW(self->window_), 1, static_cast<int>(e->x_root),
                                 static_cast<int>(e->y_root), e->time);
    return TRUE;
  }
  static gboolean onRelease(GtkWidget*, GdkEventButton* e, gpointer p) {
    auto* self = static_cast<GtkLauncherWindow*>(p);
    if (e->button == 1) ui::handleClick(*self->model_, self->frame(e->x), self->frame(e->y));
    return TRUE;
  }
  static gboolean onMotion(GtkWidget*, GdkEventMotion* e, gpointer p) {
    auto* self = static_cast<GtkLauncherWindow*>(p);
    ui::onMouseMove(*self->model_, self->frame(e->x), self->frame(e->y));
    return TRUE;
  }
  static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer p) {
    static_cast<GtkLauncherWindow*>(p)->model_->ctx.state.quitting.store(1);
    return FALSE;  // go on to destroy
  }
  static void onDestroy(GtkWidget*, gpointer p) {
    auto* self = static_cast<GtkLauncherWindow*>(p);
    self->model_->ctx.state.quitting.store(1);
    self->created_.store(false);
    self->area_ = nullptr;
    self->window_ = nullptr;
    gtk_main_quit();
  }

  // The frame's coordinate of a position in the window.
  int64_t frame(double v) const { return scale_.toFrame(pixel(v)); }

  GtkWidget* window_ = nullptr;
  GtkWidget* area_ = nullptr;
  ui::FrameScale scale_;  // the frame's size on the window, in GTK's pixels
  int deviceScale_ = 1;
  std::atomic<bool> created_{false};
  std::atomic<bool> redrawQueued_{false};
  ui::WindowModel* model_ = nullptr;
  const ui::Background* background_ = nullptr;
};

}  // namespace

std::unique_ptr<NativeWindow> NativeWindow::Make() {
  // Everything is drawn with Cairo on image surfaces. Without this GDK probes
  // the OpenGL visuals when it opens the display, which under software
  // rendering costs more than the rest of the start-up together. A value
  // already in the environment wins.
  g_setenv("GDK_GL", "disable", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) {
    // No X server or Wayland compositor, or one that hung up: a reset Xvfb
    // drops the clients that connect while it restarts.
    const char* display = g_getenv("DISPLAY");
    std::fprintf(stderr, "brightfold-launcher: cannot open display: %s\n",
                 display != nullptr && *display != '\0' ? display : "DISPLAY is not set");
    return nullptr;
  }
  return std::make_unique<GtkLauncherWindow>();
}

}  // namespace launcher::platform
