// How the window and its web view draw on this machine: without a GPU, without OpenGL.
// Without a DRM render node OpenGL is Mesa's software rasteriser, which the window and the web
// process would each load and run on the CPU; there the window draws with GTK's cairo renderer
// and the web view paints without hardware acceleration, which keeps the GL stack out of both
// processes (bench/window measures the memory and the frames). With a GPU, GTK and WebKit
// choose as they would.
#pragma once

#include <string>

namespace lumaro::shell {

struct RenderingChoice {
  // The GSK_RENDERER to set, or empty to leave GTK's own choice.
  std::string gtkRenderer;
  bool webHardwareAcceleration = true;
};

// The choice for a machine with or without a render node. A GSK_RENDERER given by whoever
// started the program (`rendererFromEnvironment`, null when unset) stands.
RenderingChoice renderingChoice(bool hasRenderNode, const char* rendererFromEnvironment);

// Whether `folder` (the system's is /dev/dri) holds a DRM render node (renderD*).
bool hasRenderNode(const std::string& folder);

// This machine's choice; the GTK renderer is put into the environment. Call once, before GTK
// is initialised and before any other thread runs.
RenderingChoice chooseRenderingForThisMachine();

// Whether chooseRenderingForThisMachine put GSK_RENDERER into the environment: the programs
// this one launches (the default browser) should not inherit it.
bool rendererChosenHere();

}  // namespace lumaro::shell
