/*
 * Builds a GTK top-level window from a DialogTemplate: a GtkLayout holds one widget per control at
 * its template position, and the Native record maps ids to widgets and kinds. GTK signals become
 * messages sent to the registered handle: clicks and Enter in an entry as WM_COMMAND, the close
 * button as WM_CLOSE, layout size changes as WM_SIZE. Control calls find the widget through
 * NativeControl and do nothing for an unknown id or before Create. Destroy disconnects the
 * handlers before destroying the widgets.
 */
#include "platform/ui/dialog_window.h"

#include "platform/ui/dialog_window_native.h"

namespace platform {
namespace {

// Heap data for one control's signal connection; FreeControlSignal deletes it when the handler is
// disconnected or the widget is finalised.
struct ControlSignal {
  DialogWindow::Native* native;
  int id;
};

void FreeControlSignal(gpointer data, GClosure*) { delete static_cast<ControlSignal*>(data); }

void OnButtonClicked(GtkButton*, gpointer data) {
  auto* signal = static_cast<ControlSignal*>(data);
  // The high word of wParam is 0 here, so a click arrives as notification code 0 with the id in
  // the low word.
  SendMessage(signal->native->handle, WM_COMMAND, static_cast<WPARAM>(signal->id), 0);
}

void OnEditActivate(GtkEntry*, gpointer data) {
  auto* signal = static_cast<ControlSignal*>(data);
  // For id 1001 (0x3E9) this gives wParam 0x0F0103E9, and OnCommand sees LOWORD 1001.
  const WPARAM wParam = (static_cast<WPARAM>(kEditReturnKey) << 16) |
                        static_cast<WPARAM>(signal->id & 0xFFFF);
  SendMessage(signal->native->handle, WM_COMMAND, wParam, 0);
}

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto* native = static_cast<DialogWindow::Native*>(data);
  SendMessage(native->handle, WM_CLOSE, 0, 0);
  // Returning TRUE stops GTK's default handler from destroying the window on its own.
  return TRUE;  // the owner decides whether the window goes away
}

void OnLayoutAllocate(GtkWidget*, GdkRectangle* area, gpointer data) {
  auto* native = static_cast<DialogWindow::Native*>(data);
  // Repeated allocations of the same size are dropped, so WM_SIZE is sent only when the size
  // changes.
  if (area->width == native->lastWidth && area->height == native->lastHeight) return;
  native->lastWidth = area->width;
  native->lastHeight = area->height;
  SendMessage(native->handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(area->width, area->height));
}

GtkWidget* MakeControl(DialogWindow::Native* native, const ControlTemplate& control) {
  switch (control.kind) {
    case ControlKind::Button: {
      GtkWidget* button = gtk_button_new_with_label(control.text ? control.text : "");
      // Buttons are drawn without relief.
      gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
      g_signal_connect_data(button, "clicked", G_CALLBACK(OnButtonClicked),
                            new ControlSignal{native, control.id}, FreeControlSignal,
                            GConnectFlags(0));
      return button;
    }
    case ControlKind::Edit: {
      GtkWidget* entry = gtk_entry_new();
      g_signal_connect_data(entry, "activate", G_CALLBACK(OnEditActivate),
                            new ControlSignal{native, control.id}, FreeControlSignal,
                            GConnectFlags(0));
      return entry;
    }
    case ControlKind::Static: {
      GtkWidget* label = gtk_label_new(control.text ? control.text : "");
      gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
      gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
      return label;
    }
    // A browser control is only an empty vertical box; other code can reach it through
    // NativeControl.
    case ControlKind::Browser:
      return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    case ControlKind::Animation:
      return gtk_spinner_new();
  }
  // Reached only for a kind outside the enum; Create skips such controls.
  return nullptr;
}

}  // namespace

// Integer division truncates: 100 units give 150 pixels across and 162 (162.5 truncated) down.
int DialogUnitsToPixelsX(int units) { return units * 3 / 2; }
int DialogUnitsToPixelsY(int units) { return units * 13 / 8; }

GtkWidget* NativeControl(const DialogWindow& dialog, int id) {
  DialogWindow::Native* native = dialog.native();
  if (native == nullptr) return nullptr;
  auto it = native->controls.find(id);
  return it == native->controls.end() ? nullptr : it->second;
}

DialogWindow::DialogWindow() = default;

DialogWindow::~DialogWindow() { Destroy(); }

bool DialogWindow::Create(const DialogTemplate& dialog, MessageTarget* target) {
  // Refuses a second Create on the same object, and also refuses when no GDK display is open.
  if (native_ || gdk_display_get_default() == nullptr) return false;
  native_ = std::make_unique<Native>();
  Native* native = native_.get();
  native->handle = RegisterWindow(target);
  native->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Takes a reference of this object's own, so native->window stays valid until the unref in
  // Destroy.
  g_object_ref_sink(native->window);
  gtk_window_set_title(GTK_WINDOW(native->window), dialog.caption ? dialog.caption : "");
  gtk_window_set_default_size(GTK_WINDOW(native->window), DialogUnitsToPixelsX(dialog.cx),
                              DialogUnitsToPixelsY(dialog.cy));
  gtk_window_set_position(GTK_WINDOW(native->window), GTK_WIN_POS_CENTER);
  native->layout = gtk_layout_new(nullptr, nullptr);
  gtk_container_add(GTK_CONTAINER(native->window), native->layout);
  for (const ControlTemplate& control : dialog.controls) {
    GtkWidget* widget = MakeControl(native, control);
    if (widget == nullptr) continue;
    gtk_widget_set_size_request(widget, DialogUnitsToPixelsX(control.cx),
                                DialogUnitsToPixelsY(control.cy));
    gtk_layout_put(GTK_LAYOUT(native->layout), widget, DialogUnitsToPixelsX(control.x),
                   DialogUnitsToPixelsY(control.y));
    // A duplicate id leaves both widgets in the layout, but only the last can be reached by id.
    native->controls[control.id] = widget;
    native->kinds[control.id] = control.kind;
  }
  // Both handlers get the Native pointer as their data, which lets Destroy disconnect them by that
  // data.
  g_signal_connect(native->window, "delete-event", G_CALLBACK(OnDeleteEvent), native);
  g_signal_connect(native->layout, "size-allocate", G_CALLBACK(OnLayoutAllocate), native);
  // Only the layout and its controls are shown; the window itself stays hidden until Show.
  gtk_widget_show_all(native->layout);
  return true;
}

void DialogWindow::Destroy() {
  if (!native_) return;
  // The handle leaves the table and every handler is disconnected before the widgets are
  // destroyed, so no signal raised while tearing down reaches the Native freed below.
  UnregisterWindow(native_->handle);
  g_signal_handlers_disconnect_by_data(native_->window, native_.get());
  g_signal_handlers_disconnect_by_data(native_->layout, native_.get());
  // Disconnecting each control's handler also runs FreeControlSignal on its ControlSignal.
  for (auto& [id, widget] : native_->controls) {
    g_signal_handlers_disconnect_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(OnButtonClicked), nullptr);
    g_signal_handlers_disconnect_matched(widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                         reinterpret_cast<gpointer>(OnEditActivate), nullptr);
  }
  gtk_widget_destroy(native_->window);
  // gtk_widget_destroy drops GTK's hold on the window; this unref releases the reference taken in
  // Create.
  g_object_unref(native_->window);
  native_.reset();
}

HWND DialogWindow::Handle() const { return native_ ? native_->handle : nullptr; }
bool DialogWindow::Exists() const { return native_ != nullptr; }

bool DialogWindow::HasControl(int id) const { return NativeControl(*this, id) != nullptr; }

void DialogWindow::ShowControl(int id, bool show) {
  if (GtkWidget* widget = NativeControl(*this, id)) gtk_widget_set_visible(widget, show);
}

bool DialogWindow::IsControlVisible(int id) const {
  GtkWidget* widget = NativeControl(*this, id);
  return widget != nullptr && gtk_widget_get_visible(widget);
}

void DialogWindow::SetControlText(int id, const std::string& text) {
  GtkWidget* widget = NativeControl(*this, id);
  if (widget == nullptr) return;
  // Only entries, labels and buttons carry text; other controls ignore the call.
  if (GTK_IS_ENTRY(widget)) gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
  else if (GTK_IS_LABEL(widget)) gtk_label_set_text(GTK_LABEL(widget), text.c_str());
  else if (GTK_IS_BUTTON(widget)) gtk_button_set_label(GTK_BUTTON(widget), text.c_str());
}

std::string DialogWindow::GetControlText(int id) const {
  GtkWidget* widget = NativeControl(*this, id);
  const char* text = nullptr;
  if (widget == nullptr) return {};
  if (GTK_IS_ENTRY(widget)) text = gtk_entry_get_text(GTK_ENTRY(widget));
  else if (GTK_IS_LABEL(widget)) text = gtk_label_get_text(GTK_LABEL(widget));
  else if (GTK_IS_BUTTON(widget)) text = gtk_button_get_label(GTK_BUTTON(widget));
  // A null text from GTK, such as a button with no label, becomes an empty string.
  return text ? text : "";
}

Rect DialogWindow::GetControlRect(int id) const {
  GtkWidget* widget = NativeControl(*this, id);
  if (widget == nullptr) return {};
  int x = 0, y = 0, width = 0, height = 0;
  // Position comes from the layout's child properties and size from the size request, not the
  // allocation; x 10 and width 50 give right 60.
  gtk_container_child_get(GTK_CONTAINER(native_->layout), widget, "x", &x, "y", &y, nullptr);
  gtk_widget_get_size_request(widget, &width, &height);
  return Rect{x, y, x + width, y + height};
}

void DialogWindow::MoveControl(int id, int x, int y, int width, int height) {
  GtkWidget* widget = NativeControl(*this, id);
  if (widget == nullptr) return;
  gtk_layout_move(GTK_LAYOUT(native_->layout), widget, x, y);
  // Negative sizes are clamped to 0 for the size request.
  gtk_widget_set_size_request(widget, width < 0 ? 0 : width, height < 0 ? 0 : height);
}

void DialogWindow::SetAnimationPlaying(int id, bool playing) {
  GtkWidget* widget = NativeControl(*this, id);
  // Only Animation controls are spinners; any other id is ignored.
  if (widget == nullptr || !GTK_IS_SPINNER(widget)) return;
  if (playing) gtk_spinner_start(GTK_SPINNER(widget));
  else gtk_spinner_stop(GTK_SPINNER(widget));
}

void DialogWindow::FocusControl(int id) {
  if (GtkWidget* widget = NativeControl(*this, id)) gtk_widget_grab_focus(widget);
}

Rect DialogWindow::GetClientRect() const {
  if (!native_) return {};
  int width = 0, height = 0;
  // Before the layout is realised its allocation is not yet valid, so the window's default size is
  // used instead.
  if (gtk_widget_get_realized(native_->layout)) {
    width = gtk_widget_get_allocated_width(native_->layout);
    height = gtk_widget_get_allocated_height(native_->layout);
  } else {
    gtk_window_get_default_size(GTK_WINDOW(native_->window), &width, &height);
  }
  return Rect{0, 0, width, height};
}

void DialogWindow::SetCaption(const std::string& caption) {
  if (native_) gtk_window_set_title(GTK_WINDOW(native_->window), caption.c_str());
}

std::string DialogWindow::GetCaption() const {
  if (!native_) return {};
  const char* title = gtk_window_get_title(GTK_WINDOW(native_->window));
  return title ? title : "";
}

void DialogWindow::Show(int command) {
  if (!native_) return;
  GtkWindow* window = GTK_WINDOW(native_->window);
  switch (command) {
    case SW_HIDE:
      gtk_widget_hide(native_->window);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      gtk_widget_show(native_->window);
      gtk_window_iconify(window);
      break;
    case SW_MAXIMIZE:
      gtk_widget_show(native_->window);
      gtk_window_maximize(window);
      break;
    case SW_RESTORE:
      // Restore clears both the minimised and the maximised state before showing.
      gtk_window_deiconify(window);
      gtk_window_unmaximize(window);
      gtk_widget_show(native_->window);
      break;
    default:
      // SW_SHOW, SW_SHOWNORMAL and any other command simply show the window.
      gtk_widget_show(native_->window);
      break;
  }
}

bool DialogWindow::IsVisible() const {
  // Reflects only GTK's visible flag, so a minimised window still counts as visible.
  return native_ && gtk_widget_get_visible(native_->window);
}

bool DialogWindow::SetIconFromFile(const std::string& path) {
  if (!native_) return false;
  // GTK's error detail is not requested; only success or failure is returned.
  return gtk_window_set_icon_from_file(GTK_WINDOW(native_->window), path.c_str(), nullptr);
}

bool DialogWindow::GetWindowRect(Rect& rect) const {
  // rect is left untouched when the window does not exist.
  if (!native_) return false;
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(GTK_WINDOW(native_->window), &x, &y);
  gtk_window_get_size(GTK_WINDOW(native_->window), &width, &height);
  rect = Rect{x, y, x + width, y + height};
  return true;
}

void DialogWindow::SetWindowPosition(int x, int y, int width, int height) {
  if (!native_) return;
  GtkWindow* window = GTK_WINDOW(native_->window);
  gtk_window_move(window, x, y);
  // The size changes only when both sizes are positive; the move and the show happen in any case.
  if (width > 0 && height > 0) gtk_window_resize(window, width, height);
  gtk_widget_show(native_->window);
}

void DialogWindow::GetScreenSize(int& width, int& height) {
  width = height = 0;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Without a primary monitor the first one is used; with none at all both sizes stay 0.
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  width = area.width;
  height = area.height;
}

}  // namespace platform
