/*
 * Decides from the presence of a render node and the GSK_RENDERER variable how GTK and the web
 * view draw. renderingChoice is the pure rule; chooseRenderingForThisMachine feeds it the real
 * machine, applies the result and records it for rendererChosenHere.
 */
#include "software_rendering.h"

#include <dirent.h>
#include <glib.h>

#include <cstring>
#include <memory>

namespace lumaro::shell {

RenderingChoice renderingChoice(bool renderNode, const char* rendererFromEnvironment) {
  if (renderNode) return {};
  RenderingChoice choice;
  choice.webHardwareAcceleration = false;
  if (rendererFromEnvironment == nullptr) choice.gtkRenderer = "cairo";
  return choice;
}

bool hasRenderNode(const std::string& folder) {
  // A folder that cannot be opened counts as having no render node.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    // A prefix match: "renderD128" counts, "card0" does not.
    if (std::strncmp(entry->d_name, "renderD", 7) == 0) return true;
  }
  return false;
}

namespace {
bool rendererSet = false;
}  // namespace

RenderingChoice chooseRenderingForThisMachine() {
  RenderingChoice choice = renderingChoice(hasRenderNode("/dev/dri"), g_getenv("GSK_RENDERER"));
  if (!choice.gtkRenderer.empty()) {
    g_setenv("GSK_RENDERER", choice.gtkRenderer.c_str(), FALSE);
    rendererSet = true;
  }
  return choice;
}

bool rendererChosenHere() { return rendererSet; }

}  // namespace lumaro::shell
