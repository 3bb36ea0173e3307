#pragma once
// Message boxes go through one service: a GTK implementation for the
// programs and a scripted one for tests, which records every box and
// answers from a list.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/messages.h"

// MessageBox types and icons, with the numbers of Windows.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONMASK = 0xF0;

namespace platform {

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows the box modally and returns the button pressed (IDOK, IDCANCEL,
  // IDYES, IDNO). Interface thread only.
  virtual int Show(HWND owner, const std::string& text, const std::string& caption, UINT type) = 0;
};

// The GTK service, used unless a test installs another.
MessageBoxService& GtkMessageBoxes();

// The service in use.
MessageBoxService& CurrentMessageBoxService();

// Installs a service for the lifetime of this object (tests).
class ScopedMessageBoxService {
 public:
  explicit ScopedMessageBoxService(MessageBoxService& service);
  ScopedMessageBoxService(const ScopedMessageBoxService&) = delete;
  ScopedMessageBoxService& operator=(const ScopedMessageBoxService&) = delete;
  ~ScopedMessageBoxService();

 private:
  MessageBoxService* previous_;
};

// Records every box and answers with the queued answers in order, then with
// the default answer (IDOK unless set).
class ScriptedMessageBoxes : public MessageBoxService {
 public:
  struct Shown {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
  };

  int Show(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
  void QueueAnswer(int answer);
  void SetDefaultAnswer(int answer);
  std::vector<Shown> Boxes() const;

 private:
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  int defaultAnswer_ = IDOK;
  std::vector<Shown> shown_;
};

}  // namespace platform

// Shows a box through the service in use. Interface thread only.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
