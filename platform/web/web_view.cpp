/*
 * Wraps a WebKitGTK view for a dialog. Create builds the engine view inside a GtkBox control,
 * links it back to this object and routes its signals to the WebViewHost. NewView gives fresh
 * views the window.external script, limited to the host's own-page patterns. Calls into the page
 * run fixed function bodies whose inputs travel as named string arguments, and they finish
 * asynchronously through a PendingCall that shares the view's cancellable. The destructor cancels
 * that cancellable and disconnects the handlers, so no callback or signal reaches a destroyed
 * object.
 */
#include "platform/web/web_view.h"

#include <cjson/cJSON.h>

#include "platform/com/dispatch_json.h"
#include "platform/text/encoding.h"
#include "platform/ui/dialog_window_native.h"
#include "platform/web/bridge_channel.h"

namespace platform {

// The view holds one reference, taken in Create and released in the destructor. The cancellable is
// shared, and each pending page call holds its own reference to it.
struct WebView::Native {
  WebKitWebView* view = nullptr;
  GCancellable* cancellable = nullptr;
};

namespace {

// Object-data key under which the engine view points back to its WebView; WebViewFromNative reads
// it and the destructor clears it.
constexpr const char* kOwnerKey = "bookshelf-web-view";

// Fixed function bodies run in the page; their inputs arrive as the values
// of the named arguments, never as script text.
constexpr const char* kCallBody = R"JS(
const f = window[fn];
if (typeof f !== 'function') return '{"vt":0}';
const r = f.apply(window, JSON.parse(args));
switch (typeof r) {
  case 'string': return JSON.stringify({vt: 8, value: r});
  case 'boolean': return JSON.stringify({vt: 11, value: r});
  case 'number':
    return JSON.stringify(Number.isInteger(r) && r >= -2147483648 && r <= 2147483647
                          ? {vt: 3, value: r} : {vt: 5, value: r});
  case 'undefined': return '{"vt":0}';
  default: return r === null ? '{"vt":1}' : '{"vt":9}';
}
)JS";

// Each element's chosen attribute, trimmed of leading and trailing space, tab, CR and LF, is
// compared without case against value; an unknown attribute name reads null and matches nothing.
// Codes: 0 appended, 2 no document (an unreadable frame gives null), 3 not a document, 4 no
// element list, 9 no match, 10 append threw, 7 no frames. After the top document, each frame is
// tried in turn and the last frame's code is kept.
constexpr const char* kInjectBody = R"JS(
const names = ['tag', 'outerhtml', 'innerhtml', 'tooltip', 'title', 'outertext', 'innertext',
               'id', 'class', 'name', 'href', 'doctitle', '$attr$', 'url'];
const index = names.indexOf(String(attribute).toLowerCase());
const wanted = String(value).toLowerCase();
function read(element, doc) {
  switch (index) {
    case 0: return element.tagName;
    case 1: return element.outerHTML;
    case 2: return element.innerHTML;
    case 3: case 4: return element.title;
    case 5: return element.outerText !== undefined ? element.outerText : element.textContent;
    case 6: return element.innerText;
    case 7: return element.id;
    case 8: return typeof element.className === 'string' ? element.className : null;
    case 9: return element.tagName === 'A' ? (element.name || '') : '';
    case 10: return element.href === undefined ? null : String(element.href);
    case 11: return doc.title;
    default: return null;
  }
}
function inject(doc) {
  if (!doc) return 2;
  if (!doc.documentElement || typeof doc.createElement !== 'function') return 3;
  const all = doc.getElementsByTagName('*');
  if (!all) return 4;
  let result = 9;
  for (let i = 0; i < all.length; i++) {
    let text = read(all[i], doc);
    if (text === null || text === undefined) continue;
    text = String(text).replace(/^[\r\n \t]+|[\r\n \t]+$/g, '');
    if (text.toLowerCase() !== wanted) continue;
    try {
      const element = doc.createElement('script');
      element.text = script;
      element.setAttribute('type', 'text/javascript');
      all[i].appendChild(element);
      return 0;
    } catch (e) {
      result = 10;
    }
    break;
  }
  const frames = doc.querySelectorAll('iframe, frame');
  if (frames.length === 0) return 7;
  for (let i = 0; i < frames.length; i++) {
    let inner = null;
    try { inner = frames[i].contentDocument; } catch (e) { inner = null; }
    result = inject(inner);
    if (result === 0) return 0;
  }
  return result;
}
return inject(document);
)JS";

// Returns the cookie text, or null when document.cookie is not a string; GetDocumentCookie maps
// these to codes 0 and 2.
constexpr const char* kCookieBody = R"JS(
return typeof document.cookie === 'string' ? document.cookie : null;
)JS";

// Allocated on the heap for each call and handed to the engine as user data;
// OnPageFunctionFinished takes it back and deletes it.
struct PendingCall {
  GCancellable* cancellable;
  std::function<void(JSCValue*)> done;
};

void OnPageFunctionFinished(GObject* source, GAsyncResult* result, gpointer data) {
  // Ownership returns here, so the record is freed on every path, whether or not the call was
  // cancelled.
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GError* error = nullptr;
  JSCValue* value = compat::FinishPageFunction(WEBKIT_WEB_VIEW(source), result, &error);
  // Once the WebView's destructor has cancelled, done is skipped. The cancellable itself is still
  // valid here because this record holds its own reference, which is dropped last.
  if (!g_cancellable_is_cancelled(call->cancellable) && call->done) call->done(value);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  g_object_unref(call->cancellable);
}

std::string ValueText(JSCValue* value) {
  // Only string results are read. Any other value, or no value, gives an empty string, which then
  // fails to parse as JSON.
  if (value == nullptr || !jsc_value_is_string(value)) return {};
  char* text = jsc_value_to_string(value);
  std::string copy = text ? text : "";
  g_free(text);
  return copy;
}

std::string JsonStringArray(const std::vector<std::string>& texts) {
  cJSON* array = cJSON_CreateArray();
  for (const std::string& text : texts) {
    // Each text is first made valid UTF-8. The texts a and b print as ["a","b"], and a failed
    // print falls back to an empty array.
    cJSON_AddItemToArray(array, cJSON_CreateString(SanitizeUtf8(text).c_str()));
  }
  char* printed = cJSON_PrintUnformatted(array);
  std::string json = printed ? printed : "[]";
  cJSON_free(printed);
  cJSON_Delete(array);
  return json;
}

int VirtualKeyOf(guint keyval) {
  // F1 to F12 map to 0x70 onward, so F5 gives 0x70 + 4 = 0x74, which is VK_F5.
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return 0x70 + static_cast<int>(keyval - GDK_KEY_F1);
  const guint upper = gdk_keyval_to_upper(keyval);
  // Letters and digits use their uppercase character code, so a and A both give 65; keys not
  // mapped below give 0.
  if ((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')) return static_cast<int>(upper);
  switch (keyval) {
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Return: return 0x0D;
    case GDK_KEY_Escape: return 0x1B;
    default: return 0;
  }
}

// This is the data pointer registered in Create; the destructor disconnects every handler carrying
// it before the object goes away.
WebView* Owner(gpointer data) { return static_cast<WebView*>(data); }

void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // The URL is read from the view when the event arrives; redirect events fall to the default case
  // and are not reported.
  const char* uri = webkit_web_view_get_uri(view);
  const std::string url = uri ? uri : "";
  switch (event) {
    case WEBKIT_LOAD_STARTED: Owner(data)->Host().OnLoadStarted(); break;
    case WEBKIT_LOAD_COMMITTED: Owner(data)->Host().OnLoadCommitted(url); break;
    case WEBKIT_LOAD_FINISHED: Owner(data)->Host().OnLoadFinished(url); break;
    default: break;
  }
}

gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data) {
  Owner(data)->Host().OnLoadFailed(uri ? uri : "");
  // Returning FALSE lets other handlers and the engine's default handling run after the host has
  // been told.
  return FALSE;
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // Navigations are only reported; returning FALSE leaves the engine's default decision in
    // place.
    Owner(data)->Host().OnNavigationRequested(uri ? uri : "");
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // A response the engine cannot display becomes a download, which then reaches the
    // download-started handling. TRUE marks the decision as taken.
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  WebView* popup = Owner(data)->Host().OnCreateWindow(uri ? uri : "");
  // A null answer, or a WebView that was never created, refuses the new window.
  if (popup == nullptr || popup->native() == nullptr) return nullptr;
  return GTK_WIDGET(popup->native()->view);
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                       gpointer data) {
  // The host's default answer of true suppresses the menu.
  return Owner(data)->Host().OnContextMenu();
}

gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // Only alert and confirm go to the host; other dialog types keep the engine's own handling.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  const char* message = webkit_script_dialog_get_message(dialog);
  // Starts false, so a confirm the host leaves untouched is answered false; the host's return
  // value is not consulted.
  bool confirmed = false;
  const ScriptDialogKind kind =
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? ScriptDialogKind::Alert : ScriptDialogKind::Confirm;
  Owner(data)->Host().OnScriptDialog(kind, message ? message : "", confirmed);
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, confirmed);
  }
  return TRUE;  // the engine never shows its own box
}

void OnTitleChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
  const char* title = webkit_web_view_get_title(view);
  Owner(data)->Host().OnTitleChanged(title ? title : "");
}

void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
  const char* link = webkit_hit_test_result_context_is_link(hit)
                         ? webkit_hit_test_result_get_link_uri(hit)
                         : nullptr;
  // The text is empty when the pointer is not over a link, which clears the status.
  Owner(data)->Host().OnStatusText(link ? link : "");
}

void OnClose(WebKitWebView*, gpointer data) { Owner(data)->Host().OnCloseRequested(); }

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  const bool ctrl = (event->state & GDK_CONTROL_MASK) != 0;
  // A TRUE answer from the host stops the key here, so the page never sees it.
  return Owner(data)->Host().OnKeyDown(VirtualKeyOf(event->keyval), ctrl);
}

WebKitWebView* NewView(WebViewHost& host, WebView* related) {
  // A related view shares that view's web process, user content manager and settings, so a popup
  // gets the same bridge script without it being added again.
  if (related != nullptr && related->native() != nullptr) {
    return WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(related->native()->view));
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::vector<std::string> patterns = host.OwnPagePatterns();
  std::vector<const char*> allow;
  // The allow list is a null-terminated array of pointers into patterns, which stays alive until
  // the script below has been created.
  for (const std::string& pattern : patterns) allow.push_back(pattern.c_str());
  allow.push_back(nullptr);
  const std::string source = BridgeScriptSource();
  // The script is injected into the top frame only, at document start, and only for URLs that
  // match the own-page patterns. window.external therefore exists before the page's own scripts
  // run.
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      allow.data(), nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The manager keeps its own reference to the script, and the view keeps one to the manager, so
  // both local references are dropped.
  webkit_user_script_unref(script);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // File pages keep the engine's safe defaults: no access beyond their origin.
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  // Developer tools stay off.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  return view;
}

}  // namespace

WebView* WebViewFromNative(WebKitWebView* view) {
  // Null for views that no WebView created, and for views whose WebView has been destroyed.
  return static_cast<WebView*>(g_object_get_data(G_OBJECT(view), kOwnerKey));
}

WebView::WebView(WebViewHost& host) : host_(host) {}

WebView::~WebView() {
  // Does nothing when Create never succeeded.
  if (!native_) return;
  // The order matters. Cancelling first makes pending page calls skip their callbacks, and
  // disconnecting stops signals from reaching this object. Clearing the owner key makes the
  // download handlers find no view. Only then is the widget destroyed and the reference from
  // Create released.
  g_cancellable_cancel(native_->cancellable);
  g_object_unref(native_->cancellable);
  g_signal_handlers_disconnect_by_data(native_->view, this);
  g_object_set_data(G_OBJECT(native_->view), kOwnerKey, nullptr);
  webkit_web_view_stop_loading(native_->view);
  gtk_widget_destroy(GTK_WIDGET(native_->view));
  g_object_unref(native_->view);
}

bool WebView::Create(DialogWindow& dialog, int controlId, WebView* related) {
  GtkWidget* container = NativeControl(dialog, controlId);
  // Fails for a second Create, a missing control, or a control that is not a GtkBox, and changes
  // nothing in those cases.
  if (native_ || container == nullptr || !GTK_IS_BOX(container)) return false;
  EnsureBridgeRegistered();
  native_ = std::make_unique<Native>();
  native_->view = NewView(host_, related);
  // Takes a full reference, so the widget outlives its container until the destructor's unref.
  g_object_ref_sink(native_->view);
  native_->cancellable = g_cancellable_new();
  // The link is set before any signal is connected, so handlers that look up the owner always find
  // it.
  g_object_set_data(G_OBJECT(native_->view), kOwnerKey, this);
  g_signal_connect(native_->view, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(native_->view, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(native_->view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(native_->view, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(native_->view, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(native_->view, "script-dialog", G_CALLBACK(OnScriptDialog), this);
  g_signal_connect(native_->view, "notify::title", G_CALLBACK(OnTitleChanged), this);
  g_signal_connect(native_->view, "mouse-target-changed", G_CALLBACK(OnMouseTarget), this);
  g_signal_connect(native_->view, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(native_->view, "close", G_CALLBACK(OnClose), this);
  // The view is packed to expand and fill the box.
  gtk_box_pack_start(GTK_BOX(container), GTK_WIDGET(native_->view), TRUE, TRUE, 0);
  gtk_widget_show(GTK_WIDGET(native_->view));
  return true;
}

bool WebView::Exists() const { return native_ != nullptr; }

void WebView::LoadUri(const std::string& url) {
  if (native_) webkit_web_view_load_uri(native_->view, url.c_str());
}

void WebView::OpenInNewWindow(const std::string& url) {
  if (!native_) return;
  // The host makes the new window, and the URL is loaded into it directly because the engine's
  // create signal plays no part here.
  WebView* popup = host_.OnCreateWindow(url);
  if (popup != nullptr) popup->LoadUri(url);
}

void WebView::GoBack() {
  if (native_) webkit_web_view_go_back(native_->view);
}
void WebView::GoForward() {
  if (native_) webkit_web_view_go_forward(native_->view);
}
void WebView::Stop() {
  if (native_) webkit_web_view_stop_loading(native_->view);
}
void WebView::Reload() {
  if (native_) webkit_web_view_reload(native_->view);
}

std::string WebView::Uri() const {
  const char* uri = native_ ? webkit_web_view_get_uri(native_->view) : nullptr;
  // A missing view and a null engine text both give an empty string.
  return uri ? uri : "";
}

bool WebView::IsLoading() const { return native_ && webkit_web_view_is_loading(native_->view); }

std::string WebView::Title() const {
  const char* title = native_ ? webkit_web_view_get_title(native_->view) : nullptr;
  return title ? title : "";
}

void WebView::RunPageFunction(const std::string& body,
                              const std::vector<std::pair<std::string, std::string>>& arguments,
                              std::function<void(const std::string& json)> done) {
  // Without a view nothing runs and done is never called.
  if (!native_) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  // Each argument becomes a named string in an a{sv} dictionary, and the body sees it as a
  // variable of that name.
  for (const auto& [name, text] : arguments) {
    g_variant_builder_add(&builder, "{sv}", name.c_str(),
                          g_variant_new_string(SanitizeUtf8(text).c_str()));
  }
  auto* call = new PendingCall{G_CANCELLABLE(g_object_ref(native_->cancellable)),
                               [done = std::move(done)](JSCValue* value) {
                                 if (!done) return;
                                 // A failed call passes no value, and done gets an empty string.
                                 // Otherwise the value is serialised, so the number 7 becomes 7
                                 // and the string abc becomes "abc" with its quotes.
                                 if (value == nullptr) {
                                   done("");
                                   return;
                                 }
                                 char* json = jsc_value_to_json(value, 0);
                                 done(json ? json : "");
                                 g_free(json);
                               }};
  compat::CallPageFunction(native_->view, body.c_str(), g_variant_builder_end(&builder),
                           native_->cancellable, OnPageFunctionFinished, call);
}

void WebView::CallFunction(const std::string& name, const std::vector<std::string>& arguments,
                           ResultCallback done) {
  if (!native_) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  // The function name and its argument array travel as the fn and args values that kCallBody
  // reads.
  g_variant_builder_add(&builder, "{sv}", "fn", g_variant_new_string(SanitizeUtf8(name).c_str()));
  g_variant_builder_add(&builder, "{sv}", "args",
                        g_variant_new_string(JsonStringArray(arguments).c_str()));
  auto* call = new PendingCall{G_CANCELLABLE(g_object_ref(native_->cancellable)),
                               [done = std::move(done)](JSCValue* value) {
                                 if (!done) return;
                                 VARIANT result;
                                 // The body returns JSON text as a string value. A page function
                                 // returning 5 yields {"vt":3,"value":5}, which
                                 // VariantFromJsonNode turns into the result. A failed conversion
                                 // resets the result to VARIANT{}.
                                 const std::string json = ValueText(value);
                                 if (cJSON* node = cJSON_Parse(json.c_str())) {
                                   std::string error;
                                   if (!VariantFromJsonNode(node, result, error)) result = VARIANT{};
                                   cJSON_Delete(node);
                                 }
                                 done(result);
                               }};
  compat::CallPageFunction(native_->view, kCallBody, g_variant_builder_end(&builder),
                           native_->cancellable, OnPageFunctionFinished, call);
}

void WebView::InjectScript(const std::string& attribute, const std::string& value,
                           const std::string& script, std::function<void(int code)> done) {
  if (!native_) {
    // Code 1 means there is no view.
    if (done) done(1);
    return;
  }
  RunPageFunction(kInjectBody, {{"attribute", attribute}, {"value", value}, {"script", script}},
                  [done = std::move(done)](const std::string& json) {
                    if (!done) return;
                    // An empty reply means the call failed and gives 2. Otherwise the body's
                    // number text is read, so "7" gives 7.
                    done(json.empty() ? 2 : std::atoi(json.c_str()));
                  });
}

void WebView::GetDocumentCookie(std::function<void(int code, const std::string& cookie)> done) {
  if (!native_) {
    // Here done is called directly with 1 when there is no view, without the null check the other
    // calls make.
    done(1, "");
    return;
  }
  RunPageFunction(kCookieBody, {}, [done = std::move(done)](const std::string& json) {
    cJSON* node = cJSON_Parse(json.c_str());
    // A JSON string such as "a=1" gives code 0 with the text a=1; null or an unparsable reply
    // gives 2.
    if (cJSON_IsString(node)) done(0, node->valuestring);
    else done(2, "");
    cJSON_Delete(node);
  });
}

}  // namespace platform

namespace platform {

bool WebView::SendKeyForTest(unsigned keyval, bool ctrlDown) {
  if (!native_) return false;
  GtkWidget* widget = GTK_WIDGET(native_->view);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr) return false;
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // The window gets its own reference because gdk_event_free releases the event's window.
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  event->key.state = ctrlDown ? GDK_CONTROL_MASK : 0;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(window)),
                                        keyval, &keys, &count) && count > 0) {
    // The hardware keycode comes from the first keymap entry for the key value; with no entry it
    // stays zero.
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  // Runs the widget's handlers, OnKeyPress among them, and reports whether one of them consumed
  // the event.
  const gboolean consumed = gtk_widget_event(widget, event);
  gdk_event_free(event);
  return consumed;
}

void WebView::SendClickForTest(int x, int y, int button) {
  if (!native_) return;
  GtkWidget* widget = GTK_WIDGET(native_->view);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  // Sends a press and then a release at the same point. The release always carries the
  // first-button mask, whatever button was given.
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = static_cast<guint>(button);
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_widget_event(widget, event);
    gdk_event_free(event);
  }
}

}  // namespace platform
