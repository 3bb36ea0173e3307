#pragma once
// The script bridge of a browser dialog, without its window: the
// script-method table that pages reach on window.external (FindDispId and
// InvokeById), the window and parameter methods, the page parameters, and
// the producers of page requests. The browser dialog derives from it, so
// its bases are, in order, the AppInterface command layer (with its
// page-request queue) and the automation object.
//
// The dialog hands in its window operations; the bridge keeps a reference
// and calls them only from script methods, on the interface thread.
#include <string>
#include <vector>

#include "browserhost/app_interface.h"
#include "browserhost/imp_idispatch.h"
#include "platform/ui/window_operations.h"

// DISPIDs of the browser dialog's script methods.
namespace scriptid {
inline constexpr DISPID kAppInterface = 101;
inline constexpr DISPID kHref = 102;
inline constexpr DISPID kLog = 103;
inline constexpr DISPID kGetFileList = 105;
inline constexpr DISPID kReadFile = 106;
inline constexpr DISPID kMoveFile = 107;
inline constexpr DISPID kWriteFile = 108;
inline constexpr DISPID kDeleteFile = 109;
inline constexpr DISPID kReadFileDB = 110;
inline constexpr DISPID kQuitApp = 121;
inline constexpr DISPID kMinWindow = 122;
inline constexpr DISPID kMaxWindow = 123;
inline constexpr DISPID kSystemPara = 124;
inline constexpr DISPID kSetGlobalPara = 125;
inline constexpr DISPID kGetGlobalPara = 126;
inline constexpr DISPID kHttpDownload = 127;
inline constexpr DISPID kFileToBase64 = 128;
inline constexpr DISPID kHttpUpload2 = 129;
inline constexpr DISPID kHttpUpload = 130;
inline constexpr DISPID kAppendFile = 131;
inline constexpr DISPID kSetCustomPara = 132;
inline constexpr DISPID kGetCustomPara = 133;
inline constexpr DISPID kImageProcess = 134;
inline constexpr DISPID kSetWindowSize = 135;
inline constexpr DISPID kCenterWindow = 136;
inline constexpr DISPID kRegisterRead = 137;
inline constexpr DISPID kRegisterWrite = 138;
}  // namespace scriptid

class CDialogIE_Bridge : public CDialogIE_Interface, public CImpIDispatch {
 public:
  // Reads the connection settings from the INI file.
  explicit CDialogIE_Bridge(platform::WindowOperations& window);
  CDialogIE_Bridge(platform::WindowOperations& window, AppServerSettings settings);

  // The table: names compared ignoring case, first match wins.
  bool FindDispId(const std::string& name, DISPID& dispid) override;
  // Runs a method of the table and returns true; false for any other DISPID
  // so that a derived window can try its own. A property read gives VT_BOOL
  // 1 and runs nothing (except QuitApp, which closes on a read too).
  bool InvokeById(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                  VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override;

  // Queues a page call written as text (kind CallScriptText).
  void QueueScriptCall(const std::string& text) override;
  // Queues a call of the named page function with these texts (kind
  // CallFunction).
  void QueueScriptCallback(const std::string& name, const std::vector<std::string>& arguments);
  // The browser dialog handles no further functions: empties the result.
  bool ExecuteExtraCommand(std::string& result, std::string& request, cJSON* root,
                           const std::vector<std::string>& header, int& code,
                           std::string& message) override;

  // Hooks for derived dialogs; the browser dialog answers the empty text.
  virtual std::string GetCustomPara(const std::string& name);
  virtual std::string SetCustomPara(const std::string& name, const std::string& value);
  // The page parameter of that name (any case); the empty name gives all
  // values as one formatted JSON object.
  virtual std::string GetGlobalPara(std::string name);

 protected:
  platform::WindowOperations& Window() { return window_; }

 private:
  // Runs the method and sets result to what it answers.
  void RunMethod(DISPID dispid, DISPPARAMS* params, VARIANT& result);
  void SetWindowSize(DISPPARAMS* params);
  void CenterWindow();
  void SetGlobalPara(DISPPARAMS* params);
  void PushNavigate(const std::string& url);

  platform::WindowOperations& window_;
};
