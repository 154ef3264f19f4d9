// Rights lists: admissions of parsed texts, the parsed layout and the text written back.
#include "rights/rights_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One rights text with the citizens it must admit and those it must refuse. Either list may be
// empty, and its loop then checks nothing.
struct AdmissionCase {
  const char *text;
  std::vector<int> admitted;
  std::vector<int> refused;
};

// A range match is provisional, while a single number or "*" settles the matter. In "100~200,-150"
// the exclusion takes 150 out again and a further "140~160" lets it back in, yet "5,-5" still
// admits 5.
TEST(RightsListContains, AdmitsByEntryOrder) {
  const AdmissionCase cases[] = {
      {"*", {0, 1, 1234, INT_MAX, -1}, {}},
      {"1234", {1234}, {0, 1233, 1235, -1234}},
      {"1234,5678", {1234, 5678}, {0, 5677}},
      {" 1234", {1234}, {0}},
      {"1234abc", {1234}, {0}},
      {"0", {0}, {1}},
      {"100~200", {100, 150, 200}, {99, 201, 0}},
      {"200~100", {}, {100, 150, 200}},
      {"0~5", {}, {0, 1, 5}},
      {"5~5", {}, {5}},
      {"5~", {}, {5}},
      {"5 ~9", {}, {5, 7}},
      {"1~2147483647999", {1, INT_MAX}, {0}},  // the upper bound clamps
      {"100~200,-150", {100, 151, 200}, {150, 99}},
      {"-150,100~200", {150, 100}, {99}},
      {"100~200,-150,140~160", {150}, {99}},
      {"-5,*", {5, 6}, {}},
      {"*,-5", {5}, {}},
      {"5,-5", {5}, {4}},
      {"-5,5", {5}, {4}},
      {"-5", {}, {5, 0, -5}},
      {"", {}, {0, 1}},
      {"abc", {}, {0, 1}},
      {",,", {}, {0}},
      {"x,5", {5}, {0}},
      {"1,,3", {1, 3}, {2}},
  };
  for (const AdmissionCase &c : cases) {
    // The quotes make an empty text or a leading blank visible in a failure message.
    SCOPED_TRACE(std::string("'") + c.text + "'");
    Array<RIGHTS_LIST_ITEM> list;
    RightsListParse(c.text, list);
    for (int citizen : c.admitted) EXPECT_TRUE(RightsListContains(citizen, list)) << citizen;
    for (int citizen : c.refused) EXPECT_FALSE(RightsListContains(citizen, list)) << citizen;
  }
}

TEST(RightsListParse, FillsOneSlotPerEntryAndASpareOne) {
  Array<RIGHTS_LIST_ITEM> list;
  EXPECT_EQ(RightsListParse("1,2,3", list), 4);
  EXPECT_EQ(list.Low, 0);
  // High is the last valid index here, not one past it: four slots run from 0 to 3.
  EXPECT_EQ(list.High, 3);
  EXPECT_EQ(list.Capacity, 4);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(list.Get(k).Kind, RIGHTS_CITIZEN);
    EXPECT_EQ(list.Get(k).First, k + 1);
  }
  EXPECT_EQ(list.Get(3).Kind, RIGHTS_NONE);

  // Entries after "*" are not read; an exclusion keeps the number without its sign.
  EXPECT_EQ(RightsListParse("-7,10~20,*,5", list), 5);
  EXPECT_EQ(list.Get(0).Kind, RIGHTS_EXCLUDE);
  EXPECT_EQ(list.Get(0).First, 7);
  EXPECT_EQ(list.Get(1).Kind, RIGHTS_RANGE);
  EXPECT_EQ(list.Get(1).Last, 20);
  EXPECT_EQ(list.Get(2).Kind, RIGHTS_ALL);
  // The result counts slots, not parsed entries. Four pieces and the spare give 5, although the
  // slot for the 5 after "*" stays RIGHTS_NONE.
  EXPECT_EQ(list.Get(3).Kind, RIGHTS_NONE);

  // An empty text drops the previous contents and leaves no storage: nobody is admitted.
  EXPECT_EQ(RightsListParse("", list), 0);
  EXPECT_EQ(list.AllocatedBytes, 0);
  EXPECT_FALSE(RightsListContains(7, list));
  EXPECT_EQ(RightsListParse(nullptr, list), 0);
}

// The text is rebuilt from the parsed slots, so it can differ from the input. An unreadable first
// entry leaves its comma and a later one vanishes. An exclusion is stored without its sign, so
// 2147483648 does not fit an int and comes back as 2147483647.
TEST(RightsListToText, WritesTheParsedEntriesBack) {
  const struct {
    const char *text;
    const char *written;
  } cases[] = {
      {"5,-7,10~20", "5,-7,10~20"}, {"5,*", "*"},     {",5", ",5"},
      {"x,5", ",5"},                {"1,,3", "1,3"},  {"1,x,3", "1,3"},
      {" +12,0042", "12,42"},       {"-0", "0"},      {"-2147483648", "-2147483647"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Array<RIGHTS_LIST_ITEM> list;
    RightsListParse(c.text, list);
    char buffer[64];
    EXPECT_EQ(RightsListToText(buffer, list, sizeof buffer), static_cast<int>(strlen(c.written)));
    EXPECT_STREQ(buffer, c.written);
  }
}

TEST(RightsListToText, CutsToTheBufferAndLeavesItWhenThereIsNoText) {
  Array<RIGHTS_LIST_ITEM> list;
  RightsListParse("1234,5678", list);
  char small[6];
  // Six bytes hold five characters and the terminator. The result is the length written, not the
  // nine characters of the full text.
  EXPECT_EQ(RightsListToText(small, list, sizeof small), 5);
  EXPECT_STREQ(small, "1234,");

  // No storage: 0 and the buffer untouched. Only unreadable entries: the buffer keeps its text,
  // whose length comes back.
  const struct {
    const char *text;
    int length;
  } cases[] = {{"", 0}, {"abc,,x", 4}};
  char buffer[16];
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // Filled anew for each row, so that an untouched buffer can be told from one written with an
    // empty text.
    std::strcpy(buffer, "kept");
    RightsListParse(c.text, list);
    EXPECT_EQ(RightsListToText(buffer, list, sizeof buffer), c.length);
    EXPECT_STREQ(buffer, "kept");
  }
  // With a size of 0 the length of the kept text is not reported, although the same list gave 4
  // above.
  EXPECT_EQ(RightsListToText(buffer, list, 0), 0);
}

}  // namespace
