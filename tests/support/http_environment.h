#pragma once
// Process set-up for tests that make HTTP requests: libcurl's global
// initialisation before any test starts a thread, and no proxy for the
// local fake service. Register it once per test program:
//   static auto* const kHttp = testing::AddGlobalTestEnvironment(new testsupport::HttpEnvironment);
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/http/http_global.h"

namespace testsupport {

class HttpEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    ASSERT_TRUE(platform::InitHttpGlobal());
  }
};

}  // namespace testsupport
