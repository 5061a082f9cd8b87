// How the window and its web view draw on this machine: without a GPU, without OpenGL.
// Without a DRM render node OpenGL is Mesa's software rasteriser, which the window and the web
// process would each load (with LLVM: about 50 MB resident in each) and run on the CPU. There
// the window draws with GTK's cairo renderer, its process keeps GTK's OpenGL off and finds no
// EGL driver at all, and the web view paints without hardware acceleration; the web process
// still opens its own EGL display, which it cannot start without. bench/window measures the
// memory and the frames. With a GPU, GTK and WebKit choose as they would.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lumaro::shell {

// The variables of the environment that bear on the choice, as whoever started the program set
// them (null when unset).
struct GraphicsEnvironment {
  const char* gskRenderer = nullptr;
  const char* gdkDebug = nullptr;
  const char* eglVendorFiles = nullptr;  // __EGL_VENDOR_LIBRARY_FILENAMES
  const char* eglVendorDirs = nullptr;   // __EGL_VENDOR_LIBRARY_DIRS
};

struct RenderingChoice {
  // The GSK_RENDERER to set, or empty to leave GTK's own choice.
  std::string gtkRenderer;
  bool webHardwareAcceleration = true;
  // Whether the window's process keeps OpenGL (Mesa and its LLVM) out of itself.
  bool windowWithoutGl = false;
  // The variables to put into the environment before GTK starts; the web and network
  // processes inherit them.
  std::vector<std::pair<std::string, std::string>> environment;
};

// The choice for a machine with or without a render node. A GSK_RENDERER given stands; any of
// the variables given leaves the window's OpenGL as GTK and WebKit have it (a renderer named,
// GTK's debug flags or the EGL drivers chosen by hand).
RenderingChoice renderingChoice(bool hasRenderNode, const GraphicsEnvironment& given);

// Whether `folder` (the system's is /dev/dri) holds a DRM render node (renderD*).
bool hasRenderNode(const std::string& folder);

// Makes this process's EGL (glvnd) settle on no driver at all, so that nothing in it loads
// Mesa: EGL reads its list of drivers once, at its first call, which this makes with an empty
// list; the list's variable is gone again afterwards, so the processes started later (the web
// process needs its EGL display) find their drivers as usual. Call before any other thread
// runs.
void keepEglDriversOutOfThisProcess();

// This machine's choice, applied. Call once, before GTK is initialised and before any other
// thread runs.
RenderingChoice chooseRenderingForThisMachine();

// The variables chooseRenderingForThisMachine put into the environment: the programs this one
// launches (the default browser) should not inherit them.
std::vector<std::string> variablesChosenHere();

}  // namespace lumaro::shell
