#pragma once
// The automation object that page scripts reach as window.external. It
// implements IDispatch itself and resolves every name in this order:
// "TestIt", the process-wide method table, the object's own method table,
// then the virtual FindDispId that derived windows override; Invoke goes the
// same way to InvokeById. Called on the interface thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/win32_errors.h"
#include "platform/base/window_handle.h"
#include "platform/com/dispatch.h"
#include "platform/sync/critical_section.h"

inline constexpr DISPID kDispIdTestIt = 1;

// A script method added to a method table. The table owns it.
class ScriptMethodEntry {
 public:
  ScriptMethodEntry(std::string name, DISPID dispid) : name_(std::move(name)), dispid_(dispid) {}
  virtual ~ScriptMethodEntry() = default;

  // Runs the method with the arguments of IDispatch::Invoke.
  virtual HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) = 0;

  const std::string& Name() const { return name_; }
  DISPID DispId() const { return dispid_; }

 private:
  std::string name_;
  DISPID dispid_;
};

// The process-wide table, searched before any object's own table. The
// reader itself adds nothing to it.
bool FindGlobalMethod(const std::string& name, DISPID& dispid);
bool InvokeGlobalMethod(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);
void AddGlobalMethod(std::unique_ptr<ScriptMethodEntry> entry);
void ClearGlobalMethods();

class CImpIDispatch : public IDispatch {
 public:
  CImpIDispatch() = default;
  CImpIDispatch(const CImpIDispatch&) = delete;
  CImpIDispatch& operator=(const CImpIDispatch&) = delete;
  virtual ~CImpIDispatch();

  // IUnknown: IUnknown and IDispatch only (not IDispatchEx). The count is
  // kept for the contract; it never decides the object's lifetime.
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IDispatch.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  // S_OK when every name resolved; else DISP_E_UNKNOWNNAME with -1 for each
  // unknown one (the others still resolve).
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                        DISPID* dispids) override;
  // S_OK for every DISPID, handled or not; S_FALSE only for "TestIt" called
  // with other than two arguments.
  HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override;

  // Hooks asked by the browser host before it shows a page message box or
  // reports a script error; true means handled. The base handles neither.
  virtual bool OnShowMessage(HWND window, const OLECHAR* text, const OLECHAR* caption,
                             DWORD type, const OLECHAR* helpFile, DWORD helpContext,
                             LRESULT* result);
  virtual bool OnScriptError(const GUID* commandGroup, DWORD commandId, DWORD options,
                             VARIANT* input, VARIANT* output);
  // Derived windows supply their own methods here; the base knows none.
  virtual bool FindDispId(const std::string& name, DISPID& dispid);
  virtual bool InvokeById(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                          VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);

  // This object's own table: exact (case-sensitive) names, first match wins.
  bool FindMethod(const std::string& name, DISPID& dispid);
  bool InvokeMethod(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                    VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);
  void AddMethod(std::unique_ptr<ScriptMethodEntry> entry);
  void ClearMethods();

 private:
  DISPID ResolveName(const std::string& name);
  HRESULT InvokeTestIt(WORD flags, DISPPARAMS* params, VARIANT* result);

  CCriticalSection methodLock_;
  std::vector<std::unique_ptr<ScriptMethodEntry>> methods_;
  std::int32_t refCount_ = 0;
};
