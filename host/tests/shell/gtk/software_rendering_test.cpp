// The choice of renderers by whether the machine has a GPU (a DRM render node).
#include "software_rendering.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_dir.h"

namespace lumaro::shell {
namespace {

TEST(SoftwareRendering, ChoosesByRenderNodeAndKeepsARendererGivenByTheUser) {
  struct Case {
    bool renderNode;
    const char* rendererFromEnvironment;
    std::string gtkRenderer;
    bool webHardwareAcceleration;
  };
  const Case cases[] = {
      // A GPU: GTK and WebKit choose as they would.
      {true, nullptr, "", true},
      {true, "cairo", "", true},
      // No GPU: cairo in the window, no hardware acceleration in the web view...
      {false, nullptr, "cairo", false},
      // ...unless whoever started the program named a renderer.
      {false, "gl", "", false},
      {false, "", "", false},
  };
  for (const Case& c : cases) {
    RenderingChoice choice = renderingChoice(c.renderNode, c.rendererFromEnvironment);
    std::string label = std::string(c.renderNode ? "render node, " : "no render node, ") +
                        (c.rendererFromEnvironment ? c.rendererFromEnvironment : "(unset)");
    EXPECT_EQ(choice.gtkRenderer, c.gtkRenderer) << label;
    EXPECT_EQ(choice.webHardwareAcceleration, c.webHardwareAcceleration) << label;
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

}  // namespace
}  // namespace lumaro::shell
