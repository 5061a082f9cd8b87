/*
 * Decides how the process draws and writes that decision into its environment before GTK reads it.
 * chooseRenderingForThisMachine gathers the user's variables and the presence of a render node,
 * lets renderingChoice decide without side effects, then applies the result. The names it sets
 * stay in chosenHere for later launches of other programs.
 */
#include "software_rendering.h"

#include <EGL/egl.h>
#include <dirent.h>
#include <glib.h>

#include <cstring>
#include <memory>

namespace lumaro::shell {

namespace {

// GTK 4.8 opens OpenGL with the X display (gdk_display_prepare_gl) unless its debug flags turn
// that off; with the cairo renderer it draws nothing with it.
constexpr const char* kGtkWithoutGl = "gl-disable";

bool windowGlLeftToUser(const GraphicsEnvironment& given) {
  return given.gskRenderer != nullptr || given.gdkDebug != nullptr ||
         given.eglVendorFiles != nullptr || given.eglVendorDirs != nullptr;
}

std::vector<std::string> chosenHere;

}  // namespace

RenderingChoice renderingChoice(bool renderNode, const GraphicsEnvironment& given) {
  // The default choice changes nothing. Without a render node and with GSK_RENDERER given, only
  // web hardware acceleration goes off; with just GDK_DEBUG given, cairo is still chosen but the
  // window's OpenGL is left alone.
  if (renderNode) return {};
  RenderingChoice choice;
  choice.webHardwareAcceleration = false;
  if (given.gskRenderer == nullptr) {
    choice.gtkRenderer = "cairo";
    choice.environment.emplace_back("GSK_RENDERER", choice.gtkRenderer);
  }
  if (!windowGlLeftToUser(given)) {
    choice.windowWithoutGl = true;
    choice.environment.emplace_back("GDK_DEBUG", kGtkWithoutGl);
  }
  return choice;
}

bool hasRenderNode(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    if (std::strncmp(entry->d_name, "renderD", 7) == 0) return true;
  }
  return false;
}

void keepEglDriversOutOfThisProcess() {
  // Overwriting and then unsetting loses no user value: chooseRenderingForThisMachine gets here
  // only when this variable was unset.
  g_setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "", TRUE);
  eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  g_unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
}

RenderingChoice chooseRenderingForThisMachine() {
  GraphicsEnvironment given{g_getenv("GSK_RENDERER"), g_getenv("GDK_DEBUG"),
                            g_getenv("__EGL_VENDOR_LIBRARY_FILENAMES"),
                            g_getenv("__EGL_VENDOR_LIBRARY_DIRS")};
  // The pointers from g_getenv are read before the loop below changes the environment, which could
  // invalidate them.
  RenderingChoice choice = renderingChoice(hasRenderNode("/dev/dri"), given);
  for (const auto& [name, value] : choice.environment) {
    g_setenv(name.c_str(), value.c_str(), FALSE);
    chosenHere.push_back(name);
  }
  if (choice.windowWithoutGl) keepEglDriversOutOfThisProcess();
  return choice;
}

std::vector<std::string> variablesChosenHere() { return chosenHere; }

}  // namespace lumaro::shell
