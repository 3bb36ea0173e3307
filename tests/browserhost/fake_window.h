/*
 * Stands in for the platform window: each close, minimize, maximize and position request is
 * appended to calls as text, while GetWindowRect and GetScreenSize answer from public fields that
 * tests set beforehand.
 */
#pragma once
// A window that records what the script methods ask of it.
#include <string>
#include <vector>

#include "platform/ui/window_operations.h"

namespace testsupport {

class RecordingWindow : public platform::WindowOperations {
 public:
  void PostClose() override { calls.push_back("close"); }
  void ShowMinimized() override { calls.push_back("minimize"); }
  void ShowMaximized() override { calls.push_back("maximize"); }
  bool GetWindowRect(platform::WindowRect& r) override {
    r = rect;
    // Setting exists to false makes the window look gone to the bridge.
    return exists;
  }
  void SetWindowPosition(int x, int y, int width, int height) override {
    calls.push_back("position " + std::to_string(x) + "," + std::to_string(y) + " " +
                    std::to_string(width) + "x" + std::to_string(height));
    // Stores the new rect so a later GetWindowRect sees the move, which lets repeated centring be
    // checked.
    rect = {x, y, x + width, y + height};
  }
  platform::ScreenSize GetScreenSize() override { return screen; }

  bool exists = true;
  platform::WindowRect rect{100, 50, 740, 530};
  platform::ScreenSize screen{1280, 1024};
  std::vector<std::string> calls;
};

}  // namespace testsupport
