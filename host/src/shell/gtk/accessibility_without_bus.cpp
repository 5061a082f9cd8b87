#include "accessibility_without_bus.h"

#include <gio/gio.h>

namespace lumaro::shell {

void disableAccessibilityWithoutSessionBus() {
  // A choice made by whoever started the program stands.
  if (g_getenv("GTK_A11Y") != nullptr) return;
  // The connection is GLib's shared one, which the application then uses as well.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus != nullptr) {
    g_object_unref(bus);
    return;
  }
  g_setenv("GTK_A11Y", "none", TRUE);
}

}  // namespace lumaro::shell
