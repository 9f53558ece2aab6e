// The reference of bench/startup_bench.sh: the least a GTK 3 program does to
// show a window like the launcher's: undecorated, 1440x900, centred on the
// primary monitor, one colour painted by a drawing area, GDK's OpenGL probe
// off as in the launcher.

#include <gtk/gtk.h>

int main(int argc, char** argv) {
  g_setenv("GDK_GL", "disable", FALSE);
  if (!gtk_init_check(&argc, &argv)) return 1;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Bare Window");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, 1440, 900);
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                     cairo_set_source_rgb(cr, 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0);
                     cairo_paint(cr);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GdkRectangle g{0, 0, 1440, 900};
  if (GdkMonitor* m = gdk_display_get_primary_monitor(gdk_display_get_default()))
    gdk_monitor_get_workarea(m, &g);
  gtk_window_move(GTK_WINDOW(window), g.x + (g.width - 1440) / 2, g.y + (g.height - 900) / 2);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
