// Launches a program and tells how long it took until its window shows a sign-in form: the
// time from the launch until the X screen first holds at least MIN pixels of the form's button
// colour (within a small tolerance per channel).
//   window_probe RRGGBB MIN TIMEOUT_MS -- PROGRAM [ARGS...]
// Prints "ready MS PID" (or "timeout PID") on standard output and exits; the program keeps
// running and is the caller's to stop. Without a program it only waits for the colour:
//   window_probe RRGGBB MIN TIMEOUT_MS      prints "ready MS" or "timeout", status 0 or 1
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};

constexpr int kTolerance = 6;

bool near(unsigned long value, int wanted) {
  int got = static_cast<int>(value & 0xff);
  return got >= wanted - kTolerance && got <= wanted + kTolerance;
}

long countColour(Display* display, Window root, int width, int height, int red, int green,
                 int blue) {
  std::unique_ptr<XImage, ImageDestroyer> image(
      XGetImage(display, root, 0, 0, width, height, AllPlanes, ZPixmap));
  if (!image) return 0;
  long count = 0;
  for (int y = 0; y < height; y += 2) {
    for (int x = 0; x < width; x += 2) {
      unsigned long pixel = XGetPixel(image.get(), x, y);
      if (near(pixel >> 16, red) && near(pixel >> 8, green) && near(pixel, blue)) ++count;
    }
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const bool launch = argc >= 6 && std::string(argv[4]) == "--";
  if (argc != 4 && !launch) {
    std::fprintf(stderr, "usage: window_probe RRGGBB MIN TIMEOUT_MS [-- PROGRAM [ARGS...]]\n");
    return 2;
  }
  unsigned long colour = std::strtoul(argv[1], nullptr, 16);
  long minimum = std::strtol(argv[2], nullptr, 10);
  long timeoutMs = std::strtol(argv[3], nullptr, 10);
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "window_probe: cannot open the display\n");
    return 1;
  }
  Window root = DefaultRootWindow(display.get());
  XWindowAttributes attributes;
  XGetWindowAttributes(display.get(), root, &attributes);
  const int red = static_cast<int>((colour >> 16) & 0xff);
  const int green = static_cast<int>((colour >> 8) & 0xff);
  const int blue = static_cast<int>(colour & 0xff);

  auto start = std::chrono::steady_clock::now();
  pid_t child = launch ? fork() : 0;
  if (child < 0) return 1;
  if (launch && child == 0) {
    setpgid(0, 0);
    // The program outlives the probe: it must not hold the probe's output open, or whoever
    // reads it would wait for the program to end.
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      close(quiet);
    }
    execvp(argv[5], argv + 5);
    _exit(127);
  }
  for (;;) {
    double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (countColour(display.get(), root, attributes.width, attributes.height, red, green, blue) >=
        minimum) {
      if (launch)
        std::printf("ready %.1f %d\n", elapsed, static_cast<int>(child));
      else
        std::printf("ready %.1f\n", elapsed);
      return 0;
    }
    if (elapsed > timeoutMs || (launch && waitpid(child, nullptr, WNOHANG) == child)) {
      if (launch)
        std::printf("timeout %d\n", static_cast<int>(child));
      else
        std::printf("timeout\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
