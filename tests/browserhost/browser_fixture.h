#pragma once
// Shared set-up of the browser tests: a sandboxed program folder with the
// page folder JVQ, the registry in the sandbox, scripted message boxes, and
// helpers that run the interface thread's loop while they wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "browserhost/dialog_ie.h"
#include "platform/base/program_folder.h"
#include "platform/ui/interface_thread.h"
#include "platform/ui/message_box.h"
#include "platform/web/web_view.h"
#include "tests/support/sandbox.h"

namespace browsertest {

inline bool WaitFor(const std::function<bool()>& predicate,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  return platform::PumpMessagesUntil(predicate, timeout);
}

// Runs a fixed function body in the dialog's page and returns its result as
// JSON text ("" when the page could not run it in time).
inline std::string RunInPage(CDialogIE& dialog, const std::string& body,
                             const std::vector<std::pair<std::string, std::string>>& args = {}) {
  std::string json;
  bool done = false;
  if (dialog.Browser() == nullptr) return json;
  dialog.Browser()->RunPageFunction(body, args, [&](const std::string& value) {
    json = value;
    done = true;
  });
  WaitFor([&] { return done; });
  return json;
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::InitInterfaceThread()) << "no display: run under xvfb-run";
    setenv("BOOKSHELF_REGISTRY_DIR", sandbox_.At("registry").c_str(), 1);
    platform::SetProgramFilePathForTest(sandbox_.At("bookshelf"));
    SetStartPageFolder("");
    boxes_ = std::make_unique<platform::ScriptedMessageBoxes>();
    boxScope_ = std::make_unique<platform::ScopedMessageBoxService>(*boxes_);
  }

  void TearDown() override {
    CloseAllBrowserDialogs();
    platform::PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(50));
    boxScope_.reset();
    platform::SetProgramFilePathForTest("");
  }

  // Writes a page below JVQ and returns its file URL.
  std::string OwnPage(const std::string& name, const std::string& html) {
    return "file://" + sandbox_.WriteFile("JVQ/" + name, html);
  }
  std::string OutsidePage(const std::string& name, const std::string& html) {
    return "file://" + sandbox_.WriteFile("outside/" + name, html);
  }

  // Opens a modeless browser dialog on the URL and waits for the first load.
  CDialogIE* OpenDialog(const std::string& url, CDialogIE* dialog = nullptr) {
    if (dialog == nullptr) dialog = new CDialogIE(nullptr);
    if (!dialog->Create(IDD_BROWSER_DIALOG, nullptr)) return nullptr;
    dialog->ShowWindow(SW_SHOW);
    if (!url.empty()) {
      dialog->Browser()->LoadUri(url);
      WaitForLoad(*dialog, url);
    }
    return dialog;
  }

  static bool WaitForLoad(CDialogIE& dialog, const std::string& url) {
    return WaitFor([&] {
      return dialog.Browser() != nullptr && !dialog.Browser()->IsLoading() &&
             dialog.Browser()->Uri() == url;
    });
  }

  testsupport::Sandbox sandbox_;
  std::unique_ptr<platform::ScriptedMessageBoxes> boxes_;
  std::unique_ptr<platform::ScopedMessageBoxService> boxScope_;
};

inline constexpr const char* kHead = "<!DOCTYPE html><html><head><meta charset=\"utf-8\">";

}  // namespace browsertest
