#pragma once
// The registry of live browser dialogs: the control site finds the dialog
// that owns a browser through it, and windows are closed by their ID.
// Every operation takes the registry's (re-entrant) lock.
#include <string>
#include <vector>

#include "browserhost/browser_host_interfaces.h"
#include "browserhost/imp_idispatch.h"

class CDialogIE;

// Parts of the first registered dialog whose window is the handle; null
// when none.
CImpIDispatch* FindHostDispatch(HWND window);
CIEHost_Interface* FindHostInterface(HWND window);
CDownLoadManager_interface* FindHostDownloadInterface(HWND window);

// Deletes every registered dialog that is not the main window, then
// empties the registry (application exit).
void CloseAllBrowserDialogs();
// Posts WM_CLOSE to every registered dialog whose window ID is exactly id;
// nothing for an empty id.
void CloseBrowserDialogsById(const std::string& id);

namespace browserhost {
void RegisterBrowserDialog(CDialogIE* dialog);
void UnregisterBrowserDialog(CDialogIE* dialog);
bool IsBrowserDialogRegistered(const CDialogIE* dialog);
std::size_t RegisteredBrowserDialogCount();
// The registered dialogs whose window ID is exactly id.
std::vector<CDialogIE*> FindBrowserDialogsById(const std::string& id);
}  // namespace browserhost
