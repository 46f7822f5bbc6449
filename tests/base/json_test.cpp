/*
 * Checks the JSON reader, its compact and styled writers and the JValue tree between them, mostly
 * by running tables of cases and comparing exact text. An accepted input goes through ParseJson
 * into a JValue and out again through WriteJson, so a reader case also depends on the compact
 * writer, while a rejected input is judged by message and byte position. The value tests build or
 * parse trees and often write one out to compare it whole. Random input goes to the property check
 * that the fuzzer uses. The tests share only constant tables and helpers, so their order does not
 * matter.
 */
#include "base/json.h"

#include "tests/base/fuzz/fuzz_targets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Folds a parse failure into the returned text, so a case that should have been accepted shows the
// reader's message and position in the mismatch instead of just an empty result. A successful
// result ends in the line feed that WriteJson adds, which callers must allow for.
std::string Compact(const char* text) {
  JValue value;
  gc::JsonError error;
  if (!ParseJson(text, value, &error)) {
    return "FAILED: " + error.message + " @" + std::to_string(error.position);
  }
  return WriteJson(value);
}

// Looks below GC_SOURCE_DIR, or below the working directory when that variable is not set. A
// missing file is recorded as a failure but does not end the test, because the fatal ASSERT macros
// cannot be used in a function that returns a value; the caller then gets an empty string.
std::string ReadDataFile(const std::string& name) {
  const char* root = std::getenv("GC_SOURCE_DIR");
  std::string path = std::string(root ? root : ".") + "/tests/base/data/" + name;
  // Binary mode keeps Windows from translating line ends, which the byte-exact comparisons with
  // writer output rely on.
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// ---------------------------------------------------------------------------
// Reader: accepted texts, shown through the compact writer.

struct ReadCase {
  const char* name;
  const char* input;
  const char* expected;  // compact text without its final line feed
};

const ReadCase kReadCases[] = {
    {"empty object", "{}", "{}"},
    {"blanks around", " \t\r\n[ ] \n", "[]"},
    {"text after the first value is ignored", "{} trailing [", "{}"},
    {"two numbers keep the first", "1 2", "1"},
    {"top-level scalars", "true", "true"},
    {"null", "null", "null"},
    {"nested", "[1,[2,[3,{}]],{\"a\":[]}]", "[1,[2,[3,{}]],{\"a\":[]}]"},
    {"trailing comma in an object", "{\"a\":1,}", "{\"a\":1}"},
    {"repeated member: last wins", "{\"a\":1,\"a\":2}", "{\"a\":2}"},
    {"repeated member replaces a container", "{\"a\":[1],\"a\":{}}", "{\"a\":{}}"},
    // Byte-wise order: upper case first, a prefix before its extensions, UTF-8 last.
    {"members in byte order", "{\"b\":1,\"ab\":2,\"a\":3,\"B\":4,\"\\u00e9\":5}",
     "{\"B\":4,\"a\":3,\"ab\":2,\"b\":1,\"\xC3\xA9\":5}"},
    {"block comment", "/*x*/{}", "{}"},
    {"line comment", "// note\n{}", "{}"},
    {"hash then slash is a line comment", "#/x\n{}", "{}"},
    {"introducer and next byte are skipped", "#1 2", "2"},
    {"semicolon introducer", ";x[;*a*/1]", "[1]"},
    {"comments between tokens", "{\"a\"/*1*/:/*2*/1//x\n,\"b\":2}", "{\"a\":1,\"b\":2}"},
    {"block comment runs to the end", "[1]/* open", "[1]"},
    // Numbers.
    {"negative integer", "-42", "-42"},
    {"lone minus is zero", "-", "0"},
    {"2^63 wraps to -2^63", "9223372036854775808", "-9223372036854775808"},
    {"2^64+1 wraps to 1", "18446744073709551617", "1"},
    {"real stops at an unusable byte", "1.5-3", "1.5"},
    {"real written with six digits", "3.14159265", "3.14159"},
    {"integral real has no point", "2.0", "2"},
    {"tenth", "0.1", "0.1"},
    {"exponent form", "1234567.0", "1.23457e+06"},
    {"small exponent", "0.0000125", "1.25e-05"},
    {"exponent without point", "1e3", "1000"},
    {"dangling exponent", "[1e]", "[1]"},
    {"negative zero", "-0.0", "-0"},
    {"overflow is infinite and reads back", "[1e400,-1e400,1e+9999]", "[1e+9999,-1e+9999,1e+9999]"},
    {"underflow is zero", "1e-400", "0"},
    // Strings.
    {"simple escapes", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\\"\\\\/\\b\\f\\n\\r\\t\""},
    {"two-byte code point", "\"\\u00e9\"", "\"\xC3\xA9\""},
    {"three-byte code point", "\"\\u4E2D\"", "\"\xE4\xB8\xAD\""},
    {"surrogates stay separate", "\"\\ud83d\\ude00\"", "\"\xED\xA0\xBD\xED\xB8\x80\""},
    {"ascii escape", "\"\\u0041b\"", "\"Ab\""},
    {"NUL escape cuts the text", "\"x\\u0000y\"", "\"x\""},
    // The four bytes are scanned like "%x": blanks, sign and 0x are taken.
    {"hex field with blank", "\"\\u 41 z\"", "\"Az\""},
    {"hex field with plus", "\"\\u+041\"", "\"A\""},
    {"hex field with 0x", "\"\\u0x41\"", "\"A\""},
    {"hex field stops early", "\"\\u41zzb\"", "\"Ab\""},
    {"negative hex appends nothing", "\"a\\u-001b\"", "\"ab\""},
    {"raw bytes pass through", "\"\x01\x7F\xFF\"", "\"\x01\x7F\xFF\""},
    {"member name escapes", "{\"a\\tb\":1}", "{\"a\\tb\":1}"},
};

TEST(JsonReader, AcceptsTheDialect) {
  for (const ReadCase& c : kReadCases) {
    // The line feed is added here so that the table can leave it out of each row.
    EXPECT_EQ(Compact(c.input), std::string(c.expected) + "\n") << c.name;
  }
}

// ---------------------------------------------------------------------------
// Reader: rejected texts, with the diagnostic and its byte position.

struct FailCase {
  const char* name;
  const char* input;
  const char* message;
  // Zero-based byte offset into the input, not a character or line count. For an unfinished text
  // it can equal the length, as with "[1,2", which fails at 4.
  size_t position;
};

// The wording is compared exactly, so changing a message in the reader means changing it here and
// in the table below.
const char kValueExpected[] = "Syntax error: value, object or array expected.";
const char kBadEscape[] = "Bad escape sequence in string";

// Where the position points depends on the kind of error. A missing separator is reported at the
// byte found in its place, after blanks: in {"a" 1} that is the 1, at offset 5. A bad number is
// reported at the start of its token, so [12-3] gives 1. A bad escape is reported just after its
// letter: in "a\x" the quote is byte 0, the backslash 2 and the x 3, giving 4. A string without a
// closing quote fails as a missing value at its opening quote, even when it also holds a cut
// escape.
const FailCase kFailCases[] = {
    {"empty text", "", kValueExpected, 0},
    {"blanks only", "  \n", kValueExpected, 3},
    {"comment only", "/* x */", kValueExpected, 7},
    {"trailing comma in an array", "[1,2,]", kValueExpected, 5},
    {"comment is not skipped before an empty array's bracket", "[/*c*/]", kValueExpected, 6},
    {"missing comma in array", "[1 2]", "Missing ',' or ']' in array declaration", 3},
    {"unclosed array", "[1,2", "Missing ',' or ']' in array declaration", 4},
    {"member name not a string", "{1:2}", "Missing '}' or object member name", 1},
    {"double comma in object", "{\"a\":1,,}", "Missing '}' or object member name", 7},
    {"missing colon", "{\"a\" 1}", "Missing ':' after object member name", 5},
    {"missing comma in object", "{\"a\":1 \"b\":2}", "Missing ',' or '}' in object declaration", 7},
    {"unclosed object", "{\"a\":1", "Missing ',' or '}' in object declaration", 6},
    {"missing member value", "{\"a\":}", kValueExpected, 5},
    {"inner minus", "[12-3]", "'12-3' is not a number.", 1},
    {"inner plus", "1+2", "'1+2' is not a number.", 0},
    {"leading plus", "[+1]", kValueExpected, 1},
    {"minus point", "[-.]", "'-.' is too large or not a number.", 1},
    {"minus exponent", "-e5", "'-e5' is too large or not a number.", 0},
    {"unterminated string", "\"abc", kValueExpected, 0},
    {"unknown escape", "\"a\\x\"", kBadEscape, 4},
    {"short unicode escape", "\"\\u12\"", kBadEscape, 3},
    {"unicode escape without digits", "[\"\\uzzzz\"]", kBadEscape, 4},
    {"unicode escape with sign only", "\"\\u-  z\"", kBadEscape, 3},
    {"escape error in a member name", "{\"\\q\":1}", kBadEscape, 4},
    {"truncated unicode escape at the end", "\"\\u12", kValueExpected, 0},
    {"truncated true", "tru", kValueExpected, 0},
    {"misspelt false", "[fals]", kValueExpected, 1},
    {"tilde", "~", kValueExpected, 0},
    {"high byte", "\xC3\xA9", kValueExpected, 0},
    {"bare word", "{\"a\":yes}", kValueExpected, 5},
};

TEST(JsonReader, RejectsWithDiagnostic) {
  for (const FailCase& c : kFailCases) {
    // A fresh value and error for each row keep a message or position left by the previous row
    // from satisfying this one.
    JValue value;
    gc::JsonError error;
    EXPECT_FALSE(ParseJson(c.input, value, &error)) << c.name;
    EXPECT_EQ(error.message, c.message) << c.name;
    EXPECT_EQ(error.position, c.position) << c.name;
    EXPECT_FALSE(ParseJson(c.input, value)) << c.name;  // the plain form agrees
  }
}

TEST(JsonReader, NullTextLeavesValueUntouched) {
  // Starting from 7 instead of a null value makes any write or reset by the failing call visible.
  JValue value(7);
  EXPECT_FALSE(ParseJson(nullptr, value));
  EXPECT_EQ(value.Kind(), JValue::kInteger);
  EXPECT_EQ(value.ToInt(), 7);
}

// A failed parse is not rolled back, so callers must not take a non-null value as a sign of
// success. Here the reader stops at the x, yet "a" is complete and "b" already holds the 2 plus a
// slot for the element that failed.
TEST(JsonReader, FailureKeepsWhatWasRead) {
  JValue value;
  EXPECT_FALSE(ParseJson("{\"a\":1,\"b\":[2,x]}", value));
  EXPECT_EQ(value.Get("a").ToInt(), 1);
  EXPECT_EQ(value.Get("b").Size(), 2);  // the element being read was created
}

TEST(JsonReader, RealTokenLengthLimit) {
  // Two bytes for "1." and 510 digits make exactly the longest real token that is accepted; one
  // more digit below crosses the limit.
  std::string ok = "1." + std::string(510, '5');  // 512 bytes
  JValue value;
  ASSERT_TRUE(ParseJson(ok.c_str(), value));
  EXPECT_EQ(value.Kind(), JValue::kReal);
  EXPECT_NEAR(value.ToDouble(), 1.5555555, 1e-6);

  std::string long_token = ok + "5";  // 513 bytes
  gc::JsonError error;
  EXPECT_FALSE(ParseJson(long_token.c_str(), value, &error));
  // The whole 513-byte token must appear in the message, so the diagnostic may not be cut to the
  // size of a number buffer.
  EXPECT_EQ(error.message, "'" + long_token + "' is too large or not a number.");
  EXPECT_EQ(error.position, 0u);

  // An integer token has no length limit (it simply wraps).
  EXPECT_TRUE(ParseJson(std::string(600, '1').c_str(), value));
  // 600 ones are far beyond 64 bits, so only the kind is checked and not the wrapped value.
  EXPECT_EQ(value.Kind(), JValue::kInteger);
}

TEST(JsonReader, NestingLimit) {
  // Builds balanced brackets, so depth is the only thing that can make the text fail: nested(2) is
  // "[[]]".
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  JValue value;
  EXPECT_TRUE(ParseJson(nested(gc::kMaxJsonDepth).c_str(), value));

  gc::JsonError error;
  EXPECT_FALSE(ParseJson(nested(gc::kMaxJsonDepth + 1).c_str(), value, &error));
  // With one bracket per level, the first one too many sits at offset kMaxJsonDepth, since offsets
  // start at 0. The position therefore proves that the reader stopped at the limit and did not
  // first run through the rest of the text.
  EXPECT_EQ(error.position, static_cast<size_t>(gc::kMaxJsonDepth));
  EXPECT_NE(error.message.find("nested"), std::string::npos) << error.message;

  // A megabyte of brackets, and of object openers, fail at the limit instead of the stack.
  EXPECT_FALSE(ParseJson(std::string(1 << 20, '[').c_str(), value, &error));
  EXPECT_EQ(error.position, static_cast<size_t>(gc::kMaxJsonDepth));
  std::string objects;
  // Objects nest through their member values, a different path from array elements, so the limit
  // has to hold there as well. This makes 174762 unclosed openers.
  for (int i = 0; i < (1 << 20) / 6; ++i) objects += "{\"a\":";
  EXPECT_FALSE(ParseJson(objects.c_str(), value));
}

// Random texts never crash the reader, and whatever it accepts the writers
// turn into texts that read back (the checks are shared with the fuzzer).
TEST(JsonReader, RandomBytesNeverBreakIt) {
  // Mostly structural bytes, plus letters and digits that begin literals, numbers and escapes.
  // Uniformly random bytes would nearly always fail at the first one and never reach the deeper
  // paths.
  const char kPieces[] = "{}[],:\"\\u0aE.-+e#/*;\n tfnrl9\x80";
  // The fixed seed gives the same texts on every run, so a failure can be repeated and the count
  // checked at the end stays stable.
  std::mt19937 random(12345);
  int parsed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    size_t length = random() % 64;
    for (size_t i = 0; i < length; ++i) {
      // About one byte in four comes from the range 1 to 255. Zero is left out because the reader
      // takes a C string and would stop there. The subtraction below keeps the terminator of
      // kPieces from being picked for the same reason.
      text += random() % 4 == 0 ? static_cast<char>(random() % 255 + 1)
                                : kPieces[random() % (sizeof kPieces - 1)];
    }
    JValue value;
    if (ParseJson(text.c_str(), value)) ++parsed;
    // Runs for rejected texts too, since the check also requires a failure to carry a message and
    // a position inside the text. ASSERT stops at the first bad text instead of reporting
    // thousands.
    ASSERT_EQ(gc::CheckJsonInput(reinterpret_cast<const uint8_t*>(text.data()), text.size()), "")
        << text;
  }
  EXPECT_GT(parsed, 500);  // the generator does reach the value paths
}

// ---------------------------------------------------------------------------
// Writers.

TEST(JsonWriter, GoldenFiles) {
  // Each name stands for three data files: the .json input and the exact .compact and .styled
  // outputs. A deliberate change to either writer's layout means updating the matching files.
  for (const char* name : {"config", "layout"}) {
    std::string input = ReadDataFile(std::string(name) + ".json");
    JValue value;
    gc::JsonError error;
    ASSERT_TRUE(ParseJson(input.c_str(), value, &error)) << name << ": " << error.message << " @"
                                                         << error.position;
    EXPECT_EQ(WriteJson(value), ReadDataFile(std::string(name) + ".compact")) << name;
    EXPECT_EQ(WriteStyledJson(value), ReadDataFile(std::string(name) + ".styled")) << name;
  }
}

struct StyledCase {
  const char* name;
  const char* input;
  const char* expected;
};

// A line of simple elements costs 2 per element, 2 more, and the written length of each element,
// and may reach 74. For the 24 ones that is 2 * 24 + 2 + 24 = 74, which stays on one line, while
// 25 ones give 77 and break. Strings count with their quotes, so 32 letters cost 34. A non-empty
// container as an element forces the break whatever the length. A non-empty object starts with its
// own line feed, which is why an indented but otherwise blank line appears before it inside an
// array.
const StyledCase kStyledCases[] = {
    {"empty object", "{}", "{}\n"},
    {"empty array", "[]", "[]\n"},
    {"scalar", "\"x\"", "\"x\"\n"},
    {"object with a short array", "{\"a\":1,\"b\":[1,2]}",
     "\n{\n\t\"a\" : 1,\n\t\"b\" : [ 1, 2 ]\n}\n"},
    {"nested object opens on its own line", "{\"a\":{\"b\":null}}",
     "\n{\n\t\"a\" : \n\t{\n\t\t\"b\" : null\n\t}\n}\n"},
    {"24 elements fit one line", "[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]",
     "[ 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 ]\n"},
    {"25 elements take a line each", "[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]",
     "\n[\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,"
     "\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,\n\t1,\n\t1\n]\n"},
    {"empty containers stay on one line", "[{},[],{}]", "[ {}, [], {} ]\n"},
    {"a non-empty object breaks the array", "[{\"a\":1}]",
     "\n[\n\t\n\t{\n\t\t\"a\" : 1\n\t}\n]\n"},
    {"a non-empty array breaks the array", "[[1],2]", "\n[\n\t[ 1 ],\n\t2\n]\n"},
    // Line length 2 * 2 + 2 + 34 + 34 = 74.
    {"line of 74 stays", "[\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\",\"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\"]",
     "[ \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\", \"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\" ]\n"},
    {"line of 75 breaks", "[\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\",\"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\"]",
     "\n[\n\t\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\",\n\t\"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\"\n]\n"},
    // The pending texts of the inner array must not leak into the outer one.
    {"nested decisions", "[[\"x\",\"y\"],[true]]", "\n[\n\t[ \"x\", \"y\" ],\n\t[ true ]\n]\n"},
};

TEST(JsonWriter, StyledLayout) {
  for (const StyledCase& c : kStyledCases) {
    JValue value;
    ASSERT_TRUE(ParseJson(c.input, value)) << c.name;
    EXPECT_EQ(WriteStyledJson(value), c.expected) << c.name;
  }
}

TEST(JsonWriter, Quoting) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
    const char* reads_back;
  } cases[] = {
      {"plain", "abc", "\"abc\"", "abc"},
      {"windows path", "C:\\Program Files\\x", "\"C:\\\\Program Files\\\\x\"", "C:\\Program Files\\x"},
      {"escape passes through", "\\u0041", "\"\\u0041\"", "A"},
      {"trailing backslash", "a\\", "\"a\\\\\"", "a\\"},
      // Passing these through would write an escape the reader rejects.
      {"backslash u without hex", "D:\\upload", "\"D:\\\\upload\"", "D:\\upload"},
      {"backslash u cut short", "\\u12", "\"\\\\u12\"", "\\u12"},
      {"backslash u before a tab", "\\u\t041", "\"\\\\u\\t041\"", "\\u\t041"},
      {"controls", "\"\b\f\n\r\t\x01", "\"\\\"\\b\\f\\n\\r\\t\x01\"", "\"\b\f\n\r\t\x01"},
  };
  for (const Case& c : cases) {
    JValue value(c.text);
    EXPECT_EQ(WriteJson(value), std::string(c.expected) + "\n") << c.name;
    JValue object;
    // Member names must follow the same quoting rules as string values, so each text is also tried
    // as a name.
    object.Member(c.text) = 1;
    EXPECT_EQ(WriteJson(object), "{" + std::string(c.expected) + ":1}\n") << c.name;
    JValue back;
    ASSERT_TRUE(ParseJson(c.expected, back)) << c.name;
    EXPECT_STREQ(back.ToText(), c.reads_back) << c.name;
  }
}

// Members are added out of order, and the writer must still emit them in byte order. NaN has no
// JSON form and becomes null, and a null text pointer is written as an empty string.
TEST(JsonWriter, ScalarsAndOutputForm) {
  JValue value;
  value.Member("nan") = std::nan("");
  value.Member("int") = static_cast<int64_t>(std::numeric_limits<int64_t>::min());
  value.Member("absent text") = JValue(static_cast<const char*>(nullptr));
  value.Member("empty array") = JValue::OfType(JValue::kArray);
  value.Member("empty object") = JValue::OfType(JValue::kObject);
  value.Member("flag") = false;
  value.Member("real") = 1e300;
  const char kExpected[] =
      "{\"absent text\":\"\",\"empty array\":[],\"empty object\":{},\"flag\":false,"
      "\"int\":-9223372036854775808,\"nan\":null,\"real\":1e+300}\n";
  // The old content must be replaced and not appended to. The call also returns the finished text,
  // so both the returned pointer and the string are compared.
  std::string out = "old content";
  EXPECT_STREQ(WriteJson(value, out), kExpected);
  EXPECT_EQ(out, kExpected);
  EXPECT_EQ(WriteJson(value), kExpected);
}

// ---------------------------------------------------------------------------
// Values.

TEST(JValue, MutableLookupsCreateWhatIsMissing) {
  // Starts as an integer to show that Member turns any other kind into an object before adding the
  // name, without a separate step by the caller.
  JValue value(5);
  JValue& x = value.Member("x");
  EXPECT_EQ(x.Kind(), JValue::kNull);
  EXPECT_EQ(value.Kind(), JValue::kObject);
  EXPECT_EQ(value.Size(), 1);
  EXPECT_TRUE(value.HasMember("x"));

  JValue array;
  // Writing index 3 of a null value makes it an array of four, with elements 0 to 2 filled in as
  // null.
  array.Item(3) = "d";
  EXPECT_EQ(array.Kind(), JValue::kArray);
  EXPECT_EQ(array.Size(), 4);
  EXPECT_EQ(array.Get(0).Kind(), JValue::kNull);
  EXPECT_STREQ(array.Get(3).ToText(), "d");
  array.Item(-5) = 9;  // a negative index means the first element
  EXPECT_EQ(array.Get(0).ToInt(), 9);
  EXPECT_EQ(array.Size(), 4);

  array.Member("k") = 1;  // changing the kind drops the old content
  EXPECT_EQ(WriteJson(array), "{\"k\":1}\n");
}

TEST(JValue, ReadOnlyLookupsChangeNothing) {
  JValue value;
  ASSERT_TRUE(ParseJson("{\"a\":[1,2],\"s\":\"t\"}", value));
  const JValue& missing = value.Get("zz");
  // Comparing addresses proves more than comparing kinds: a failed lookup must hand back the one
  // shared null, not a new or inserted element. A wrong kind, an index outside the array and a
  // null name all end the same way, so chains of Get need no checks between them.
  EXPECT_EQ(&missing, &JValue::Null());
  EXPECT_EQ(&value.Get("a").Get(2), &JValue::Null());
  EXPECT_EQ(&value.Get("a").Get(-1), &JValue::Null());
  EXPECT_EQ(&value.Get("s").Get("a"), &JValue::Null());
  EXPECT_EQ(&value.Get(nullptr), &JValue::Null());
  EXPECT_FALSE(value.HasMember("zz"));
  EXPECT_FALSE(value.Get("a").HasMember("0"));
  EXPECT_EQ(value.Get("a").Get(1).ToInt(), 2);
  // The tree must still write as it was read, which shows that none of the lookups above added
  // anything.
  EXPECT_EQ(WriteJson(value), "{\"a\":[1,2],\"s\":\"t\"}\n");
  EXPECT_EQ(JValue::Null().Kind(), JValue::kNull);
}

TEST(JValue, MemberNames) {
  // The starting entry shows that MemberNames appends to the caller's vector. Names arrive in byte
  // order, so "b" read before "a" comes out after it.
  std::vector<std::string> names = {"kept"};
  JValue value;
  ASSERT_TRUE(ParseJson("{\"b\":1,\"a\":2}", value));
  EXPECT_TRUE(value.MemberNames(names));
  EXPECT_EQ(names, (std::vector<std::string>{"kept", "a", "b"}));

  // "{}" read from text has no map yet; after a Member call it has one.
  JValue empty;
  ASSERT_TRUE(ParseJson("{}", empty));
  EXPECT_FALSE(empty.MemberNames(names));
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_FALSE(empty.ToBool());
  JValue created;
  created.Member("x");
  EXPECT_TRUE(created.MemberNames(names));
  EXPECT_EQ(names.back(), "x");
  EXPECT_FALSE(JValue(3).MemberNames(names));
  // Four entries are "kept", "a", "b" and "x": the calls that returned false added nothing.
  EXPECT_EQ(names.size(), 4u);
}

TEST(JValue, CopiesAreDeepAndAssignmentIsSafe) {
  JValue original;
  ASSERT_TRUE(ParseJson("{\"a\":{\"b\":[1,\"x\"]},\"t\":\"text\"}", original));
  JValue copy = original;
  // Changes a nested element as well as a top-level one, since a copy that shared its inner
  // containers would still pass with only the second change.
  copy.Member("a").Member("b").Item(1) = "changed";
  copy.Member("t") = 3;
  EXPECT_EQ(WriteJson(original), "{\"a\":{\"b\":[1,\"x\"]},\"t\":\"text\"}\n");

  copy = copy;  // self-assignment keeps the value
  EXPECT_EQ(copy.Get("t").ToInt(), 3);

  // Assigning a value its own child must not read freed memory.
  JValue tree = original;
  // The source lives inside the destination, so the assignment has to secure the child before it
  // releases the old tree. The move two lines further on has the same overlap.
  tree = tree.Get("a");
  EXPECT_EQ(WriteJson(tree), "{\"b\":[1,\"x\"]}\n");
  tree = std::move(tree.Member("b"));
  EXPECT_EQ(WriteJson(tree), "[1,\"x\"]\n");

  JValue moved = std::move(tree);
  // A moved-from value is promised to be null here, which is stronger than the usual valid but
  // unspecified state.
  EXPECT_EQ(tree.Kind(), JValue::kNull);
  EXPECT_EQ(moved.Size(), 2);
  moved.Clear();
  EXPECT_EQ(moved.Kind(), JValue::kNull);
}

TEST(JValue, Construction) {
  // The explicit length puts the NUL inside the std::string; the value still keeps only the part
  // before it.
  std::string with_nul("ab\0cd", 5);
  EXPECT_STREQ(JValue(with_nul).ToText(), "ab");
  JValue absent(static_cast<const char*>(nullptr));
  EXPECT_EQ(absent.Kind(), JValue::kString);
  EXPECT_STREQ(absent.ToText(), "");
  EXPECT_EQ(JValue(4000000000u).ToInt64(), 4000000000LL);
  // An unsigned value above the signed range keeps its 64 bits and so reads as negative: all ones
  // become -1.
  EXPECT_EQ(JValue(uint64_t{18446744073709551615ULL}).ToInt64(), -1);
  EXPECT_EQ(JValue(true).Kind(), JValue::kBoolean);
  EXPECT_EQ(JValue(1.5f).Kind(), JValue::kReal);
  // A writable array must select the text constructor; a decay to bool would otherwise store true.
  char buffer[] = "mutable";
  EXPECT_STREQ(JValue(buffer).ToText(), "mutable");
  EXPECT_EQ(JValue::OfType(JValue::kString).ToText()[0], '\0');
}

// One row checks every numeric and boolean conversion of a single value, which brings out where
// they disagree: the text "false" is 0 as a number but true as a bool.
struct ConversionCase {
  const char* name;
  JValue value;
  int32_t to_int;
  int64_t to_int64;
  double to_double;
  bool to_bool;
};

TEST(JValue, Conversions) {
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  // Narrowing to 32 bits differs by kind. Integers and texts keep the low bits, so 5000000000 -
  // 4294967296 = 705032704, while reals are clamped, so 3e9 gives 2147483647. An overlong digit
  // text first saturates at the 64-bit maximum, whose low 32 bits are all ones, hence -1. Texts
  // are true unless empty, and NaN is true although it converts to 0.
  const ConversionCase cases[] = {
      {"null", JValue(), 0, 0, 0.0, false},
      {"integer", JValue(int64_t{-7}), -7, -7, -7.0, true},
      {"zero", JValue(0), 0, 0, 0.0, false},
      {"wide integer keeps low bits", JValue(int64_t{5000000000}), 705032704, 5000000000, 5e9, true},
      {"true", JValue(true), 1, 1, 1.0, true},
      {"false", JValue(false), 0, 0, 0.0, false},
      {"real truncates", JValue(-2.7), -2, -2, -2.7, true},
      {"real zero", JValue(0.0), 0, 0, 0.0, false},
      {"real above 32 bits", JValue(3e9), 2147483647, 3000000000, 3e9, true},
      {"real below 32 bits", JValue(-3e9), -2147483647 - 1, -3000000000, -3e9, true},
      {"huge real", JValue(1e30), 2147483647, std::numeric_limits<int64_t>::max(), 1e30, true},
      {"-huge real", JValue(-1e30), -2147483647 - 1, std::numeric_limits<int64_t>::min(), -1e30, true},
      {"nan", JValue(kNan), 0, 0, kNan, true},
      {"numeric prefix", JValue("42abc"), 42, 42, 42.0, true},
      {"blank and sign", JValue(" -7"), -7, -7, -7.0, true},
      {"real text", JValue("1.5e3"), 1, 1, 1500.0, true},
      {"text false is true", JValue("false"), 0, 0, 0.0, true},
      {"empty text", JValue(""), 0, 0, 0.0, false},
      {"overlong digits saturate", JValue("99999999999999999999"), -1,
       std::numeric_limits<int64_t>::max(), 1e20, true},
      {"wide text keeps low bits", JValue("5000000000"), 705032704, 5000000000, 5e9, true},
      {"array", JValue().Item(0), 0, 0, 0.0, false},  // the null element itself
      {"empty array", JValue::OfType(JValue::kArray), 0, 0, 0.0, false},
      {"empty object", JValue::OfType(JValue::kObject), 0, 0, 0.0, false},
  };
  for (const ConversionCase& c : cases) {
    EXPECT_EQ(c.value.ToInt(), c.to_int) << c.name;
    EXPECT_EQ(c.value.ToInt64(), c.to_int64) << c.name;
    // NaN is unequal to itself, so the ordinary comparison below could never pass for that row.
    if (std::isnan(c.to_double)) {
      EXPECT_TRUE(std::isnan(c.value.ToDouble())) << c.name;
    } else {
      EXPECT_DOUBLE_EQ(c.value.ToDouble(), c.to_double) << c.name;
    }
    EXPECT_EQ(c.value.ToBool(), c.to_bool) << c.name;
    if (c.value.Kind() != JValue::kString) {
      // Numbers and booleans are not formatted as text: ToText gives an empty string for
      // everything but a string value.
      EXPECT_STREQ(c.value.ToText(), "") << c.name;
    }
  }

  JValue array;
  ASSERT_TRUE(ParseJson("[0]", array));
  // A container is true when it has elements, whatever they are, so [0] is true. Its numeric value
  // stays 0 and is not taken from an element.
  EXPECT_TRUE(array.ToBool());
  EXPECT_EQ(array.ToInt(), 0);
  JValue object;
  ASSERT_TRUE(ParseJson("{\"a\":\"1\"}", object));
  EXPECT_TRUE(object.ToBool());
  EXPECT_EQ(object.ToInt64(), 0);
  EXPECT_EQ(object.Get("a").ToInt(), 1);
}

}  // namespace
