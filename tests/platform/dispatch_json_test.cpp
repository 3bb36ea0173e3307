/*
 * Tests the conversion between JSON argument lists and COM dispatch arguments. Each argument is a
 * tagged object: its "vt" number picks the VARIANT type and its "value" carries the data.
 * DispatchArgumentsFromJson fills a DispatchArguments whose Params() is a DISPPARAMS, and
 * VariantToJson prints one VARIANT back in the same tagged form. The cases cover argument order,
 * every accepted tag, the reason given for each refusal, moves, the printing of unusual values and
 * a form that takes a parsed cJSON node.
 */
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <string>

#include "platform/com/dispatch_json.h"

namespace {

// DISPPARAMS holds arguments last first, so the list's first item lands in rgvarg[2] and its last
// in rgvarg[0]. No named arguments are produced.
TEST(DispatchJson, ArgumentsArriveInReverseOrder) {
  platform::DispatchArguments args;
  std::string error;
  ASSERT_TRUE(platform::DispatchArgumentsFromJson(
      R"([{"vt":8,"value":"first"},{"vt":3,"value":2},{"vt":11,"value":true}])", args, error))
      << error;
  DISPPARAMS* p = args.Params();
  ASSERT_EQ(p->cArgs, 3u);
  EXPECT_EQ(p->cNamedArgs, 0u);
  EXPECT_EQ(p->rgvarg[0].vt, VT_BOOL);
  EXPECT_EQ(p->rgvarg[0].boolVal, VARIANT_TRUE);
  EXPECT_EQ(p->rgvarg[1].vt, VT_I4);
  EXPECT_EQ(p->rgvarg[1].lVal, 2);
  EXPECT_EQ(p->rgvarg[2].vt, VT_BSTR);
  EXPECT_EQ(p->rgvarg[2].bstrVal, u"first");
}

TEST(DispatchJson, EmptyListGivesNoArguments) {
  platform::DispatchArguments args;
  std::string error;
  ASSERT_TRUE(platform::DispatchArgumentsFromJson("[]", args, error));
  EXPECT_EQ(args.Params()->cArgs, 0u);
}

TEST(DispatchJson, EveryTagBecomesItsVariant) {
  struct Case {
    const char* json;
    VARTYPE vt;
    const char* check;  // what the value must be, as VariantToJson prints it
  };
  // Tag 0 needs no "value" key. 4294967296 is 2^32, too large for 32 bits, which is why it is
  // given tag 20. A JSON object under tag 9 becomes VT_DISPATCH but prints back with a null value.
  static const Case kCases[] = {
      {R"({"vt":0})", VT_EMPTY, R"({"vt":0})"},
      {R"({"vt":1,"value":null})", VT_NULL, R"({"vt":1,"value":null})"},
      {R"({"vt":2,"value":-32768})", VT_I2, R"({"vt":2,"value":-32768})"},
      {R"({"vt":3,"value":2147483647})", VT_I4, R"({"vt":3,"value":2147483647})"},
      {R"({"vt":22,"value":-5})", VT_INT, R"({"vt":22,"value":-5})"},
      {R"({"vt":17,"value":255})", VT_UI1, R"({"vt":17,"value":255})"},
      {R"({"vt":20,"value":4294967296})", VT_I8, R"({"vt":20,"value":4294967296})"},
      {R"({"vt":5,"value":800.5})", VT_R8, R"({"vt":5,"value":800.5})"},
      {R"({"vt":4,"value":0.25})", VT_R4, R"({"vt":4,"value":0.25})"},
      {R"({"vt":11,"value":false})", VT_BOOL, R"({"vt":11,"value":false})"},
      {R"({"vt":8,"value":"中文\"\\"})", VT_BSTR, R"({"vt":8,"value":"中文\"\\"})"},
      {R"({"vt":9,"value":{}})", VT_DISPATCH, R"({"vt":9,"value":null})"},
  };
  for (const Case& c : kCases) {
    std::string json = std::string("[") + c.json + "]";
    platform::DispatchArguments args;
    std::string error;
    ASSERT_TRUE(platform::DispatchArgumentsFromJson(json, args, error)) << c.json << ": " << error;
    ASSERT_EQ(args.Params()->cArgs, 1u) << c.json;
    const VARIANT& v = args.Params()->rgvarg[0];
    EXPECT_EQ(v.vt, c.vt) << c.json;
    EXPECT_EQ(platform::VariantToJson(v), c.check) << c.json;
  }
}

TEST(DispatchJson, MalformedArgumentsAreRefusedWithAReason) {
  struct Case {
    const char* json;
    const char* reason;  // must occur in the error text
  };
  // Errors number arguments from 1. 2147483648 is one past the I4 maximum, 40000 is above the I2
  // maximum of 32767 and -1 is below the UI1 minimum. cJSON holds numbers as doubles, where
  // 9223372036854775807 rounds up to 2^63, past the I8 maximum. 1e39 exceeds the float range and
  // 3e415 the double range. 16392 is VT_BYREF|VT_BSTR. 70000 does not fit the 16 bits of a
  // VARTYPE.
  static const Case kCases[] = {
      {"", "not JSON"},
      {"[", "not JSON"},
      {R"({"vt":8})", "not a JSON array"},
      {R"([1])", "argument 1: not a tagged value"},
      {R"([{"value":1}])", "argument 1: \"vt\""},
      {R"([{"vt":"8","value":"x"}])", "argument 1: \"vt\""},
      {R"([{"vt":8,"value":"a"},{"vt":8,"value":3}])", "argument 2: value is not a string"},
      {R"([{"vt":3,"value":2147483648}])", "out of range"},
      {R"([{"vt":2,"value":40000}])", "out of range"},
      {R"([{"vt":17,"value":-1}])", "out of range"},
      {R"([{"vt":20,"value":9223372036854775807}])", "out of range"},
      {R"([{"vt":3,"value":1.5}])", "not an integer"},
      {R"([{"vt":3,"value":"7"}])", "not a number"},
      {R"([{"vt":11,"value":1}])", "not true or false"},
      {R"([{"vt":4,"value":1e39}])", "does not fit"},
      {R"([{"vt":5,"value":3e415}])", "does not fit"},
      {R"([{"vt":16392,"value":"x"}])", "cannot be passed"},
      {R"([{"vt":70000,"value":1}])", "\"vt\""},
  };
  for (const Case& c : kCases) {
    platform::DispatchArguments args;
    // The argument added here shows that a failure clears earlier contents rather than leaving
    // them.
    args.Append(MakeVariantI4(9));  // must be emptied by the failure
    std::string error;
    EXPECT_FALSE(platform::DispatchArgumentsFromJson(c.json, args, error)) << c.json;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " gave: " << error;
    EXPECT_EQ(args.Params()->cArgs, 0u) << c.json;
  }
}

// Append takes arguments in script order, and Params() reverses them as parsing does. Params() on
// the moved-to object still finds both strings.
TEST(DispatchJson, AppendKeepsScriptOrderAndParamsFollowMoves) {
  platform::DispatchArguments args;
  args.Append(MakeVariantBstr(u"a"));
  args.Append(MakeVariantBstr(u"b"));
  platform::DispatchArguments moved = std::move(args);
  DISPPARAMS* p = moved.Params();
  ASSERT_EQ(p->cArgs, 2u);
  EXPECT_EQ(p->rgvarg[0].bstrVal, u"b");
  EXPECT_EQ(p->rgvarg[1].bstrVal, u"a");
}

TEST(DispatchJson, ResultValuesBecomeTaggedJson) {
  struct Case {
    VARIANT value;
    const char* json;
  };
  // A boolVal of 1 is not VARIANT_TRUE, yet it prints true, so any non-zero value counts as true.
  // JSON has no NaN, so NaN prints as null. VT_CY has no printed form and gets a null value. A
  // lone high surrogate becomes the replacement character.
  VARIANT boolOne;
  boolOne.vt = VT_BOOL;
  boolOne.boolVal = 1;
  VARIANT nan;
  nan.vt = VT_R8;
  nan.dblVal = 0.0 / 0.0;
  VARIANT unknownType;
  unknownType.vt = VT_CY;
  const Case kCases[] = {
      {VARIANT{}, R"({"vt":0})"},
      {MakeVariantNull(), R"({"vt":1,"value":null})"},
      {MakeVariantI4(-1002000), R"({"vt":3,"value":-1002000})"},
      {boolOne, R"({"vt":11,"value":true})"},
      {MakeVariantBool(false), R"({"vt":11,"value":false})"},
      {MakeVariantBstr(u"line\nquote\" 中"), R"({"vt":8,"value":"line\nquote\" 中"})"},
      {MakeVariantBstr(std::u16string(1, char16_t(0xD800))), "{\"vt\":8,\"value\":\"\xEF\xBF\xBD\"}"},
      {nan, R"({"vt":5,"value":null})"},
      {unknownType, R"({"vt":6,"value":null})"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(platform::VariantToJson(c.value), c.json) << c.json;
  }
}

// The node form takes the array node directly. A missing key gives a null node, which is refused.
TEST(DispatchJson, NodeFormTakesAnArrayInsideALargerBody) {
  cJSON* body = cJSON_Parse(R"({"name":"TestIt","args":[{"vt":8,"value":"x"},{"vt":3,"value":7}]})");
  ASSERT_NE(body, nullptr);
  platform::DispatchArguments args;
  std::string error;
  EXPECT_TRUE(platform::DispatchArgumentsFromJsonNode(cJSON_GetObjectItem(body, "args"), args, error));
  EXPECT_EQ(args.Params()->cArgs, 2u);
  EXPECT_FALSE(platform::DispatchArgumentsFromJsonNode(cJSON_GetObjectItem(body, "none"), args, error));
  cJSON_Delete(body);
}

}  // namespace
