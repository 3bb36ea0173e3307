/*
 * Maps Windows-style MessageBoxA calls onto GTK message dialogs, or onto whatever service a test
 * has installed. The type word is split into a button set (low nibble) and an icon (next nibble),
 * and GTK's response is mapped back to an ID value. ScopedMessageBoxService swaps the global
 * override atomically and restores the previous one on destruction, so installed scopes nest.
 */
#include "platform/ui/message_box.h"

#include <atomic>

#include "platform/ui/gtk_compat.h"

namespace platform {
namespace {

std::atomic<MessageBoxService*> g_override{nullptr};

struct ButtonSet {
  GtkButtonsType buttons;
  bool addCancel;  // a Cancel button added to Yes/No
};

// GTK has no Yes/No/Cancel button set, so MB_YESNOCANCEL uses Yes/No and asks for an extra Cancel
// button; MB_OK and any unknown type fall back to a single OK.
ButtonSet ButtonsFor(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {GTK_BUTTONS_OK_CANCEL, false};
    case MB_YESNO: return {GTK_BUTTONS_YES_NO, false};
    case MB_YESNOCANCEL: return {GTK_BUTTONS_YES_NO, true};
    default: return {GTK_BUTTONS_OK, false};
  }
}

GtkMessageType MessageTypeFor(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return GTK_MESSAGE_ERROR;
    case MB_ICONQUESTION: return GTK_MESSAGE_QUESTION;
    case MB_ICONWARNING: return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION: return GTK_MESSAGE_INFO;
    default: return GTK_MESSAGE_OTHER;
  }
}

// A response that matches none of the four buttons, such as the dialog closed from its frame, is
// mapped by box type: IDOK for MB_OK, IDNO for MB_YESNO, and IDCANCEL for the rest.
int AnswerFor(int response, UINT type) {
  switch (response) {
    case GTK_RESPONSE_OK: return IDOK;
    case GTK_RESPONSE_YES: return IDYES;
    case GTK_RESPONSE_NO: return IDNO;
    case GTK_RESPONSE_CANCEL: return IDCANCEL;
    default:  // closed without a button
      return (type & MB_TYPEMASK) == MB_OK ? IDOK : ((type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDCANCEL);
  }
}

class GtkMessageBoxService : public MessageBoxService {
 public:
  int Show(HWND, const std::string& text, const std::string& caption, UINT type) override {
    // Without a display no dialog can be shown, so the call answers IDCANCEL at once.
    if (gdk_display_get_default() == nullptr) return IDCANCEL;
    const ButtonSet set = ButtonsFor(type);
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, MessageTypeFor(type),
                                               set.buttons, "%s", text.c_str());
    if (set.addCancel) gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // gtk_dialog_run spins a nested main loop until a response arrives, so queued tasks and posted
    // messages keep running while the box is up.
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return AnswerFor(response, type);
  }
};

}  // namespace

MessageBoxService& GtkMessageBoxes() {
  static GtkMessageBoxService service;
  return service;
}

MessageBoxService& CurrentMessageBoxService() {
  MessageBoxService* service = g_override.load();
  return service != nullptr ? *service : GtkMessageBoxes();
}

ScopedMessageBoxService::ScopedMessageBoxService(MessageBoxService& service)
    : previous_(g_override.exchange(&service)) {}

ScopedMessageBoxService::~ScopedMessageBoxService() { g_override.store(previous_); }

int ScriptedMessageBoxes::Show(HWND owner, const std::string& text, const std::string& caption,
                               UINT type) {
  std::lock_guard lock(mutex_);
  shown_.push_back(Shown{owner, text, caption, type});
  // Each call is recorded before it is answered, so Boxes also lists boxes that were answered with
  // the default.
  if (answers_.empty()) return defaultAnswer_;
  const int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void ScriptedMessageBoxes::QueueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

void ScriptedMessageBoxes::SetDefaultAnswer(int answer) {
  std::lock_guard lock(mutex_);
  defaultAnswer_ = answer;
}

std::vector<ScriptedMessageBoxes::Shown> ScriptedMessageBoxes::Boxes() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

}  // namespace platform

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  return platform::CurrentMessageBoxService().Show(owner, text ? text : "", caption ? caption : "",
                                                   type);
}
