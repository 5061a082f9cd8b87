// The choice of renderers by whether the machine has a GPU (a DRM render node), and the window's
// process kept free of EGL drivers.
#include "software_rendering.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "temp_dir.h"

namespace lumaro::shell {
namespace {

TEST(SoftwareRendering, ChoosesByRenderNodeAndKeepsWhatTheUserGave) {
  using Environment = std::vector<std::pair<std::string, std::string>>;
  const Environment both = {{"GSK_RENDERER", "cairo"}, {"GDK_DEBUG", "gl-disable"}};
  const Environment rendererOnly = {{"GSK_RENDERER", "cairo"}};
  struct Case {
    bool renderNode;
    GraphicsEnvironment given;
    std::string gtkRenderer;
    bool webHardwareAcceleration;
    bool windowWithoutGl;
    Environment environment;
  };
  const Case cases[] = {
      // A GPU: GTK and WebKit choose as they would.
      {true, {}, "", true, false, {}},
      {true, {"cairo"}, "", true, false, {}},
      // No GPU: cairo in the window, no OpenGL in its process, no hardware acceleration in the
      // web view...
      {false, {}, "cairo", false, true, both},
      // ...unless whoever started the program named a renderer (it may draw with OpenGL)...
      {false, {"gl"}, "", false, false, {}},
      {false, {""}, "", false, false, {}},
      // ...or set GTK's debug flags or the EGL drivers themselves: cairo still, OpenGL theirs.
      {false, {nullptr, "events"}, "cairo", false, false, rendererOnly},
      {false, {nullptr, ""}, "cairo", false, false, rendererOnly},
      {false, {nullptr, nullptr, "/opt/egl/vendor.json"}, "cairo", false, false, rendererOnly},
      {false, {nullptr, nullptr, nullptr, "/opt/egl"}, "cairo", false, false, rendererOnly},
  };
  for (const Case& c : cases) {
    RenderingChoice choice = renderingChoice(c.renderNode, c.given);
    auto shown = [](const char* value) { return value ? "\"" + std::string(value) + "\"" : "-"; };
    std::string label =
        std::string(c.renderNode ? "render node" : "no render node") + ", renderer " +
        shown(c.given.gskRenderer) + ", debug " + shown(c.given.gdkDebug) + ", vendor files " +
        shown(c.given.eglVendorFiles) + ", vendor dirs " + shown(c.given.eglVendorDirs);
    EXPECT_EQ(choice.gtkRenderer, c.gtkRenderer) << label;
    EXPECT_EQ(choice.webHardwareAcceleration, c.webHardwareAcceleration) << label;
    EXPECT_EQ(choice.windowWithoutGl, c.windowWithoutGl) << label;
    EXPECT_EQ(choice.environment, c.environment) << label;
  }
}

TEST(SoftwareRendering, FindsRenderNodesOnlyAmongTheFolderEntries) {
  testing::TempDir dri;
  EXPECT_FALSE(hasRenderNode(dri.path())) << "empty folder";
  // A display controller alone (a virtual machine's card0) renders nothing.
  testing::writeFile(dri.file("card0"), "");
  mkdir(dri.file("by-path").c_str(), 0755);
  EXPECT_FALSE(hasRenderNode(dri.path())) << "card0 and by-path";
  testing::writeFile(dri.file("renderD128"), "");
  EXPECT_TRUE(hasRenderNode(dri.path()));
  EXPECT_FALSE(hasRenderNode(dri.file("missing"))) << "no such folder";
}

// Whether this process's EGL offers a display that needs no window system (Mesa's).
bool eglDisplayFound() {
  return eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) !=
         EGL_NO_DISPLAY;
}

TEST(SoftwareRendering, KeepsEglDriversOutOfThisProcessOnly) {
  // Each check runs in a process of its own, started afresh: EGL settles its drivers once.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (std::getenv("__EGL_VENDOR_LIBRARY_FILENAMES") || std::getenv("__EGL_VENDOR_LIBRARY_DIRS")) {
    GTEST_SKIP() << "EGL drivers chosen by this test's environment";
  }
  // Mesa is what the window's process would load (the web process needs it as well).
  EXPECT_EXIT(std::exit(eglDisplayFound() ? 0 : 1), ::testing::ExitedWithCode(0), "")
      << "no EGL display without the call: is Mesa's EGL installed?";
  // After the call the same process finds none, and the variable that hid the drivers is gone,
  // so the processes it starts find theirs.
  EXPECT_EXIT(
      {
        keepEglDriversOutOfThisProcess();
        const bool inherited = std::getenv("__EGL_VENDOR_LIBRARY_FILENAMES") != nullptr;
        std::exit(eglDisplayFound() ? 1 : inherited ? 2 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lumaro::shell
