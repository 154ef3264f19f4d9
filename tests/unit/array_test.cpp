#include "util/array.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Get must throw exactly the containers' out-of-range error with its fixed text.
void ExpectOutOfRange(Array<int>& a, int32_t i) {
  try {
    a.Get(i);
    FAIL() << "Get(" << i << ") did not throw";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ("Array::Get index out of bounds", e.what());
  }
}

void Fill(Array<int>& a, int32_t from, int32_t to, int base) {
  for (int32_t i = from; i <= to; ++i) a.Get(i) = base + i;
}

TEST(ArrayTest, NewArrayIsEmptyAndRejectsEveryIndex) {
  Array<int> a;
  EXPECT_EQ(nullptr, a.Items);
  EXPECT_EQ(0, a.Low);
  EXPECT_EQ(0, a.High);
  EXPECT_EQ(0, a.Capacity);
  EXPECT_FALSE(a.ZeroBased);
  EXPECT_EQ(0, a.AllocatedBytes);
  ExpectOutOfRange(a, 0);
}

TEST(ArrayTest, ResizeSetsRangeAndGetBoundsFollowIt) {
  struct Case {
    int32_t low, high, capacity;
    bool zeroBased;
  };
  for (const Case& c : {Case{0, 64, 65, true}, Case{-5, 6, 12, false}, Case{3, 10, 8, false}}) {
    SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
    Array<int> a;
    a.Resize(c.low, c.high);
    EXPECT_EQ(c.low, a.Low);
    EXPECT_EQ(c.high, a.High);
    EXPECT_EQ(c.capacity, a.Capacity);
    EXPECT_EQ(c.zeroBased, a.ZeroBased);
    EXPECT_EQ(c.capacity * static_cast<int32_t>(sizeof(int)), a.AllocatedBytes);
    for (int32_t i = c.low; i <= c.high; ++i) EXPECT_EQ(0, a.Get(i)) << i;
    EXPECT_EQ(&a.Items[0], &a.Get(c.low));
    EXPECT_EQ(&a.Items[c.capacity - 1], &a.Get(c.high));
    ExpectOutOfRange(a, c.low - 1);
    ExpectOutOfRange(a, c.high + 1);
  }
}

TEST(ArrayTest, ResizeToOneIndexOrBackwardsChangesNothing) {
  Array<int> empty;
  empty.Resize(3, 3);
  empty.Resize(4, 2);
  EXPECT_EQ(0, empty.AllocatedBytes);
  EXPECT_EQ(0, empty.Capacity);

  Array<int> filled;
  filled.Resize(0, 4);
  Fill(filled, 0, 4, 10);
  int* items = filled.Items;
  filled.Resize(3, 3);
  filled.Resize(4, 2);
  EXPECT_EQ(items, filled.Items);
  EXPECT_EQ(0, filled.Low);
  EXPECT_EQ(4, filled.High);
  EXPECT_EQ(5, filled.Capacity);
  EXPECT_EQ(14, filled.Get(4));
}

TEST(ArrayTest, ResizeKeepsSlotsNotIndices) {
  Array<int> a;
  a.Resize(0, 4);
  Fill(a, 0, 4, 100);
  a.Resize(0, 8);  // growing High keeps every index and zero-fills the new ones
  for (int32_t i = 0; i <= 4; ++i) EXPECT_EQ(100 + i, a.Get(i));
  for (int32_t i = 5; i <= 8; ++i) EXPECT_EQ(0, a.Get(i));

  a.Resize(-2, 8);  // moving Low shifts the kept elements' indices
  EXPECT_FALSE(a.ZeroBased);
  EXPECT_EQ(11, a.Capacity);
  for (int32_t s = 0; s <= 4; ++s) EXPECT_EQ(100 + s, a.Get(-2 + s));
  for (int32_t i = 3; i <= 8; ++i) EXPECT_EQ(0, a.Get(i));

  a.Resize(-2, 0);  // shrinking drops the slots beyond the new capacity
  EXPECT_EQ(3, a.Capacity);
  EXPECT_EQ(102, a.Get(0));
  ExpectOutOfRange(a, 1);
}

TEST(ArrayTest, InsertAtInsideRangeMovesTheTailUp) {
  Array<char> a;
  a.Resize(0, 3);
  a.Get(0) = 'a';
  a.Get(1) = 'b';
  a.Get(2) = 'c';
  a.InsertAt(1);
  EXPECT_EQ(4, a.High);
  EXPECT_EQ(5, a.Capacity);
  EXPECT_EQ(std::string("abbc"), std::string(a.Items, 4));
  a.Get(1) = 'x';
  EXPECT_EQ(std::string("axbc"), std::string(a.Items, 4));

  Array<int> offset;  // the slot is taken relative to Low; the spare slot at High moves too
  offset.Resize(-2, 1);
  Fill(offset, -2, 1, 10);  // 8, 9, 10, 11 at -2..1
  offset.InsertAt(-1);
  EXPECT_EQ(2, offset.High);
  const int expected[] = {8, 9, 9, 10, 11};
  for (int32_t i = -2; i <= 2; ++i) EXPECT_EQ(expected[i + 2], offset.Get(i)) << i;
}

TEST(ArrayTest, InsertAtOutsideRangeWidensIt) {
  Array<int> a;
  a.Resize(0, 4);
  Fill(a, 0, 3, 1);
  a.InsertAt(7);
  EXPECT_EQ(0, a.Low);
  EXPECT_EQ(7, a.High);
  EXPECT_EQ(4, a.Get(3));
  a.InsertAt(-3);  // a new Low shifts the stored slots like any resize
  EXPECT_EQ(-3, a.Low);
  EXPECT_EQ(7, a.High);
  EXPECT_EQ(1, a.Get(-3));
}

TEST(ArrayTest, FreeReturnsToEmptyAndIsHarmlessTwice) {
  Array<int> never;
  never.Free();
  EXPECT_EQ(0, never.AllocatedBytes);
  EXPECT_EQ(nullptr, never.Items);

  Array<int> a;
  a.Resize(-5, 6);
  a.Free();
  EXPECT_EQ(nullptr, a.Items);
  EXPECT_EQ(0, a.Low);
  EXPECT_EQ(0, a.High);
  EXPECT_EQ(0, a.Capacity);
  EXPECT_EQ(0, a.AllocatedBytes);
  ExpectOutOfRange(a, 0);
  a.Free();
  a.Resize(0, 2);  // usable again after Free
  EXPECT_EQ(3, a.Capacity);
}

// A row of the cache: an element with a container of its own must be constructed in every slot
// and survive the resizes of the array holding it.
struct Row {
  int Number;
  Array<int*> Cells;
};

TEST(ArrayTest, ElementsWithContainersAreConstructedAndKeptAcrossResize) {
  int target = 7;
  Array<Row> rows;
  rows.Resize(-2, 2);
  for (int32_t i = -2; i <= 2; ++i) {
    EXPECT_EQ(0, rows.Get(i).Number);
    EXPECT_EQ(0, rows.Get(i).Cells.AllocatedBytes);
  }
  rows.Get(-2).Number = 5;
  rows.Get(-2).Cells.Resize(0, 64);
  rows.Get(-2).Cells.Get(3) = &target;
  rows.Resize(-2, 10);
  EXPECT_EQ(5, rows.Get(-2).Number);
  EXPECT_EQ(&target, rows.Get(-2).Cells.Get(3));
  EXPECT_EQ(0, rows.Get(10).Cells.AllocatedBytes);
  rows.Resize(-2, -1);  // dropping rows releases their storage (leak-checked under ASan)
  EXPECT_EQ(65, rows.Get(-2).Cells.Capacity);
}

TEST(ArrayTest, PointerArrayNeverDeletesItsPointees) {
  int values[3] = {1, 2, 3};
  {
    Array<int*> a;
    a.Resize(0, 3);
    for (int i = 0; i < 3; ++i) a.Get(i) = &values[i];
  }  // destroying the array must not touch the ints (stack storage would crash if deleted)
  EXPECT_EQ(2, values[1]);
}

TEST(TextArrayTest, AddKeepsCopiesInOrderWithCountEqualHigh) {
  Array<char*> list;
  char word[8] = "alpha";
  EXPECT_EQ(0, list.Add(word));
  word[0] = 'A';  // the list holds its own copy
  EXPECT_EQ(1, list.Add("beta"));
  EXPECT_EQ(2, list.Add(""));
  EXPECT_EQ(3, list.Count);
  EXPECT_EQ(3, list.High);
  EXPECT_EQ(4, list.Capacity);
  EXPECT_STREQ("alpha", list.GetString(0));
  EXPECT_STREQ("beta", list.GetString(1));
  EXPECT_STREQ("", list.GetString(2));
  EXPECT_EQ(nullptr, list.GetString(3));
  EXPECT_EQ(nullptr, list.GetString(-1));

  list.Clear();
  EXPECT_EQ(0, list.Count);
  EXPECT_EQ(0, list.AllocatedBytes);
  EXPECT_EQ(nullptr, list.GetString(0));
  list.Clear();  // nothing to do on an empty list
  EXPECT_EQ(0, list.Add("again"));
  EXPECT_EQ(1, list.Count);
}  // the destructor frees "again" (leak-checked under ASan)

TEST(TextArrayTest, EmptySlotReadsAsNone) {
  Array<char*> list;
  list.Add("one");
  list.Resize(0, 3);  // a slot inside the range that no Add filled
  EXPECT_EQ(nullptr, list.GetString(1));
  EXPECT_EQ(nullptr, list.GetString(3));
}

}  // namespace
