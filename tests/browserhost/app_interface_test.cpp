/*
 * Tests the JSON command layer of CDialogIE_Interface through a subclass that records script calls
 * and answers two extra functions itself. Each test passes request text to ExecuteAppCommand. It
 * then compares the reply byte for byte with text built by Reply in the same tab-indented layout,
 * or it checks what was queued, what the handler received, or how many worker threads remain.
 * Every test builds its own Layer, so no queue or thread list carries over from one test to the
 * next.
 */
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <string>
#include <vector>

#include "browserhost/app_interface.h"
#include "tests/support/sandbox.h"

namespace {

// The layer with a page-call queue of its own and a handler for "Echo".
class Layer : public CDialogIE_Interface {
 public:
  Layer() : CDialogIE_Interface(AppServerSettings{}) {}
  // Records each script text rather than running it.
  void QueueScriptCall(const std::string& text) override { calls.push_back(text); }
  // Receives the functions that the base layer does not answer itself. header holds Function,
  // Callback, SessionID and ID in that order, plus a fifth entry. Returning false leaves the name
  // unknown, and the base then replies with Return 2002000 and an "undefined Function" message, as
  // in the Nobody case.
  bool ExecuteExtraCommand(std::string& result, std::string& request, cJSON* root,
                           const std::vector<std::string>& header, int& code,
                           std::string& message) override {
    seenHeader = header;
    seenRequest = request;
    const cJSON* para = cJSON_GetObjectItem(root, "Para");
    if (header[0] == "Echo") {
      const cJSON* text = cJSON_GetObjectItem(para, "Text");
      // A missing or non-string Text gives an empty reply string.
      result = cJSON_IsString(text) ? text->valuestring : "";
      code = 1002010;  // ignored: the result text is the whole reply
      return true;
    }
    // Sets code and message but leaves result empty. The base then builds its standard reply with
    // this Return value and Status 1, as the Fail case expects.
    if (header[0] == "Fail") {
      code = 1002011;
      message = "没有任务";
      return true;
    }
    return false;
  }
  std::vector<std::string> calls;
  std::vector<std::string> seenHeader;
  std::string seenRequest;
};

// Builds expected replies in cJSON's formatted layout: "{", one tab-indented "key":<tab>"value"
// line per member, then "}" with no final newline. For example, {{"Return","0"}} gives
// "{\n\t\"Return\":\t\"0\"\n}". Values go in raw, so they must hold no character that JSON would
// escape.
std::string Reply(std::vector<std::pair<const char*, std::string>> members) {
  std::string text = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    text += "\t\"" + std::string(members[i].first) + "\":\t\"" + members[i].second + "\"";
    // Every member line except the last ends with a comma.
    text += i + 1 < members.size() ? ",\n" : "\n";
  }
  return text + "}";
}

TEST(AppInterface, RepliesAreByteExact) {
  struct Case {
    const char* request;
    std::string reply;
  };
  // A request that fails to parse or lacks a key gets Return 1002000 and Status 1. Header members
  // are echoed only once the text parsed as an object, and only those present, in the fixed order
  // Function, Callback, SessionID, ID. The missing-key message names Function first, then ID, then
  // Para. DBAccess succeeds even with an array as Para.
  const Case kCases[] = {
      {"abc", Reply({{"Return", "1002000"}, {"Status", "1"}, {"Message", "JSON格式有错:abc"}})},
      // The rest of the text from where cJSON stopped.
      {R"({"Function":"A",  oops})",
       Reply({{"Return", "1002000"}, {"Status", "1"}, {"Message", "JSON格式有错:ops}"}})},
      {"", Reply({{"Return", "1002000"}, {"Status", "1"}, {"Message", "JSON格式有错:"}})},
      {R"({"Function":"F","Callback":"cb","SessionID":"s","ID":"i"})",
       Reply({{"Function", "F"}, {"Callback", "cb"}, {"SessionID", "s"}, {"ID", "i"},
              {"Return", "1002000"}, {"Status", "1"}, {"Message", "缺关键字: Para"}})},
      {R"({"Function":"F","Callback":"cb","SessionID":"s","Para":{}})",
       Reply({{"Function", "F"}, {"Callback", "cb"}, {"SessionID", "s"},
              {"Return", "1002000"}, {"Status", "1"}, {"Message", "缺关键字: ID"}})},
      {R"({"Para":{}})",
       Reply({{"Return", "1002000"}, {"Status", "1"}, {"Message", "缺关键字: Function"}})},
      {R"([1,2])",
       Reply({{"Return", "1002000"}, {"Status", "1"}, {"Message", "缺关键字: Function"}})},
      // Header keys in any letter case; values of another type echo as empty.
      {R"({"function":"Nobody","CALLBACK":"cb","sessionid":7,"Id":"i","para":{},"UID":"u"})",
       Reply({{"Function", "Nobody"}, {"Callback", "cb"}, {"SessionID", ""}, {"ID", "i"},
              {"Return", "2002000"}, {"Status", "1"},
              {"Message", "DesktopApp undefined Function:Nobody"}})},
      {R"({"Function":"authenticate","Callback":"c","SessionID":"s","ID":"i","Para":{}})",
       Reply({{"Function", "authenticate"}, {"Callback", "c"}, {"SessionID", "s"}, {"ID", "i"},
              {"Return", "0"}, {"Status", "0"}, {"Message", ""}})},
      {R"({"Function":"DBAccess","Callback":"c","SessionID":"s","ID":"i","Para":[]})",
       Reply({{"Function", "DBAccess"}, {"Callback", "c"}, {"SessionID", "s"}, {"ID", "i"},
              {"Return", "0"}, {"Status", "0"}, {"Message", ""}})},
      {R"({"Function":"Fail","Callback":"c","SessionID":"s","ID":"i","Para":{}})",
       Reply({{"Function", "Fail"}, {"Callback", "c"}, {"SessionID", "s"}, {"ID", "i"},
              {"Return", "1002011"}, {"Status", "1"}, {"Message", "没有任务"}})},
      // A handler's own text is the whole reply, whatever its code.
      {R"({"Function":"Echo","Callback":"c","SessionID":"s","ID":"i","Para":{"Text":"own reply"}})",
       "own reply"},
  };
  // One Layer answers every case in turn, so no expected reply may depend on an earlier request.
  Layer layer;
  for (const Case& c : kCases) {
    EXPECT_EQ(layer.ExecuteAppCommand(c.request), c.reply) << c.request;
  }
  // Count is the layer's page-request queue; none of these functions queues anything.
  EXPECT_EQ(layer.Count(), 0u) << "nothing queued";
}

TEST(AppInterface, HandlerGetsTheHeaderValuesAndTheRequestText) {
  Layer layer;
  const std::string request =
      R"({"Function":"Fail","Callback":"c","SessionID":"s","ID":"i","Para":{"x":1}})";
  layer.ExecuteAppCommand(request);
  // The four header values arrive in request order, followed by an empty fifth entry.
  EXPECT_EQ(layer.seenHeader, (std::vector<std::string>{"Fail", "c", "s", "i", ""}));
  // The handler gets the request text exactly as sent, not a re-serialized copy.
  EXPECT_EQ(layer.seenRequest, request);
}

TEST(AppInterface, NewWindowQueuesOneRequestWithItsSixValues) {
  Layer layer;
  const std::string missing =
      R"({"Function":"NewWindow","Callback":"c","SessionID":"s","ID":"i",)"
      R"j("Para":{"URL":"u","ID":"w1","Session":"0","Show":"1","JS_Start":"init('a')"}})j";
  // With one of the six Para strings absent, the reply names it and the queue stays empty. All six
  // are therefore checked before anything is queued.
  EXPECT_EQ(layer.ExecuteAppCommand(missing),
            Reply({{"Function", "NewWindow"}, {"Callback", "c"}, {"SessionID", "s"}, {"ID", "i"},
                   {"Return", "1002000"}, {"Status", "1"}, {"Message", "缺关键字: JS_Inject"}}));
  EXPECT_EQ(layer.Count(), 0u);

  // The function name and the Para keys ("url", "SESSION") are matched ignoring case. The reply
  // still echoes the name as it was sent.
  const std::string full =
      R"({"Function":"newwindow","Callback":"c","SessionID":"s","ID":"i",)"
      R"j("Para":{"url":"page.html","ID":"w1","SESSION":"0","Show":"1","JS_Start":"init('a')","JS_Inject":"var x=1;"}})j";
  EXPECT_EQ(layer.ExecuteAppCommand(full),
            Reply({{"Function", "newwindow"}, {"Callback", "c"}, {"SessionID", "s"}, {"ID", "i"},
                   {"Return", "0"}, {"Status", "0"}, {"Message", ""}}));
  ASSERT_EQ(layer.Count(), 1u);
  auto request = layer.TakeFirst();
  EXPECT_EQ(request->kind, PageRequestKind::OpenWindow);
  // args follow the order URL, ID, Session, Show, JS_Start, JS_Inject: six values, the number
  // OpenWindow needs in HasArgumentsForKind.
  EXPECT_EQ(request->args,
            (std::vector<std::string>{"page.html", "w1", "0", "1", "init('a')", "var x=1;"}));
  EXPECT_EQ(request->header, (std::vector<std::string>{"newwindow", "c", "s", "i", ""}));

  const std::string noObject =
      R"({"Function":"NewWindow","Callback":"c","SessionID":"s","ID":"i","Para":"x"})";
  // A Para that is a string rather than an object reports URL, the first of the six, as missing.
  EXPECT_NE(layer.ExecuteAppCommand(noObject).find("缺关键字: URL"), std::string::npos);
  EXPECT_EQ(layer.Count(), 0u);
}

// The request is built with cJSON so that the quote and backslashes are escaped correctly. The
// reply is parsed back rather than compared as text, so only the round trip of the value matters,
// not the layout.
TEST(AppInterface, ChineseQuoteAndBackslashComeBackUnchanged) {
  Layer layer;
  const std::string text = "语文 \"引号\" C:\\书\\一年级";
  cJSON* request = cJSON_CreateObject();
  cJSON_AddStringToObject(request, "Function", "Nobody");
  cJSON_AddStringToObject(request, "Callback", text.c_str());
  cJSON_AddStringToObject(request, "SessionID", "s");
  cJSON_AddStringToObject(request, "ID", "i");
  cJSON_AddObjectToObject(request, "Para");
  char* printed = cJSON_PrintUnformatted(request);
  const std::string reply = layer.ExecuteAppCommand(printed);
  cJSON_free(printed);
  cJSON_Delete(request);

  cJSON* parsed = cJSON_Parse(reply.c_str());
  // A null result means the reply was not valid JSON, for example because the quote in Callback
  // was left unescaped.
  ASSERT_NE(parsed, nullptr) << reply;
  EXPECT_STREQ(cJSON_GetObjectItem(parsed, "Callback")->valuestring, text.c_str());
  cJSON_Delete(parsed);
}

TEST(AppInterface, RequestThreadsAreJoinedAndReaped) {
  Layer layer;
  const std::string request =
      R"({"Function":"Authenticate","Callback":"c","SessionID":"s","ID":"i","Para":{}})";
  layer.ExecuteAppCommand(request);
  // Authenticate starts one worker thread per request.
  EXPECT_EQ(layer.RequestThreadCount(), 1u) << "one thread started";
  for (int i = 0; i < 50; ++i) layer.ExecuteAppCommand(request);
  // Finished threads are joined when the next one starts, so the list stays short.
  EXPECT_TRUE(testsupport::WaitFor([&] {
    layer.ExecuteAppCommand(request);
    return layer.RequestThreadCount() <= 2;
  }));
  // Joins every remaining worker, so the count is 0 before Layer is destroyed.
  layer.TerminateWorkerThreads();
  EXPECT_EQ(layer.RequestThreadCount(), 0u);
}

TEST(AppInterface, SettingsAreKeptAsGiven) {
  AppServerSettings settings;
  settings.server = "10.0.0.5";
  settings.root = "/app/";
  // Plain inherits the constructor that takes settings and ignores script calls.
  class Plain : public CDialogIE_Interface {
   public:
    using CDialogIE_Interface::CDialogIE_Interface;
    void QueueScriptCall(const std::string&) override {}
  } layer(settings);
  // Server and root come back unchanged, including the trailing slash of the root.
  EXPECT_EQ(layer.GetServer(), "10.0.0.5");
  EXPECT_EQ(layer.GetUri(), "/app/");
}

}  // namespace
