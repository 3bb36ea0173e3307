/*
 * Resolves the script method names pages call on window.external to dispatch ids and runs them for
 * the browser dialog. FindDispId matches a name against kScriptMethods ignoring case; InvokeById
 * answers property reads with true and sends method calls to RunMethod. RunMethod works through
 * the window operations, the application command handler, the global and configuration parameters,
 * or queues page requests. Queued requests wait for the dialog's timer, so navigations and
 * callbacks run after the script call returns.
 */
#include "browserhost/dialog_ie_bridge.h"

#include <cjson/cJSON.h>

#include <cstring>
#include <memory>

#include "browserhost/page_parameters.h"
#include "browserhost/script_arguments.h"
#include "foundation/config_file.h"
#include "foundation/daily_log.h"
#include "foundation/files.h"
#include "foundation/global_parameters.h"
#include "foundation/paths.h"
#include "platform/text/encoding.h"

namespace {

// Pairs an exposed script name with the id InvokeById later receives.
struct ScriptMethodName {
  const char* name;
  DISPID dispid;
};

// In lookup order.
constexpr ScriptMethodName kScriptMethods[] = {
    {"AppInterface", scriptid::kAppInterface},
    {"AppInterface_GetFileList", scriptid::kGetFileList},
    {"AppInterface_ReadFile", scriptid::kReadFile},
    {"AppInterface_MoveFile", scriptid::kMoveFile},
    {"AppInterface_WriteFile", scriptid::kWriteFile},
    {"AppInterface_DeleteFile", scriptid::kDeleteFile},
    {"AppInterface_ReadFileDB", scriptid::kReadFileDB},
    {"AppInterface_Href", scriptid::kHref},
    {"AppInterface_log", scriptid::kLog},
    {"QuitApp", scriptid::kQuitApp},
    {"MinWindow", scriptid::kMinWindow},
    {"MaxWindow", scriptid::kMaxWindow},
    {"SetWindowSize", scriptid::kSetWindowSize},
    {"CenterWindow", scriptid::kCenterWindow},
    {"SystemPara", scriptid::kSystemPara},
    {"SetGlobalPara", scriptid::kSetGlobalPara},
    {"GetGlobalPara", scriptid::kGetGlobalPara},
    {"HTTPDownload", scriptid::kHttpDownload},
    {"FileToBase64", scriptid::kFileToBase64},
    {"HTTPUpload2", scriptid::kHttpUpload2},
    {"HTTPUpload", scriptid::kHttpUpload},
    {"AppInterface_AppendFile", scriptid::kAppendFile},
    {"GetCustomPara", scriptid::kGetCustomPara},
    {"SetCustomPara", scriptid::kSetCustomPara},
    {"ImageProcess", scriptid::kImageProcess},
    {"RegisterRead", scriptid::kRegisterRead},
    {"RegisterWrite", scriptid::kRegisterWrite},
};

// InvokeById returns false for any id not in the table.
bool IsTableId(DISPID dispid) {
  for (const ScriptMethodName& m : kScriptMethods) {
    if (m.dispid == dispid) return true;
  }
  return false;
}

// Equal length plus a case-insensitive prefix makes a whole-string match: "quitapp" matches
// "QuitApp", "QuitApp2" does not.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && foundation::HasPrefixIgnoringCase(a, b);
}

// A VT_BOOL variant whose boolVal is 1.
VARIANT BoolOne() {
  VARIANT v;
  v.vt = VT_BOOL;
  v.boolVal = 1;
  return v;
}

// Script answers go back as UTF-16 BSTR variants built from UTF-8 text.
VARIANT Text(const std::string& utf8) { return MakeVariantBstr(platform::Utf8ToUtf16(utf8)); }

// The last argument's text; the empty text when there is none.
std::string LastText(const DISPPARAMS* params) { return browserhost::LastArgumentTexts(params, 1)[0]; }

}  // namespace

CDialogIE_Bridge::CDialogIE_Bridge(platform::WindowOperations& window) : window_(window) {}

// This constructor hands the application server settings to the interface base.
CDialogIE_Bridge::CDialogIE_Bridge(platform::WindowOperations& window, AppServerSettings settings)
    : CDialogIE_Interface(std::move(settings)), window_(window) {}

// The first name in table order that matches wins.
bool CDialogIE_Bridge::FindDispId(const std::string& name, DISPID& dispid) {
  for (const ScriptMethodName& m : kScriptMethods) {
    if (EqualsIgnoringCase(name, m.name)) {
      dispid = m.dispid;
      return true;
    }
  }
  return false;
}

// A property read first puts true into result. A call without the method flag stops there, except
// for QuitApp: reading external.MinWindow minimizes nothing, while reading external.QuitApp still
// closes the window. For a method call, RunMethod's answer replaces the earlier true.
bool CDialogIE_Bridge::InvokeById(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO*, UINT*) {
  if (!IsTableId(dispid)) return false;
  if ((flags & DISPATCH_PROPERTYGET) && result != nullptr) *result = BoolOne();
  if (!(flags & DISPATCH_METHOD) && dispid != scriptid::kQuitApp) return true;
  VARIANT answer;
  RunMethod(dispid, params, answer);
  if (result != nullptr) *result = std::move(answer);
  return true;
}

void CDialogIE_Bridge::RunMethod(DISPID dispid, DISPPARAMS* params, VARIANT& result) {
  switch (dispid) {
    case scriptid::kAppInterface:
      // The last argument is the command text; the command's reply goes back as text.
      result = Text(ExecuteAppCommand(LastText(params)));
      return;
    case scriptid::kHref:
      // The navigation is queued, so it starts on a later timer tick, not inside the script call.
      PushNavigate(LastText(params));
      result = MakeVariantNull();
      return;
    case scriptid::kLog:
      WriteLogString(LastText(params));
      result = MakeVariantNull();
      return;
    case scriptid::kQuitApp:
      // The close is posted, so it happens after the script call returns.
      window_.PostClose();
      result = MakeVariantNull();
      return;
    case scriptid::kMinWindow:
      window_.ShowMinimized();
      result = BoolOne();
      return;
    case scriptid::kMaxWindow:
      window_.ShowMaximized();
      result = BoolOne();
      return;
    case scriptid::kSetWindowSize:
      SetWindowSize(params);
      result = BoolOne();
      return;
    case scriptid::kCenterWindow:
      CenterWindow();
      result = BoolOne();
      return;
    case scriptid::kSystemPara:
    // SystemPara is answered exactly like GetGlobalPara.
    case scriptid::kGetGlobalPara:
      result = Text(GetGlobalPara(LastText(params)));
      return;
    case scriptid::kSetGlobalPara:
      SetGlobalPara(params);
      result = MakeVariantNull();
      return;
    case scriptid::kGetCustomPara: {
      // The name is taken only when exactly one argument is given; any other count asks for the
      // empty name.
      const bool one = browserhost::ArgumentCount(params) == 1;
      result = Text(GetCustomPara(one ? browserhost::ScriptArgumentTextAt(params, 0) : ""));
      return;
    }
    case scriptid::kSetCustomPara: {
      const UINT count = browserhost::ArgumentCount(params);
      // One argument gives (name, ""), two give (name, value), any other count gives ("", "").
      const bool taken = count == 1 || count == 2;
      result = Text(SetCustomPara(taken ? browserhost::ScriptArgumentTextAt(params, 0) : "",
                                  count == 2 ? browserhost::ScriptArgumentTextAt(params, 1) : ""));
      return;
    }
    default:
      // The file, transfer, registry and image methods: not part of this
      // build yet; they answer nothing.
      return;
  }
}

// The last two arguments are width and height, so SetWindowSize(800, 600) keeps the left and top
// corner and resizes to 800 by 600; with three arguments the first is ignored.
void CDialogIE_Bridge::SetWindowSize(DISPPARAMS* params) {
  const UINT count = browserhost::ArgumentCount(params);
  if (count < 2) return;
  const std::int32_t width =
      ScriptArgumentInteger(*browserhost::ScriptArgument(params, count - 2), IntegerRule::C);
  const std::int32_t height =
      ScriptArgumentInteger(*browserhost::ScriptArgument(params, count - 1), IntegerRule::C);
  // Zero means "unchanged"; a negative size is no size a window can take.
  if (width <= 0 || height <= 0) return;
  platform::WindowRect rect;
  if (!window_.GetWindowRect(rect)) return;
  window_.SetWindowPosition(rect.left, rect.top, width, height);
}

// Keeps the size and centers it with integer division: an 800 by 600 window on a 1920 by 1080
// screen moves to (560, 240).
void CDialogIE_Bridge::CenterWindow() {
  platform::WindowRect rect;
  if (!window_.GetWindowRect(rect)) return;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  const platform::ScreenSize screen = window_.GetScreenSize();
  window_.SetWindowPosition((screen.width - width) / 2, (screen.height - height) / 2, width, height);
}

// The last two arguments are name and value; names with the configuration prefix go to the
// configuration file in use, all others to the global parameters.
void CDialogIE_Bridge::SetGlobalPara(DISPPARAMS* params) {
  if (browserhost::ArgumentCount(params) < 2) return;
  const std::vector<std::string> pair = browserhost::LastArgumentTexts(params, 2);
  if (foundation::HasPrefixIgnoringCase(pair[0], foundation::kConfigParameterPrefix)) {
    SetConfigParameter("", pair[0], pair[1]);  // the configuration file in use
  } else {
    SetGlobalParameter(pair[0], pair[1]);
  }
}

// Queued requests hold their inputs in args; for a navigation, args[0] is the URL.
void CDialogIE_Bridge::PushNavigate(const std::string& url) {
  auto request = std::make_unique<PageRequest>();
  request->kind = PageRequestKind::Navigate;
  request->args.push_back(url);
  Push(std::move(request));
}

void CDialogIE_Bridge::QueueScriptCall(const std::string& text) {
  auto request = std::make_unique<PageRequest>();
  request->kind = PageRequestKind::CallScriptText;
  request->args.push_back(text);
  Push(std::move(request));
}

// args[0] is the function name and the remaining entries its arguments in order.
void CDialogIE_Bridge::QueueScriptCallback(const std::string& name,
                                           const std::vector<std::string>& arguments) {
  auto request = std::make_unique<PageRequest>();
  request->kind = PageRequestKind::CallFunction;
  request->args.push_back(name);
  request->args.insert(request->args.end(), arguments.begin(), arguments.end());
  Push(std::move(request));
}

// Handles no command: clears the result and returns false.
bool CDialogIE_Bridge::ExecuteExtraCommand(std::string& result, std::string&, cJSON*,
                                           const std::vector<std::string>&, int&, std::string&) {
  result.clear();
  return false;
}

std::string CDialogIE_Bridge::GetCustomPara(const std::string&) { return {}; }

std::string CDialogIE_Bridge::SetCustomPara(const std::string&, const std::string&) { return {}; }

// An empty name returns a formatted JSON object of the server settings followed by every global
// parameter. Known names match ignoring case, so "server_http_port" gives the port as decimal
// text; any other name is looked up among the global parameters.
std::string CDialogIE_Bridge::GetGlobalPara(std::string name) {
  const AppServerSettings& s = Settings();
  if (name.empty()) {
    CJsonRoot object(cJSON_CreateObject());
    // When the object cannot be created the answer is empty.
    if (!object) return {};
    cJSON_AddStringToObject(object.get(), "APPLICATION_DB_USEFILE", std::to_string(s.dataFromFile).c_str());
    cJSON_AddStringToObject(object.get(), "APPLICATION_UI_USEFILE",
                            std::to_string(s.interfaceFromFile).c_str());
    cJSON_AddStringToObject(object.get(), "SERVER_HTTP_ROOT", s.root.c_str());
    cJSON_AddStringToObject(object.get(), "SERVER_HTTP_IP", s.server.c_str());
    cJSON_AddStringToObject(object.get(), "SERVER_HTTP_PORT", std::to_string(s.port).c_str());
    AddGlobalParasToJson(object.get());
    return PrintJsonFormatted(object.get());
  }
  if (EqualsIgnoringCase(name, "APPLICATION_DB_USEFILE")) return std::to_string(s.dataFromFile);
  if (EqualsIgnoringCase(name, "APPLICATION_UI_USEFILE")) return std::to_string(s.interfaceFromFile);
  if (EqualsIgnoringCase(name, "SERVER_HTTP_ROOT")) return s.root;
  if (EqualsIgnoringCase(name, "SERVER_HTTP_IP")) return s.server;
  if (EqualsIgnoringCase(name, "SERVER_HTTP_PORT")) return std::to_string(s.port);
  if (EqualsIgnoringCase(name, "DIR_MODULE")) return GetExeDir();
  if (EqualsIgnoringCase(name, "DIR_SYSTEM")) return GetWindowsSystemDir();
  if (EqualsIgnoringCase(name, "DIR_TMP")) {
    const std::string folder = GetTempDir();
    CreateDirectoryTree(folder);  // the path is the answer even when this fails
    return folder;
  }
  if (EqualsIgnoringCase(name, "PATH_MODULE")) return GetExePath();
  return GetGlobalParameter(name);
}
