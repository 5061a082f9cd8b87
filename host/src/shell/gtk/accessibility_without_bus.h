// Workaround: GTK 4.8 (seen with 4.8.3) crashes when a window closes while its AT-SPI
// accessibility has no session bus (SIGSEGV in g_str_hash below gtk_widget_unmap, from
// gtk_window_destroy). AT-SPI cannot work without the bus anyway, so without one the
// accessibility backend is turned off before GTK starts. This can go once the GTK in use
// closes windows without a session bus cleanly (desktop_program_test checks it).
#pragma once

namespace lumaro::shell {

// Call before GTK is initialised.
void disableAccessibilityWithoutSessionBus();

}  // namespace lumaro::shell
