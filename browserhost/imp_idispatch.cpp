/*
 * Implements IDispatch for script objects. Names and DISPIDs resolve through four sources in a
 * fixed order: the built-in TestIt, the process-wide table, the object's own table, then the
 * FindDispId and InvokeById hooks that a derived class overrides. Each table is a vector of owned
 * entries guarded by its own critical section, searched in insertion order, so the first entry
 * with a matching name or DISPID wins. Reference counts are only counted, and Release never
 * deletes the object.
 */
#include "browserhost/imp_idispatch.h"

#include <cstdio>

#include "browserhost/script_arguments.h"
#include "platform/text/encoding.h"

namespace {

// The process-wide table of added script methods, built on first use and
// destroyed at exit.
struct GlobalMethodTable {
  CCriticalSection lock;
  std::vector<std::unique_ptr<ScriptMethodEntry>> entries;
};

GlobalMethodTable& GlobalTable() {
  // A function-local static is built on the first call.
  static GlobalMethodTable table;
  return table;
}

bool FindIn(CCriticalSection& lock, const std::vector<std::unique_ptr<ScriptMethodEntry>>& entries,
            const std::string& name, DISPID& dispid) {
  // Names compare exactly, case included; the lock is held for the whole search.
  CSingleLock hold(lock);
  for (const auto& entry : entries) {
    if (entry->Name() == name) {
      dispid = entry->DispId();
      return true;
    }
  }
  return false;
}

bool InvokeIn(CCriticalSection& lock, const std::vector<std::unique_ptr<ScriptMethodEntry>>& entries,
              DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
              VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  CSingleLock hold(lock);
  for (const auto& entry : entries) {
    if (entry->DispId() == dispid) {
      // The lock stays held while the entry runs, and the entry's own outcome is dropped: finding
      // the DISPID is what reports success.
      entry->Invoke(dispid, riid, lcid, flags, params, result, excepInfo, argErr);
      return true;
    }
  }
  return false;
}

// The second argument of "TestIt" as a 32-bit integer; 0 when it is not one.
std::int32_t IntegerOrZero(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4:
    case VT_INT: return v.lVal;
    case VT_UI1: return v.bVal;
    case VT_UI2:
    case VT_UI4:
    case VT_UINT: return static_cast<std::int32_t>(v.ulVal);
    // Only the low 32 bits are kept: 0x100000005 gives 5.
    case VT_I8: return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.llVal & 0xFFFFFFFF));
    // A by-reference integer is read through its pointer, and a null pointer gives 0.
    case VT_I4 | VT_BYREF: return v.plVal == nullptr ? 0 : *v.plVal;
    default: return 0;
  }
}

VARIANT BoolOne() {
  VARIANT v;
  v.vt = VT_BOOL;
  v.boolVal = 1;
  return v;
}

}  // namespace

bool FindGlobalMethod(const std::string& name, DISPID& dispid) {
  GlobalMethodTable& table = GlobalTable();
  return FindIn(table.lock, table.entries, name, dispid);
}

bool InvokeGlobalMethod(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  GlobalMethodTable& table = GlobalTable();
  return InvokeIn(table.lock, table.entries, dispid, riid, lcid, flags, params, result, excepInfo,
                  argErr);
}

void AddGlobalMethod(std::unique_ptr<ScriptMethodEntry> entry) {
  // A null entry is ignored rather than stored.
  if (!entry) return;
  GlobalMethodTable& table = GlobalTable();
  CSingleLock hold(table.lock);
  table.entries.push_back(std::move(entry));
}

void ClearGlobalMethods() {
  GlobalMethodTable& table = GlobalTable();
  CSingleLock hold(table.lock);
  table.entries.clear();
}

// Destruction empties only this object's table; the process-wide table remains until
// ClearGlobalMethods or exit.
CImpIDispatch::~CImpIDispatch() { ClearMethods(); }

HRESULT CImpIDispatch::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  // Only IUnknown and IDispatch are answered, both with the IDispatch pointer and one added
  // reference.
  if (riid == IID_IUnknown || riid == IID_IDispatch) {
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CImpIDispatch::AddRef() { return static_cast<ULONG>(++refCount_); }

// At zero nothing is freed; the object's lifetime is managed elsewhere.
ULONG CImpIDispatch::Release() { return static_cast<ULONG>(--refCount_); }

HRESULT CImpIDispatch::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }

HRESULT CImpIDispatch::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

DISPID CImpIDispatch::ResolveName(const std::string& name) {
  // TestIt is checked before the tables, so a table entry with that name is never reached.
  if (name == "TestIt") return kDispIdTestIt;
  DISPID dispid = DISPID_UNKNOWN;
  if (FindGlobalMethod(name, dispid)) return dispid;
  if (FindMethod(name, dispid)) return dispid;
  if (FindDispId(name, dispid)) return dispid;
  return DISPID_UNKNOWN;
}

HRESULT CImpIDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* dispids) {
  // A zero count succeeds before the pointers are checked.
  if (count == 0) return S_OK;
  if (names == nullptr || dispids == nullptr) return E_POINTER;
  HRESULT hr = S_OK;
  for (UINT i = 0; i < count; ++i) {
    // Each name resolves on its own: unknown ones get DISPID_UNKNOWN, the others are still filled
    // in, and one unknown name makes the whole call return DISP_E_UNKNOWNNAME.
    dispids[i] = DISPID_UNKNOWN;
    if (names[i] != nullptr) dispids[i] = ResolveName(platform::Utf16ToUtf8(names[i]));
    if (dispids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT CImpIDispatch::InvokeTestIt(WORD flags, DISPPARAMS* params, VARIANT* result) {
  // A property read gets VT_BOOL 1 and, unless the method flag is also set, stops here with S_OK.
  if ((flags & DISPATCH_PROPERTYGET) && result != nullptr) *result = BoolOne();
  if (!(flags & DISPATCH_METHOD)) return S_OK;
  // IDispatch stores arguments last first, so rgvarg[1] is the script's first argument and
  // rgvarg[0] its second.
  if (browserhost::ArgumentCount(params) != 2) return S_FALSE;
  const std::string text = ScriptArgumentText(params->rgvarg[1]);
  const std::int32_t number = IntegerOrZero(params->rgvarg[0]);
  if (result != nullptr) {
    // The first snprintf only measures; the string is then sized to fit, and the +1 leaves room
    // for the terminator. Example: ("a", 5) gives "para1:a,para2:5".
    const int size = std::snprintf(nullptr, 0, "para1:%s,para2:%d", text.c_str(), number);
    std::string formatted(static_cast<std::size_t>(size), '\0');
    std::snprintf(formatted.data(), formatted.size() + 1, "para1:%s,para2:%d", text.c_str(), number);
    *result = MakeVariantBstr(platform::Utf8ToUtf16(formatted));
  }
  return S_OK;
}

HRESULT CImpIDispatch::Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  if (dispid == kDispIdTestIt) return InvokeTestIt(flags, params, result);
  if (InvokeGlobalMethod(dispid, riid, lcid, flags, params, result, excepInfo, argErr)) return S_OK;
  if (InvokeMethod(dispid, riid, lcid, flags, params, result, excepInfo, argErr)) return S_OK;
  // The hook's answer is ignored, so an unknown DISPID still returns S_OK and leaves result
  // untouched.
  InvokeById(dispid, riid, lcid, flags, params, result, excepInfo, argErr);
  return S_OK;
}

// The default hooks handle nothing, so the caller's own handling goes ahead.
bool CImpIDispatch::OnShowMessage(HWND, const OLECHAR*, const OLECHAR*, DWORD, const OLECHAR*, DWORD,
                                  LRESULT*) {
  return false;
}

bool CImpIDispatch::OnScriptError(const GUID*, DWORD, DWORD, VARIANT*, VARIANT*) { return false; }

// The base class finds no names, so without an override ResolveName stops at the two tables.
bool CImpIDispatch::FindDispId(const std::string&, DISPID&) { return false; }

bool CImpIDispatch::InvokeById(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return false;
}

bool CImpIDispatch::FindMethod(const std::string& name, DISPID& dispid) {
  return FindIn(methodLock_, methods_, name, dispid);
}

bool CImpIDispatch::InvokeMethod(DISPID dispid, REFIID riid, LCID lcid, WORD flags,
                                 DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                 UINT* argErr) {
  return InvokeIn(methodLock_, methods_, dispid, riid, lcid, flags, params, result, excepInfo,
                  argErr);
}

void CImpIDispatch::AddMethod(std::unique_ptr<ScriptMethodEntry> entry) {
  if (!entry) return;
  CSingleLock hold(methodLock_);
  methods_.push_back(std::move(entry));
}

void CImpIDispatch::ClearMethods() {
  CSingleLock hold(methodLock_);
  methods_.clear();
}
