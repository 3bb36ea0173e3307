/*
 * Drives the browser dialog's script bridge through its IDispatch surface: names are resolved with
 * GetIDsOfNames, calls go through Invoke with arguments built by platform::DispatchArguments, and
 * effects are read back from a RecordingWindow, the bridge's page-request queue, or files written
 * into a sandbox. The Bridge subclass records each custom-parameter get and set before passing it
 * to the base, so a test can see which argument-count rule the bridge applied. The helpers fill
 * result variants with VT_I4 -77 first, so a case that expects the result to be left alone can
 * tell. Most tests build a fresh window and bridge for each row, so recorded calls never carry
 * over from one row to the next.
 */
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "browserhost/dialog_ie_bridge.h"
#include "browserhost/script_arguments.h"
#include "foundation/daily_log.h"
#include "foundation/global_parameters.h"
#include "platform/base/program_folder.h"
#include "platform/com/dispatch_json.h"
#include "tests/browserhost/fake_window.h"
#include "tests/support/sandbox.h"

namespace {

// The bridge with custom-parameter hooks that record their arguments.
class Bridge : public CDialogIE_Bridge {
 public:
  // Default AppServerSettings; each window operation the bridge performs lands on the given
  // RecordingWindow, where the tests read it back.
  explicit Bridge(testsupport::RecordingWindow& window)
      : CDialogIE_Bridge(window, AppServerSettings{}) {}
  // Records the name as get[name], then defers to the base, so the script still receives whatever
  // the base returns (an empty BSTR in every test below).
  std::string GetCustomPara(const std::string& name) override {
    custom.push_back("get[" + name + "]");
    return CDialogIE_Bridge::GetCustomPara(name);
  }
  std::string SetCustomPara(const std::string& name, const std::string& value) override {
    custom.push_back("set[" + name + "][" + value + "]");
    return CDialogIE_Bridge::SetCustomPara(name, value);
  }
  // One entry per hook call, in call order; a test that expects exactly one entry shows that a
  // single Invoke runs the hook once.
  std::vector<std::string> custom;
};

// The name is copied because GetIDsOfNames takes non-const LPOLESTR pointers. id starts at 12345,
// a value not in the table, so a lookup that never wrote its output would return 12345 rather than
// -1.
DISPID IdOf(CImpIDispatch& object, const std::u16string& name, HRESULT* hr = nullptr) {
  std::u16string copy = name;
  LPOLESTR names[] = {copy.data()};
  DISPID id = 12345;
  HRESULT r = object.GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (hr) *hr = r;
  return id;
}

// EXPECT_EQ requires S_OK from every call made through this helper. The result starts as VT_I4
// -77, so when Invoke leaves the result untouched it comes back unchanged as VT_I4.
VARIANT Call(CImpIDispatch& object, DISPID dispid, std::vector<VARIANT> args,
             WORD flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET) {
  platform::DispatchArguments arguments(std::move(args));
  VARIANT result = MakeVariantI4(-77);
  EXPECT_EQ(object.Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, arguments.Params(), &result,
                          nullptr, nullptr),
            S_OK);
  return result;
}

// Builds a VT_R8 by hand for the rows where a fractional number must be refused or read as zero.
VARIANT R8(double d) {
  VARIANT v;
  v.vt = VT_R8;
  v.dblVal = d;
  return v;
}

// Widens each char to char16_t one at a time, so it is only correct for ASCII text, which every
// name passed to it is.
std::u16string U(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

// Each name resolves to a fixed DISPID. The bridge's own names match in any letter case, but
// TestIt does not. Truncated names, extended names and the empty name all fail, writing -1 and
// returning DISP_E_UNKNOWNNAME.
TEST(ScriptMethodTable, EveryNameHasItsDispIdInAnyLetterCase) {
  struct Case {
    const char* name;
    DISPID dispid;
  };
  static const Case kCases[] = {
      {"AppInterface", 101}, {"AppInterface_GetFileList", 105}, {"AppInterface_ReadFile", 106},
      {"AppInterface_MoveFile", 107}, {"AppInterface_WriteFile", 108},
      {"AppInterface_DeleteFile", 109}, {"AppInterface_ReadFileDB", 110},
      {"AppInterface_Href", 102}, {"AppInterface_log", 103}, {"QuitApp", 121},
      {"MinWindow", 122}, {"MaxWindow", 123}, {"SetWindowSize", 135}, {"CenterWindow", 136},
      {"SystemPara", 124}, {"SetGlobalPara", 125}, {"GetGlobalPara", 126},
      {"HTTPDownload", 127}, {"FileToBase64", 128}, {"HTTPUpload2", 129}, {"HTTPUpload", 130},
      {"AppInterface_AppendFile", 131}, {"GetCustomPara", 133}, {"SetCustomPara", 132},
      {"ImageProcess", 134}, {"RegisterRead", 137}, {"RegisterWrite", 138},
      {"appinterface", 101}, {"APPINTERFACE_LOG", 103}, {"httpupload2", 129},
      {"TestIt", 1},
      {"testit", -1}, {"AppInterface_", -1}, {"AppInterfaceX", -1}, {"", -1},
      {"AppInterface_GetFileLis", -1},
  };
  testsupport::RecordingWindow window;
  Bridge bridge(window);
  for (const Case& c : kCases) {
    HRESULT hr = S_OK;
    EXPECT_EQ(IdOf(bridge, U(c.name), &hr), c.dispid) << c.name;
    EXPECT_EQ(hr, c.dispid == -1 ? DISP_E_UNKNOWNNAME : S_OK) << c.name;
  }
}

// With PROPERTYGET alone, each method answers VT_BOOL 1 and acts on nothing, except QuitApp, which
// closes the window even on a read and answers VT_NULL. PROPERTYPUT leaves the result at VT_I4
// -77. No row queues a page request.
TEST(ScriptMethodTable, PropertyReadsAnswerOneAndRunNothingButQuitApp) {
  struct Case {
    DISPID dispid;
    WORD flags;
    VARTYPE vt;
    std::vector<std::string> calls;
  };
  const Case kCases[] = {
      {scriptid::kMinWindow, DISPATCH_PROPERTYGET, VT_BOOL, {}},
      {scriptid::kMaxWindow, DISPATCH_PROPERTYGET, VT_BOOL, {}},
      {scriptid::kCenterWindow, DISPATCH_PROPERTYGET, VT_BOOL, {}},
      {scriptid::kAppInterface, DISPATCH_PROPERTYGET, VT_BOOL, {}},
      {scriptid::kQuitApp, DISPATCH_PROPERTYGET, VT_NULL, {"close"}},
      {scriptid::kQuitApp, DISPATCH_METHOD, VT_NULL, {"close"}},
      {scriptid::kMinWindow, DISPATCH_METHOD, VT_BOOL, {"minimize"}},
      {scriptid::kMaxWindow, DISPATCH_METHOD | DISPATCH_PROPERTYGET, VT_BOOL, {"maximize"}},
      {scriptid::kMinWindow, DISPATCH_PROPERTYPUT, VT_I4, {}},  // result untouched
  };
  for (const Case& c : kCases) {
    testsupport::RecordingWindow window;
    Bridge bridge(window);
    VARIANT r = Call(bridge, c.dispid, {}, c.flags);
    EXPECT_EQ(r.vt, c.vt) << c.dispid << " flags " << c.flags;
    if (r.vt == VT_BOOL) {
      // The expected value is 1, not VARIANT_TRUE (-1), so a check written against VARIANT_TRUE
      // would fail.
      EXPECT_EQ(r.boolVal, 1) << c.dispid;
    }
    EXPECT_EQ(window.calls, c.calls) << c.dispid << " flags " << c.flags;
    EXPECT_EQ(bridge.Count(), 0u);
  }
}

// IDs outside the table make InvokeById return false without touching the result or the window, so
// a derived window can claim them. This includes gaps such as 104 and 111 and values just past
// either end.
TEST(ScriptMethodTable, UnknownDispIdsAreLeftToDerivedWindows) {
  testsupport::RecordingWindow window;
  Bridge bridge(window);
  platform::DispatchArguments none;
  VARIANT result = MakeVariantI4(-77);
  for (DISPID id : {0, 2, 100, 104, 111, 120, 139, 152, 999, -1}) {
    EXPECT_FALSE(bridge.InvokeById(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                   none.Params(), &result, nullptr, nullptr))
        << id;
    EXPECT_EQ(result.vt, VT_I4) << id;
  }
  EXPECT_TRUE(window.calls.empty());
}

// SetWindowSize reads its last two arguments as width and height and keeps the current left and
// top, which are 100,50 from RecordingWindow's default rect. Numbers and numeric text with
// surrounding spaces or trailing letters are accepted. A fraction, a zero, a negative, a boolean
// or fewer than two arguments positions nothing, and the answer is VT_BOOL 1 either way.
TEST(WindowMethods, SetWindowSizeKeepsTheCornerAndIgnoresUnusableSizes) {
  struct Case {
    const char* label;
    std::vector<VARIANT> args;
    std::vector<std::string> calls;
  };
  const Case kCases[] = {
      {"numbers", {MakeVariantI4(1920), MakeVariantI4(1080)}, {"position 100,50 1920x1080"}},
      {"strings", {MakeVariantBstr(u"800"), MakeVariantBstr(u" 600px")}, {"position 100,50 800x600"}},
      {"last two of four", {MakeVariantI4(1), MakeVariantI4(2), MakeVariantI4(300), MakeVariantI4(200)},
       {"position 100,50 300x200"}},
      {"a fraction", {R8(800.5), MakeVariantI4(600)}, {}},
      {"a zero", {MakeVariantI4(800), MakeVariantI4(0)}, {}},
      {"negative", {MakeVariantI4(-800), MakeVariantI4(600)}, {}},
      {"one argument", {MakeVariantI4(800)}, {}},
      {"none", {}, {}},
      {"a boolean", {MakeVariantBool(true), MakeVariantI4(600)}, {}},
  };
  for (const Case& c : kCases) {
    testsupport::RecordingWindow window;
    Bridge bridge(window);
    VARIANT r = Call(bridge, scriptid::kSetWindowSize, c.args);
    EXPECT_EQ(r.vt, VT_BOOL) << c.label;
    EXPECT_EQ(r.boolVal, 1) << c.label;
    EXPECT_EQ(window.calls, c.calls) << c.label;
  }
  // When GetWindowRect reports no window, neither sizing nor centring issues a position call.
  testsupport::RecordingWindow gone;
  gone.exists = false;
  Bridge bridge(gone);
  Call(bridge, scriptid::kSetWindowSize, {MakeVariantI4(800), MakeVariantI4(600)});
  Call(bridge, scriptid::kCenterWindow, {});
  EXPECT_TRUE(gone.calls.empty());
}

// The window goes to half the leftover screen on each axis and keeps its size: for 640x480 on
// 1280x1024, x = (1280-640)/2 = 320 and y = (1024-480)/2 = 272. Odd leftovers truncate, so
// (1280-641)/2 gives 319. A window larger than the screen gets a negative offset rounded toward
// zero, so (1023-1920)/2 = -448.5 becomes -448.
TEST(WindowMethods, CenterWindowUsesTheWholeScreenAndKeepsTheSize) {
  struct Case {
    platform::WindowRect rect;
    platform::ScreenSize screen;
    const char* call;
  };
  const Case kCases[] = {
      {{100, 50, 740, 530}, {1280, 1024}, "position 320,272 640x480"},
      {{0, 0, 641, 481}, {1280, 1024}, "position 319,271 641x481"},
      {{10, 10, 1930, 1090}, {1023, 767}, "position -448,-156 1920x1080"},  // toward zero
      {{-50, -50, 1230, 974}, {1280, 1024}, "position 0,0 1280x1024"},
  };
  for (const Case& c : kCases) {
    testsupport::RecordingWindow window;
    window.rect = c.rect;
    window.screen = c.screen;
    Bridge bridge(window);
    // The second call reads back the rect that the first call stored through SetWindowPosition, so
    // identical output shows that centring is stable.
    Call(bridge, scriptid::kCenterWindow, {});
    Call(bridge, scriptid::kCenterWindow, {});
    ASSERT_EQ(window.calls.size(), 2u) << c.call;
    EXPECT_EQ(window.calls[0], c.call);
    EXPECT_EQ(window.calls[1], c.call) << "a second centring changes nothing";
  }
}

// Each row pairs one variant with the values ScriptArgumentInteger returns under the four rules,
// in column order A, B, C, D. Byref rows point at locals, so the expected values come from the
// pointed-to data.
TEST(ScriptArguments, IntegerRulesOverEveryArgumentType) {
  std::int32_t referenced = 77;
  std::u16string referencedText = u"  -12abc";
  // Sets only vt; each row fills its own payload field afterwards.
  auto make = [](VARTYPE vt) {
    VARIANT v;
    v.vt = vt;
    return v;
  };
  VARIANT i2 = make(VT_I2); i2.iVal = -2;
  VARIANT boolean = make(VT_BOOL); boolean.boolVal = VARIANT_TRUE;
  VARIANT i4 = make(VT_I4); i4.lVal = 123456;
  VARIANT integer = make(VT_INT); integer.lVal = 33;
  VARIANT ui1 = make(VT_UI1); ui1.bVal = 200;
  // The value is 5·2^32 + 9, whose low 32 bits are 9, which is where the 9 in its row comes from.
  VARIANT i8 = make(VT_I8); i8.llVal = (std::int64_t{5} << 32) + 9;
  VARIANT i4Ref = make(VT_I4 | VT_BYREF); i4Ref.plVal = &referenced;
  VARIANT bstr = MakeVariantBstr(u" +42 ");
  VARIANT bstrRef = make(VT_BSTR | VT_BYREF); bstrRef.pbstrVal = &referencedText;
  VARIANT r8 = R8(800.5);
  VARIANT nullRef = make(VT_I4 | VT_BYREF);
  struct Case {
    const char* label;
    VARIANT value;
    std::int32_t a, b, c, d;
  };
  const Case kCases[] = {
      {"VT_I2", i2, -2, -2, 0, -2},
      {"VT_BOOL", boolean, -1, -1, 0, 80},
      {"VT_I4", i4, 123456, 123456, 123456, 123456},
      {"VT_INT", integer, 0, 0, 33, 80},
      {"VT_UI1", ui1, 200, 200, 0, 80},
      {"VT_I8", i8, 0, 0, 9, 80},
      {"VT_I4|VT_BYREF", i4Ref, 77, 77, 0, 77},
      {"VT_BSTR", bstr, 0, 42, 42, 42},
      {"VT_BSTR|VT_BYREF", bstrRef, 0, -12, 0, -12},
      {"VT_R8", r8, 0, 0, 0, 80},
      {"VT_EMPTY", make(VT_EMPTY), 0, 0, 0, 80},
      {"VT_NULL", make(VT_NULL), 0, 0, 0, 80},
      {"VT_I4|VT_BYREF null", nullRef, 0, 0, 0, 80},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ScriptArgumentInteger(c.value, IntegerRule::A), c.a) << c.label;
    EXPECT_EQ(ScriptArgumentInteger(c.value, IntegerRule::B), c.b) << c.label;
    EXPECT_EQ(ScriptArgumentInteger(c.value, IntegerRule::C), c.c) << c.label;
    EXPECT_EQ(ScriptArgumentInteger(c.value, IntegerRule::D), c.d) << c.label;
  }
}

// Leading whitespace is skipped, a single sign is allowed, and digits stop at the first non-digit.
// Values beyond the int32 range clamp to its limits, as the 2147483648 and -99999999999999999999
// rows show. "1e5" reads as 1 because no exponent is parsed, and a fullwidth digit does not count
// as a digit.
TEST(ScriptArguments, DecimalTextReadsLikeAtol) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  static const Case kCases[] = {
      {"", 0}, {"abc", 0}, {"12", 12}, {"\t\n 7x", 7}, {"-0", 0}, {"+-1", 0}, {"- 1", 0},
      {"2147483647", 2147483647}, {"2147483648", 2147483647}, {"-2147483648", -2147483648},
      {"-99999999999999999999", -2147483648}, {"1e5", 1}, {"０1", 0},
  };
  for (const Case& c : kCases) EXPECT_EQ(AtolText(c.text), c.value) << c.text;
}

// LastArgumentTexts(params, n) returns the last n script arguments in source order, padding with
// empty strings on the left when n exceeds the count, and gives numbers as text. DISPPARAMS stores
// arguments in reverse, so the last source argument sits at rgvarg[0]. ScriptArgument with index 3
// of three arguments returns nullptr.
TEST(ScriptArguments, LastArgumentsAreTakenFromTheRightAndNothingBeyondTheCount) {
  platform::DispatchArguments three(
      {MakeVariantBstr(u"a"), MakeVariantI4(2), MakeVariantBstr(u"c")});
  EXPECT_EQ(browserhost::LastArgumentTexts(three.Params(), 1), std::vector<std::string>{"c"});
  EXPECT_EQ(browserhost::LastArgumentTexts(three.Params(), 2), (std::vector<std::string>{"2", "c"}));
  EXPECT_EQ(browserhost::LastArgumentTexts(three.Params(), 5),
            (std::vector<std::string>{"", "", "a", "2", "c"}));
  EXPECT_EQ(browserhost::AllArgumentTexts(three.Params()),
            (std::vector<std::string>{"a", "2", "c"}));
  // A count larger than the array given is never followed.
  DISPPARAMS lying = *three.Params();
  lying.rgvarg = nullptr;
  EXPECT_EQ(browserhost::ArgumentCount(&lying), 0u);
  EXPECT_EQ(browserhost::ArgumentCount(nullptr), 0u);
  EXPECT_EQ(browserhost::ScriptArgument(three.Params(), 3), nullptr);
}

// GetCustomPara uses a name only when it gets exactly one argument, converting a non-string such
// as 5 to its text, and an empty name otherwise. SetCustomPara takes name and value from one or
// two arguments, leaving a missing value empty, and uses empty strings for zero or three. In every
// case the hook runs once and the script receives an empty BSTR.
TEST(ScriptMethods, CustomParametersTakeTheirArgumentCounts) {
  struct Case {
    DISPID dispid;
    std::vector<VARIANT> args;
    const char* seen;
  };
  const Case kCases[] = {
      {scriptid::kGetCustomPara, {MakeVariantBstr(u"n")}, "get[n]"},
      {scriptid::kGetCustomPara, {MakeVariantBstr(u"n"), MakeVariantBstr(u"m")}, "get[]"},
      {scriptid::kGetCustomPara, {}, "get[]"},
      {scriptid::kGetCustomPara, {MakeVariantI4(5)}, "get[5]"},
      {scriptid::kSetCustomPara, {MakeVariantBstr(u"n"), MakeVariantBstr(u"v")}, "set[n][v]"},
      {scriptid::kSetCustomPara, {MakeVariantBstr(u"n")}, "set[n][]"},
      {scriptid::kSetCustomPara, {MakeVariantBstr(u"n"), MakeVariantBstr(u"v"), MakeVariantBstr(u"w")},
       "set[][]"},
      {scriptid::kSetCustomPara, {}, "set[][]"},
  };
  for (const Case& c : kCases) {
    testsupport::RecordingWindow window;
    Bridge bridge(window);
    VARIANT r = Call(bridge, c.dispid, c.args);
    EXPECT_EQ(r.vt, VT_BSTR) << c.seen;
    EXPECT_EQ(r.bstrVal, u"") << c.seen;
    EXPECT_EQ(bridge.custom, std::vector<std::string>{c.seen});
  }
}

// With two arguments, only the last one becomes the single argument of the one queued Navigate
// request, with its non-ASCII text unchanged. Invoke itself answers VT_NULL.
TEST(ScriptMethods, HrefQueuesANavigationAndAnswersNull) {
  testsupport::RecordingWindow window;
  Bridge bridge(window);
  VARIANT r = Call(bridge, scriptid::kHref, {MakeVariantBstr(u"x.html"), MakeVariantBstr(u"页面.html")});
  EXPECT_EQ(r.vt, VT_NULL);
  ASSERT_EQ(bridge.Count(), 1u);
  auto request = bridge.TakeFirst();
  EXPECT_EQ(request->kind, PageRequestKind::Navigate);
  EXPECT_EQ(request->args, std::vector<std::string>{"页面.html"});
}

// TakeFirst returns requests in the order they were queued. A callback's function name becomes the
// first argument, followed by its parameters, with empty ones kept.
TEST(ScriptMethods, PageCallsAreQueuedAsTheirKinds) {
  testsupport::RecordingWindow window;
  Bridge bridge(window);
  bridge.QueueScriptCall("init('a')");
  bridge.QueueScriptCallback("cb", {"0", "ok", ""});
  auto first = bridge.TakeFirst();
  EXPECT_EQ(first->kind, PageRequestKind::CallScriptText);
  EXPECT_EQ(first->args, std::vector<std::string>{"init('a')"});
  auto second = bridge.TakeFirst();
  EXPECT_EQ(second->kind, PageRequestKind::CallFunction);
  EXPECT_EQ(second->args, (std::vector<std::string>{"cb", "0", "ok", ""}));
}

// The road a page's call takes: tagged JSON arguments, GetIDsOfNames,
// Invoke, the result back as JSON.
TEST(ScriptMethods, AppInterfaceCallRoundTripsThroughJson) {
  testsupport::RecordingWindow window;
  Bridge bridge(window);
  // Non-ASCII text, quotes and a backslash in the callback name check that JSON escaping survives
  // both the request and the reply.
  const std::string callback = "回调 \"q\" a\\b";
  cJSON* request = cJSON_CreateObject();
  cJSON_AddStringToObject(request, "Function", "Nobody");
  cJSON_AddStringToObject(request, "Callback", callback.c_str());
  cJSON_AddStringToObject(request, "SessionID", "s");
  cJSON_AddStringToObject(request, "ID", "i");
  cJSON_AddObjectToObject(request, "Para");
  char* requestText = cJSON_PrintUnformatted(request);
  // Arguments travel as a JSON array of {vt, value} objects, where vt is the VARTYPE number. Here
  // a single VT_BSTR carries the whole request object as text.
  cJSON* args = cJSON_CreateArray();
  cJSON* tagged = cJSON_CreateObject();
  cJSON_AddNumberToObject(tagged, "vt", VT_BSTR);
  cJSON_AddStringToObject(tagged, "value", requestText);
  cJSON_AddItemToArray(args, tagged);
  char* argsText = cJSON_PrintUnformatted(args);

  platform::DispatchArguments arguments;
  std::string error;
  ASSERT_TRUE(platform::DispatchArgumentsFromJson(argsText, arguments, error)) << error;
  VARIANT result;
  // The lower-case appInterface resolves through the case-insensitive table to the AppInterface
  // method.
  ASSERT_EQ(bridge.Invoke(IdOf(bridge, u"appInterface"), IID_NULL, 0,
                          DISPATCH_METHOD | DISPATCH_PROPERTYGET, arguments.Params(), &result,
                          nullptr, nullptr),
            S_OK);
  const std::string replyJson = platform::VariantToJson(result);
  cJSON_free(argsText);
  cJSON_Delete(args);
  cJSON_free(requestText);
  cJSON_Delete(request);

  // The reply is wrapped twice: a tagged {vt, value} object whose value is itself JSON text that
  // must be parsed again.
  cJSON* tag = cJSON_Parse(replyJson.c_str());
  ASSERT_NE(tag, nullptr) << replyJson;
  EXPECT_EQ(cJSON_GetObjectItem(tag, "vt")->valueint, VT_BSTR);
  cJSON* reply = cJSON_Parse(cJSON_GetObjectItem(tag, "value")->valuestring);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(std::string(cJSON_GetObjectItem(reply, "Callback")->valuestring), callback);
  // Alongside this Return value for the unknown function "Nobody", the reply echoes Callback byte
  // for byte.
  EXPECT_EQ(std::string(cJSON_GetObjectItem(reply, "Return")->valuestring), "2002000");
  cJSON_Delete(reply);
  cJSON_Delete(tag);
}

}  // namespace

namespace {

// Each kLog call writes only its last argument, as text, to the day's file in a log folder next to
// the program path, with a local-time stamp in front and CRLF at the end. The clock and program
// path are pinned so the file name and stamp can be computed, then reset afterwards.
TEST(ScriptMethods, LogWritesTheLastArgumentAsOneEntry) {
  testsupport::Sandbox box;
  platform::SetProgramFilePathForTest(box.At("bookshelf"));
  const std::time_t when = 1700000000;
  foundation::SetLogClockForTest([when] { return when; });
  {
    testsupport::RecordingWindow window;
    Bridge bridge(window);
    VARIANT r = Call(bridge, scriptid::kLog, {MakeVariantBstr(u"ignored"), MakeVariantBstr(u"页面 said \"hi\"")});
    EXPECT_EQ(r.vt, VT_NULL);
    // A non-string argument is logged in its text form.
    Call(bridge, scriptid::kLog, {MakeVariantI4(42)});
  }
  foundation::SetLogClockForTest({});
  platform::SetProgramFilePathForTest("");

  std::tm local{};
  // The expected name and stamp are built from the same fixed time in local time, so the check
  // holds in any time zone.
  localtime_r(&when, &local);
  char name[32];
  char stamp[32];
  std::strftime(name, sizeof name, "log/log%y%m%d.txt", &local);
  std::strftime(stamp, sizeof stamp, "%y-%m-%d %H:%M:%S : ", &local);
  EXPECT_EQ(box.ReadFile(name), std::string(stamp) + "页面 said \"hi\"\r\n" + stamp + "42\r\n");
}

}  // namespace
