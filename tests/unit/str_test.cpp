#include "util/str.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An owned result as a testable value; "<none>" stands for a null text. Frees the text.
std::string Take(char* owned) {
  if (owned == nullptr) return "<none>";
  std::string s(owned);
  std::free(owned);
  return s;
}

TEST(StrTest, CopyAndAppendStayWithinTheBuffer) {
  char buf[8];
  // The filling makes a write beyond the given size visible.
  std::memset(buf, 'x', sizeof buf);
  // The result is the length of the source, 6, not of the copy. With size 4 only "abc" and the
  // terminator fit, so a result of at least the size means the text was cut.
  EXPECT_EQ(6u, StrCopy(buf, "abcdef", 4));
  EXPECT_STREQ("abc", buf);
  EXPECT_EQ('x', buf[4]);
  EXPECT_EQ(2u, StrCopy(buf, "ab", sizeof buf));
  EXPECT_STREQ("ab", buf);
  // A null source, a size of 0 and a null buffer all give 0 and write nothing; the buffer still
  // holds "ab" afterwards.
  EXPECT_EQ(0u, StrCopy(buf, nullptr, sizeof buf));
  EXPECT_EQ(0u, StrCopy(buf, "zz", 0));
  EXPECT_EQ(0u, StrCopy(nullptr, "zz", 4));
  EXPECT_STREQ("ab", buf);

  // The size is that of the whole buffer, not of the room left: 8 bytes hold 7 characters, so
  // after "ab" only "cdefg" fits.
  StrAppend(buf, "cdefghij", sizeof buf);
  EXPECT_STREQ("abcdefg", buf);
  StrAppend(buf, "more", sizeof buf);  // already full
  EXPECT_STREQ("abcdefg", buf);
  StrAppend(buf, nullptr, sizeof buf);
  StrAppend(nullptr, "x", sizeof buf);

  // With no terminator within the size there is no end to append to, so all four bytes must stay
  // as they are.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  StrAppend(unterminated, "e", sizeof unterminated);
  EXPECT_EQ(0, std::memcmp(unterminated, "abcd", 4));
}

TEST(StrTest, CaseFoldingIsAsciiOnly) {
  // The bytes above 0x7f must stay as they are in both directions, while the plain t between them
  // changes. Both functions work in place and return the pointer they were given.
  char text[] = "Show ALL \xc9t\xe9 42";
  EXPECT_EQ(text, StrLower(text));
  EXPECT_STREQ("show all \xc9t\xe9 42", text);
  EXPECT_STREQ("SHOW ALL \xc9T\xe9 42", StrUpper(text));
  EXPECT_EQ(nullptr, StrLower(nullptr));
  EXPECT_EQ(nullptr, StrUpper(nullptr));
}

TEST(StrTest, Comparisons) {
  struct Case {
    const char *a, *b;
    int noCase, exact;
  };
  // A null on either side gives -1, so the result doesn't tell which of the two was absent.
  const Case cases[] = {
      {"Show", "show", 0, std::strcmp("Show", "show") < 0 ? -1 : 1},
      {"show", "show", 0, 0},
      {nullptr, "show", -1, -1},
      {"show", nullptr, -1, -1},
      {"abc", "ABD", -1, 1},
      {"abcd", "ABC", 1, 1},
      {"", "a", -1, -1},
      {"\xe9", "a", -1, 1},  // bytes compare as signed without case, as strcmp orders them with it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a ? c.a : "<none>") + " / " + (c.b ? c.b : "<none>"));
    EXPECT_EQ(c.noCase, StrCompareNoCase(c.a, c.b));
    const int exact = StrCompare(c.a, c.b);
    // Only the sign of StrCompare is fixed, so it is reduced to -1, 0 or 1; StrCompareNoCase has
    // to return exactly these values.
    EXPECT_EQ(c.exact, (exact > 0) - (exact < 0));
  }
}

TEST(StrTest, IsNumber) {
  // One leading sign and one point are allowed, with at least one digit before or after the point.
  // Exponents and spaces are refused.
  for (const char* yes : {"+5", "-12", "3.", ".5", "0", "1234567890"}) EXPECT_TRUE(StrIsNumber(yes)) << yes;
  for (const char* no : {"-", "+", ".", "1.2.3", "1e5", "", " 12", "12a", "+-1"}) EXPECT_FALSE(StrIsNumber(no)) << no;
  EXPECT_FALSE(StrIsNumber(nullptr));
}

TEST(StrTest, FindCountsNonOverlappingOccurrences) {
  struct Case {
    const char *text, *pattern;
    int n, offset;
  };
  // Offsets count from 0 and occurrences from 1; an n below 1 is taken as 1. The search goes on
  // behind the previous match, so the second "aa" in "aaaa" is at 2, not 1, and there is no third.
  // An empty pattern is never found.
  const Case cases[] = {
      {"a~b~c", "~", 2, 3}, {"a~b~c", "~", 0, 1}, {"a~b~c", "~", -4, 1}, {"a~b~c", "~", 3, -1},
      {"aaaa", "aa", 2, 2}, {"aaaa", "aa", 3, -1}, {"abc", "~", 1, -1},  {"abc", "", 1, -1},
      {"", "a", 1, -1},     {nullptr, "a", 1, -1}, {"abc", nullptr, 1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.offset, StrFind(c.text, c.pattern, c.n))
        << (c.text ? c.text : "<none>") << " / " << (c.pattern ? c.pattern : "<none>") << " " << c.n;
  }
}

TEST(StrTest, MatchPrefixHandsOverTheRest) {
  // The rest must be null or a heap text, because a match frees it before storing the new one.
  char* rest = StrDup("old");
  EXPECT_TRUE(StrMatchPrefix("x:", "X:show", &rest));  // replaces and frees "old"
  EXPECT_STREQ("show", rest);
  // Nothing follows the prefix, so the rest becomes null instead of an empty text.
  EXPECT_TRUE(StrMatchPrefix("x:", "x:", &rest));
  EXPECT_EQ(nullptr, rest);

  // Without a match the rest stays untouched and still belongs to the caller. An empty or null
  // prefix counts as no match.
  rest = StrDup("kept");
  for (const char* text : {"xshow", "x", "", static_cast<const char*>(nullptr)}) {
    EXPECT_FALSE(StrMatchPrefix("x:", text, &rest)) << (text ? text : "<none>");
  }
  EXPECT_FALSE(StrMatchPrefix("", "x:show", &rest));
  EXPECT_FALSE(StrMatchPrefix(nullptr, "x:show", &rest));
  EXPECT_STREQ("kept", rest);
  std::free(rest);
}

TEST(StrTest, MatchWildcard) {
  struct Case {
    const char *text, *pattern;
    bool ignoreCase, match;
  };
  // Here * stands for any run of characters, even none, ? for exactly one, and brackets for
  // themselves. In "abcbcd" the pattern "a*bcd" first tries "bc" right after the a, fails at the
  // second b, and must retry with * covering "bc". Null on either side doesn't match, not even
  // with "*".
  const Case cases[] = {
      {"[Bot]", "[*]", true, true},
      {"Bot]", "[*]", true, false},
      {"\"Guest\"", "\"*\"", true, true},
      {"Guest", "\"*\"", true, false},
      {"ab", "a?c", false, false},
      {"abc", "a?c", false, true},
      {"", "*", false, true},
      {"", "", false, true},
      {"", "?", false, false},
      {"a", "", false, false},
      {"ABC", "abc", false, false},
      {"ABC", "abc", true, true},
      {"abcbcd", "a*bcd", false, true},  // needs the back-tracking point
      {"abcbce", "a*bcd", false, false},
      {"axxbxxc", "a*b*c", false, true},
      {"abc", "a**", false, true},
      {"abc", "*c*", false, true},
      {"abc", "*d*", false, false},
      {nullptr, "*", false, false},
      {"a", nullptr, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.match, StrMatchWildcard(c.text, c.pattern, c.ignoreCase))
        << (c.text ? c.text : "<none>") << " ~ " << (c.pattern ? c.pattern : "<none>");
  }
}

TEST(StrTest, FindInList) {
  const char* list[] = {"begin", nullptr, "End", "end"};
  // The absent entry is passed over. Ignoring case, the first match wins, so "End" at 2 comes
  // before "end" at 3.
  EXPECT_EQ(2, StrFindInList(list, 4, "end", false));
  EXPECT_EQ(3, StrFindInList(list, 4, "end", true));
  EXPECT_EQ(-1, StrFindInList(list, 3, "end", true));  // only the first count entries
  EXPECT_EQ(-1, StrFindInList(list, 4, "show", false));
  EXPECT_EQ(-1, StrFindInList(list, 0, "begin", true));
  EXPECT_EQ(-1, StrFindInList(list, 4, nullptr, true));
  EXPECT_EQ(-1, StrFindInList(nullptr, 4, "begin", true));
}

TEST(StrTest, FieldsWithAndWithoutEmptyOnes) {
  struct Case {
    const char* text;
    bool keepEmpty;
    int count;
    // The entry past the last field checks that asking beyond the count gives null.
    std::vector<std::string> fields;  // fields 1..count + 1
  };
  // An empty field that is kept is returned as null, just like a field that doesn't exist, so only
  // the count tells them apart. An empty text has one field when empty ones are kept and none when
  // they are skipped.
  const Case cases[] = {
      {"1,,3", true, 3, {"1", "<none>", "3", "<none>"}},
      {"1,2,", true, 3, {"1", "2", "<none>", "<none>"}},
      {",5", true, 2, {"<none>", "5", "<none>"}},
      {",,1,,2", false, 2, {"1", "2", "<none>"}},
      {"1;2,3", false, 3, {"1", "2", "3", "<none>"}},
      {"", true, 1, {"<none>", "<none>"}},
      {"", false, 0, {"<none>"}},
      {",,", false, 0, {"<none>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.keepEmpty ? " keep" : " skip"));
    // Each character of ",;" separates on its own, so "1;2,3" has three fields.
    EXPECT_EQ(c.count, StrCountFields(c.text, ",;", c.keepEmpty));
    for (size_t n = 0; n < c.fields.size(); ++n) {
      EXPECT_EQ(c.fields[n], Take(StrGetField(c.text, static_cast<int>(n) + 1, ",;", c.keepEmpty)))
          << "field " << n + 1;
    }
    EXPECT_EQ("<none>", Take(StrGetField(c.text, 0, ",;", c.keepEmpty)));
  }
  EXPECT_EQ(1, StrCountFields(nullptr, ",", true));
  EXPECT_EQ(0, StrCountFields(nullptr, ",", false));
  EXPECT_EQ("<none>", Take(StrGetField(nullptr, 1, ",", true)));
}

TEST(StrTest, OwnedTextsGrowAndStayNoneWhenEmpty) {
  EXPECT_EQ("<none>", Take(StrDup("")));
  EXPECT_EQ("<none>", Take(StrDup(nullptr)));
  EXPECT_EQ("abc", Take(StrDup("abc")));

  // Null serves as the empty text: appending nothing allocates nothing. The address of the pointer
  // is passed because the text may move as it grows.
  char* owned = nullptr;
  StrCat(&owned, "");
  EXPECT_EQ(nullptr, owned);
  StrCatChar(&owned, 'a');
  StrCat(&owned, "bc");
  StrCat(&owned, nullptr);
  StrCatChar(&owned, 'd');
  EXPECT_EQ("abcd", Take(owned));
}

TEST(StrTest, FormatGrowsToFitAndGivesNoneForEmptyOutput) {
  EXPECT_EQ("<none>", Take(StrFormat("%s", "")));
  EXPECT_EQ("abc", Take(StrFormat("%s", "abc")));  // fits the first 4-byte buffer exactly
  // Four characters and the terminator need 5 bytes, the first size that makes the buffer grow.
  EXPECT_EQ("abcd", Take(StrFormat("%s", "abcd")));
  const std::string longText(1000, 'q');
  EXPECT_EQ(longText + "-42", Take(StrFormat("%s-%d", longText.c_str(), 42)));
}

TEST(StrTest, LocationText) {
  struct Case {
    int x, z;
    const char* text;
  };
  // Coordinates are divided by 1000 and cut towards zero, but the letter follows the sign before
  // the division: -999 in z gives "0S". Negative x is E; zero counts as N and W. INT32_MIN has no
  // positive int counterpart, so its sign can't simply be flipped in 32 bits.
  const Case cases[] = {
      {-2500, 12000, "12N 2E"},          {999, -999, "0S 0W"},         {0, 0, "0N 0W"},
      {5000, -5000, "5S 5W"},            {-1000, 1999, "1N 1E"},
      {INT32_MIN, INT32_MIN, "2147483S 2147483E"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, Take(TerrainLocationText(c.x, c.z))) << c.x << "," << c.z;
}

// Tokens as values, "<none>" for an absent entry; frees the list.
std::vector<std::string> Tokens(const char* text, int limit, const char* separators = " ") {
  // An unlikely count, so that a write to it shows when no list is returned.
  int count = -7;
  char** list = StrTokenize(text, &count, separators, limit, "'");
  std::vector<std::string> tokens;
  if (list == nullptr) {
    EXPECT_EQ(-7, count) << "count must stay untouched";
    return tokens;
  }
  for (int i = 0; i < count; ++i) tokens.push_back(list[i] ? list[i] : "<none>");
  // Frees the list with its tokens and resets both variables.
  StrFreeList(&list, &count);
  EXPECT_EQ(nullptr, list);
  EXPECT_EQ(0, count);
  return tokens;
}

TEST(StrTest, TokenizeChatLines) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    int limit;
    V tokens;
  };
  // Quotes stay in the token and protect the separators between them; an unclosed one reaches to
  // the end. Each separator ends a token, so " " gives two absent ones. A limit of 2 leaves the
  // remainder whole in the last token, while 0 or less means no limit.
  const Case cases[] = {
      {"show all", 0, V{"show", "all"}},
      {"seed as 'joe bloggs'", 0, V{"seed", "as", "'joe bloggs'"}},
      {"show  all", 0, V{"show", "<none>", "all"}},
      {" show", 0, V{"<none>", "show"}},
      {"show ", 0, V{"show", "<none>"}},
      {"'a b", 0, V{"'a b"}},
      {"a b c", 2, V{"a", "b c"}},
      {"a b c", 1, V{"a b c"}},
      {"a b c", -1, V{"a", "b", "c"}},
      {"show", 0, V{"show"}},
      {" ", 0, V{"<none>", "<none>"}},
      {"'a b' 'c", 0, V{"'a b'", "'c"}},
      {"", 0, V{}},
      {nullptr, 0, V{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.tokens, Tokens(c.text, c.limit)) << (c.text ? c.text : "<none>") << " limit " << c.limit;
  }
}

TEST(StrTest, TokenizeWithoutSeparatorsOrCount) {
  EXPECT_EQ(std::vector<std::string>{"show all"}, Tokens("show all", 0, ""));
  EXPECT_EQ(std::vector<std::string>{"show all"}, Tokens("show all", 0, nullptr));
  // Without a place for the count no list is made, since the caller couldn't know its length.
  EXPECT_EQ(nullptr, StrTokenize("show all", nullptr, " ", 0, "'"));

  // A separator listed twice counts twice for the size of the list but splits only once.
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Tokens("a b", 0, "  "));
  int count = 0;
  char** none = nullptr;
  StrFreeList(&none, &count);  // nothing to free
}

TEST(StrTest, JoinRangesWithSeparators) {
  const char* list[] = {"show", nullptr, "all", "now"};
  struct Case {
    int first, end;
    size_t size;
    const char* joined;
  };
  // The range includes first and excludes end; an end of -1 means the whole list and a negative
  // first means 0. With size 8 the result is cut to "show,,a", 7 characters and the terminator,
  // and the length returned is that of the cut text, unlike StrCopy.
  const Case cases[] = {
      {0, -1, 64, "show,,all,now"},  // a missing entry still gets its separator
      {2, -1, 64, "all,now"},
      {-3, 1, 64, "show"},
      {1, 3, 64, ",all"},
      {3, 2, 64, ""},
      {0, -1, 8, "show,,a"},
      {0, 9, 64, "show,,all,now"},  // an end beyond the list stops at its last entry
  };
  for (const Case& c : cases) {
    char buf[64] = "junk";
    EXPECT_EQ(std::strlen(c.joined), StrJoin(buf, c.size, list, 4, ",", c.first, c.end));
    EXPECT_STREQ(c.joined, buf) << c.first << ".." << c.end << " in " << c.size;
  }
  char buf[8] = "junk";
  // A null or empty list leaves the buffer alone, whereas an empty range within a list clears it.
  EXPECT_EQ(0u, StrJoin(buf, sizeof buf, nullptr, 4, ",", 0, -1));
  EXPECT_EQ(0u, StrJoin(buf, sizeof buf, list, 0, ",", 0, -1));
  EXPECT_STREQ("junk", buf);
}

}  // namespace
