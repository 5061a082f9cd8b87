// A test fixture with a DesktopService over a fresh media folder, talking to an in-process
// fake of the remote service.
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "audio_cache.h"
#include "fake_remote_service.h"
#include "temp_dir.h"

namespace lumaro::testing {

class ServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = newDesktopService(dir.file("media"), remote.baseUrl());
    ASSERT_TRUE(made) << made.error();
    service = std::move(*made);
  }

  TempDir dir;
  FakeRemoteService remote;
  std::unique_ptr<DesktopService> service;
};

}  // namespace lumaro::testing
