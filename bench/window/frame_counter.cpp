// Counts the frames the X screen is given over a while, as the X server sees them: every
// drawing into the screen raises damage, and damage that arrives after a quiet gap starts a
// new frame. Times are the server's own timestamps of the damage events, so a late-scheduled
// counter does not shift them.
//   frame_counter SECONDS [GAP_MS]
// Prints one line "frames N intervals MS,MS,..." (the gaps between consecutive frames, in
// server milliseconds) once SECONDS have passed.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: frame_counter SECONDS [GAP_MS]\n");
    return 2;
  }
  const double seconds = std::strtod(argv[1], nullptr);
  const long gapMs = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 4;
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "frame_counter: cannot open the display\n");
    return 1;
  }
  int damageEvent = 0;
  int damageError = 0;
  if (!XDamageQueryExtension(display.get(), &damageEvent, &damageError)) {
    std::fprintf(stderr, "frame_counter: the display has no DAMAGE extension\n");
    return 1;
  }
  // Damage of the root window includes what is drawn into every window on the screen.
  Damage damage =
      XDamageCreate(display.get(), DefaultRootWindow(display.get()), XDamageReportNonEmpty);
  XFlush(display.get());

  std::vector<Time> frames;  // server time of each frame's first damage
  Time last = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    if (XPending(display.get()) == 0) {
      pollfd wait{ConnectionNumber(display.get()), POLLIN, 0};
      poll(&wait, 1, static_cast<int>(left));
      if (XPending(display.get()) == 0) continue;
    }
    XEvent event;
    XNextEvent(display.get(), &event);
    if (event.type != damageEvent + XDamageNotify) continue;
    const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
    // Empties the damage, so that the next drawing raises a new event.
    XDamageSubtract(display.get(), damage, None, None);
    XFlush(display.get());
    if (frames.empty() || notify.timestamp - last > static_cast<Time>(gapMs)) {
      frames.push_back(notify.timestamp);
    }
    last = notify.timestamp;
  }
  XDamageDestroy(display.get(), damage);

  std::string intervals;
  for (size_t i = 1; i < frames.size(); ++i) {
    if (!intervals.empty()) intervals += ',';
    intervals += std::to_string(frames[i] - frames[i - 1]);
  }
  std::printf("frames %zu intervals %s\n", frames.size(), intervals.c_str());
  return 0;
}
