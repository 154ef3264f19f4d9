// Typed values: reading file texts, text forms, native construction and the string-list form.
#include "config/value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The text form of a value as a std::string; "<none>" for no text.
std::string TextOf(const ParameterValue *value) {
  // The text belongs to the caller and is freed once copied; free accepts the null given for a
  // value without text.
  char *text = ValueToText(value);
  std::string result = text != nullptr ? text : "<none>";
  std::free(text);
  return result;
}

std::vector<std::string> ItemsOf(const Array<char *> &list) {
  std::vector<std::string> items;
  for (int32_t i = 0; i < list.Count; ++i) items.push_back(list.GetString(i));
  return items;
}

// One row of the reading test: the type word and text as they stand in a file, then the value they
// should give. For refused input the written form is null and isn't looked at.
struct TextCase {
  const char *word;
  const char *text;
  uint32_t type;         // PARAMETER_TYPE_INVALID: no value expected
  const char *written;   // expected ValueToText; "<none>" for no text
};

TEST(ValueFromText, ReadsEachTypeWordAndGivesItsTextForm) {
  // Type words ignore case. Integers skip leading spaces, stop at the first character that doesn't
  // fit and are held to the 32-bit range. A triplet needs three numbers with commas directly
  // behind the first two; a space after a comma and trailing text are accepted. An array leaves
  // out items that don't start with a number, here x, the empty one and " 7" with its space, and
  // cuts 2.5 to 2. A bool is true only for a whole known word, so "yes " with a space is false.
  const TextCase cases[] = {
      {"Integer", " 42abc", PARAMETER_TYPE_INTEGER, "42"},
      {"integer", "", PARAMETER_TYPE_INTEGER, "0"},
      {"integer", "+7", PARAMETER_TYPE_INTEGER, "7"},
      {"integer", "99999999999", PARAMETER_TYPE_INTEGER, "2147483647"},
      {"integer", "-99999999999", PARAMETER_TYPE_INTEGER, "-2147483648"},
      {"TRIPLET", "1, 2, 3", PARAMETER_TYPE_TRIPLET, "1,2,3"},
      {"triplet", "-1,0,9 and more", PARAMETER_TYPE_TRIPLET, "-1,0,9"},
      {"triplet", "1;2;3", PARAMETER_TYPE_INVALID, nullptr},
      {"triplet", "1,2", PARAMETER_TYPE_INVALID, nullptr},
      {"triplet", "1 ,2,3", PARAMETER_TYPE_INVALID, nullptr},
      {"triplet", "", PARAMETER_TYPE_INVALID, nullptr},
      {"array", "5,x,,-3,2.5, 7", PARAMETER_TYPE_ARRAY, "5,-3,2"},
      {"array", "4,-2,17", PARAMETER_TYPE_ARRAY, "4,-2,17"},
      {"array", "1,2,", PARAMETER_TYPE_ARRAY, "1,2"},
      {"array", "", PARAMETER_TYPE_ARRAY, "<none>"},
      {"array", "a,b", PARAMETER_TYPE_ARRAY, "<none>"},
      {"bool", "Yes", PARAMETER_TYPE_BOOL, "true"},
      {"bool", "ON", PARAMETER_TYPE_BOOL, "true"},
      {"bool", "Y", PARAMETER_TYPE_BOOL, "true"},
      {"bool", "1", PARAMETER_TYPE_BOOL, "true"},
      {"bool", "ok", PARAMETER_TYPE_BOOL, "true"},
      {"Bool", "TRUE", PARAMETER_TYPE_BOOL, "true"},
      {"bool", "2", PARAMETER_TYPE_BOOL, "false"},
      {"bool", "enabled", PARAMETER_TYPE_BOOL, "false"},
      {"bool", "", PARAMETER_TYPE_BOOL, "false"},
      {"bool", "yes ", PARAMETER_TYPE_BOOL, "false"},
      {"double", "0.5", PARAMETER_TYPE_DOUBLE, "0.500000"},
      {"double", "1e3x", PARAMETER_TYPE_DOUBLE, "1000.000000"},
      {"double", "junk", PARAMETER_TYPE_DOUBLE, "0.000000"},
      {"string", "hello world", PARAMETER_TYPE_STRING, "hello world"},
      {"string", "", PARAMETER_TYPE_STRING, "<none>"},
      {"binary", "abc", PARAMETER_TYPE_BINARY, "<none>"},
      {"invalid", "5", PARAMETER_TYPE_INVALID, nullptr},
      {"number", "5", PARAMETER_TYPE_INVALID, nullptr},
      {"", "5", PARAMETER_TYPE_INVALID, nullptr},
      {nullptr, "5", PARAMETER_TYPE_INVALID, nullptr},
  };
  for (const TextCase &c : cases) {
    // Only the word may be null in the table; the text is joined without a check, so a new row
    // needs one.
    SCOPED_TRACE(std::string(c.word ? c.word : "(none)") + " '" + c.text + "'");
    ParameterValue *value = ValueFromText(c.word, c.text);
    if (c.type == PARAMETER_TYPE_INVALID) {
      EXPECT_EQ(value, nullptr);
    } else {
      // Stops the test on null, because the next checks read through the pointer.
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->type, c.type);
      EXPECT_EQ(TextOf(value), c.written);
    }
    // Also runs for the refused rows, so ValueFree has to accept null.
    ValueFree(value);
  }
}

TEST(ValueFromText, AbsentTextCountsAsEmptyAndBinaryKeepsTheTextBytes) {
  ParameterValue *empty = ValueFromText("string", nullptr);
  ASSERT_NE(empty, nullptr);
  // The size leaves out the terminator, but the data still has one and can be read as a C string.
  EXPECT_EQ(empty->size, 0u);
  EXPECT_STREQ(reinterpret_cast<const char *>(ValueData(empty)), "");
  ValueFree(empty);

  // A binary has no text form, so its bytes are compared directly. The size is 3, without the
  // terminator of the source text.
  ParameterValue *binary = ValueFromText("BINARY", "ab\x01");
  ASSERT_NE(binary, nullptr);
  EXPECT_EQ(binary->type, PARAMETER_TYPE_BINARY);
  ASSERT_EQ(binary->size, 3u);
  EXPECT_EQ(std::memcmp(ValueData(binary), "ab\x01", 3), 0);
  ValueFree(binary);

  ParameterValue *array = ValueFromText("array", "5,x,,-3,2.5, 7");
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->size, 3u);  // an element count
  ValueFree(array);
}

TEST(CreateValue, LaysOutEachTypeAndRefusesUnknownCodes) {
  const int elements[] = {4, -2, 17};
  const unsigned char bytes[] = {0, 255, 7};
  // The size means something different by type: bytes for strings, integers, bools, doubles and
  // binaries, but elements for triplets and arrays. The arguments vary too: an array takes its
  // count before the pointer, a binary its pointer before the count.
  struct Made {
    ParameterValue *value;
    uint32_t type;
    uint32_t size;
  } made[] = {
      {CreateValue(PARAMETER_TYPE_STRING, "abc"), PARAMETER_TYPE_STRING, 3},
      {CreateValue(PARAMETER_TYPE_INTEGER, -5), PARAMETER_TYPE_INTEGER, 4},
      {CreateValue(PARAMETER_TYPE_TRIPLET, 1, 2, 3), PARAMETER_TYPE_TRIPLET, 3},
      {CreateValue(PARAMETER_TYPE_ARRAY, 3, elements), PARAMETER_TYPE_ARRAY, 3},
      {CreateValue(PARAMETER_TYPE_BOOL, 42), PARAMETER_TYPE_BOOL, 1},
      {CreateValue(PARAMETER_TYPE_DOUBLE, 2.25), PARAMETER_TYPE_DOUBLE, 8},
      {CreateValue(PARAMETER_TYPE_BINARY, bytes, 3), PARAMETER_TYPE_BINARY, 3},
  };
  for (const Made &m : made) {
    ASSERT_NE(m.value, nullptr);
    EXPECT_EQ(m.value->type, m.type);
    EXPECT_EQ(m.value->size, m.size);
  }
  // These checks pick values by their position in the table above, so a new row belongs at its
  // end.
  EXPECT_STREQ(reinterpret_cast<const char *>(ValueData(made[0].value)), "abc");
  EXPECT_EQ(ValueData(made[4].value)[0], 1);  // any non-zero integer is stored as 1
  EXPECT_EQ(std::memcmp(ValueData(made[6].value), bytes, 3), 0);
  EXPECT_EQ(TextOf(made[3].value), "4,-2,17");
  EXPECT_EQ(TextOf(made[5].value), "2.250000");
  for (const Made &m : made) ValueFree(m.value);

  EXPECT_EQ(CreateValue(PARAMETER_TYPE_INVALID, 1), nullptr);
  // A code that names no type is refused with null, just like the invalid type.
  EXPECT_EQ(CreateValue(8u, 1), nullptr);
}

// The texts of integer, triplet, array and bool values, and the absence of text of an empty
// string or array, read back to equal values.
TEST(ValueToText, ReadsBackToAnEqualValue) {
  // The two ends of the 32-bit range show that neither writing nor reading loses a sign or a
  // digit.
  const int elements[] = {INT32_MIN, 0, INT32_MAX};
  // Doubles and binaries don't appear here: a double is written with six decimals, which can't
  // hold every value, and a binary has no text at all.
  ParameterValue *values[] = {
      CreateValue(PARAMETER_TYPE_INTEGER, INT32_MIN),
      CreateValue(PARAMETER_TYPE_TRIPLET, -1, 0, INT32_MAX),
      CreateValue(PARAMETER_TYPE_ARRAY, 3, elements),
      CreateValue(PARAMETER_TYPE_ARRAY, 0, elements),
      CreateValue(PARAMETER_TYPE_BOOL, 0),
      CreateValue(PARAMETER_TYPE_BOOL, 1),
      CreateValue(PARAMETER_TYPE_STRING, ""),
      CreateValue(PARAMETER_TYPE_STRING, "a \"quoted\" <text>"),
  };
  for (ParameterValue *value : values) {
    // Null for the empty string and the empty array; ValueFromText takes null as an empty text, so
    // both come back with size 0.
    char *text = ValueToText(value);
    ParameterValue *back = ValueFromText(ValueTypeWord(value), text);
    ASSERT_NE(back, nullptr) << ValueTypeWord(value);
    EXPECT_EQ(back->type, value->type);
    ASSERT_EQ(back->size, value->size) << ValueTypeWord(value);
    // For triplets and arrays the size counts 4-byte elements, so three of them make 12 bytes to
    // compare. Without the factor only the first 3 bytes would be checked.
    size_t dataBytes = value->size;
    if (value->type == PARAMETER_TYPE_TRIPLET || value->type == PARAMETER_TYPE_ARRAY) dataBytes *= 4;
    EXPECT_EQ(std::memcmp(ValueData(back), ValueData(value), dataBytes), 0) << ValueTypeWord(value);
    std::free(text);
    ValueFree(back);
    ValueFree(value);
  }
  EXPECT_EQ(ValueToText(nullptr), nullptr);
  // A null value still gets a word, so the result can be printed without a check.
  EXPECT_STREQ(ValueTypeWord(nullptr), "invalid");
}

TEST(ValueStringList, EncodesWithEscapedQuotesAndDecodesBack) {
  Array<char *> list;
  // The quotes inside the item and the empty second item are the hard cases: the first need a
  // backslash, and the second must still appear as a pair of quotes.
  list.Add("say \"hi\"");
  list.Add("");
  char *text = ValueStringListEncode(list);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "\"say \\\"hi\\\"\",\"\"");

  Array<char *> back;
  back.Add("kept");  // decoding appends
  ValueStringListDecode(text, back);
  // "kept" stays in front, and the empty item comes back as an item of its own.
  EXPECT_EQ(ItemsOf(back), (std::vector<std::string>{"kept", "say \"hi\"", ""}));
  std::free(text);

  Array<char *> empty;
  // An empty list gives null, which keeps it apart from a list holding one empty item, written as
  // two quotes.
  EXPECT_EQ(ValueStringListEncode(empty), nullptr);
}

TEST(ValueStringList, DecodesByTheQuoteAndEscapeRules) {
  // An item runs from a quote to the next quote without a backslash before it, and is added only
  // once that closing quote is found. In "a\\b" the first backslash is dropped and the second
  // taken as is, which gives a\b.
  const struct {
    const char *text;
    std::vector<std::string> items;
  } cases[] = {
      {"\"a\",\"b\"", {"a", "b"}},
      {"x \"a\" , y\\ \"b\"z", {"a", "b"}},  // everything outside quotes is ignored
      {"\"a\\b\"", {"ab"}},                  // a backslash is dropped, the next byte taken as is
      {"\"a\\\\b\"", {"a\\b"}},
      {"\"\"", {""}},
      {"\"open", {}},
      {"\"a\",\"b\\\"", {"a"}},  // the escaped quote leaves the last item open: dropped
      {"", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Array<char *> list;
    ValueStringListDecode(c.text, list);
    EXPECT_EQ(ItemsOf(list), c.items);
  }
  // Null adds nothing, the same as an empty text.
  Array<char *> list;
  ValueStringListDecode(nullptr, list);
  EXPECT_EQ(list.Count, 0);
}

// An item holding a backslash does not survive, since the encoder leaves backslashes alone.
TEST(ValueStringList, BackslashInAnItemIsLostOnTheWayBack) {
  Array<char *> list;
  list.Add("c:\\x");
  char *text = ValueStringListEncode(list);
  EXPECT_STREQ(text, "\"c:\\x\"");
  Array<char *> back;
  ValueStringListDecode(text, back);
  EXPECT_EQ(ItemsOf(back), std::vector<std::string>{"c:x"});
  std::free(text);
}

}  // namespace
