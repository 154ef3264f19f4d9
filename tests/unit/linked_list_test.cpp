/*
 * Exercises the doubly linked list template on small structs that carry their own next and prev
 * links. Elements are allocated with new and handed to a list, which deletes them on Remove, Clear
 * or destruction. Most tests build a list, change it and pass it to Values, which checks the
 * links, Tail and Count while collecting the values in order.
 */
#include "util/linked_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Node {
  Node* next;
  Node* prev;
  int Value;
  int Spare;  // no padding, so the byte comparison sees only set bytes
};

// Counts destructions so the tests can see the list deleting what it owns.
int gDeleted = 0;
struct Tracked {
  Tracked* next = nullptr;
  Tracked* prev = nullptr;
  ~Tracked() { ++gDeleted; }
};

// Elements must come from new, because the list that takes them deletes them.
Node* NewNode(int value) { return new Node{nullptr, nullptr, value, 0}; }

// Walks both ways and checks the list's invariants along the way.
std::vector<int> Values(const LinkedList<Node>& list) {
  std::vector<int> forward;
  const Node* last = nullptr;
  for (const Node* n = list.Head; n != nullptr; n = n->next) {
    // last trails one element behind, so the head must have a null prev and each later element
    // must point back to the one before it.
    EXPECT_EQ(last, n->prev);
    forward.push_back(n->Value);
    last = n;
  }
  // For an empty list last is still null, so Tail must be null too.
  EXPECT_EQ(last, list.Tail);
  EXPECT_EQ(static_cast<size_t>(list.Count), forward.size());
  EXPECT_EQ(list.Count == 0, list.Head == nullptr);
  return forward;
}

TEST(LinkedListTest, AddHeadAndAddTailOrderElements) {
  LinkedList<Node> viaHead;
  viaHead.AddHead(NewNode(1));
  LinkedList<Node> viaTail;
  viaTail.AddTail(NewNode(1));
  EXPECT_EQ(Values(viaHead), Values(viaTail));  // the same one-element list either way

  LinkedList<Node> list;
  list.AddTail(NewNode(2));
  list.AddTail(NewNode(3));
  list.AddHead(NewNode(1));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), Values(list));
}

TEST(LinkedListTest, InsertBeforeTheHeadOrAMiddleElement) {
  LinkedList<Node> list;
  list.AddTail(NewNode(2));
  list.AddTail(NewNode(4));
  list.InsertBefore(list.Tail, NewNode(3));
  // Inserting before the head must also move Head, or the walk would start at 2.
  list.InsertBefore(list.Head, NewNode(1));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Values(list));
}

TEST(LinkedListTest, RemoveRelinksHeadMiddleTailAndOnly) {
  struct Case {
    int remove;
    std::vector<int> left;
  };
  for (const Case& c : {Case{1, {2, 3}}, Case{2, {1, 3}}, Case{3, {1, 2}}}) {
    SCOPED_TRACE(c.remove);
    LinkedList<Node> list;
    for (int v = 1; v <= 3; ++v) list.AddTail(NewNode(v));
    Node* target = list.Head;
    while (target->Value != c.remove) target = target->next;
    // Remove deletes the element, so target must not be used afterwards.
    list.Remove(target);
    EXPECT_EQ(c.left, Values(list));
    EXPECT_EQ(nullptr, list.Tail->next);
    EXPECT_EQ(nullptr, list.Head->prev);
  }

  LinkedList<Node> single;
  single.AddTail(NewNode(9));
  // The sole element is both head and tail, so both pointers must become null.
  single.Remove(single.Head);
  EXPECT_EQ(nullptr, single.Head);
  EXPECT_EQ(nullptr, single.Tail);
  EXPECT_EQ(0, single.Count);
}

TEST(LinkedListTest, RemoveWhileWalkingReadingNextFirst) {
  LinkedList<Node> list;
  for (int v = 1; v <= 6; ++v) list.AddTail(NewNode(v));
  for (Node* n = list.Head; n != nullptr;) {
    // Read before Remove, which deletes n. Removing 6, the tail, leaves next null and ends the
    // loop.
    Node* next = n->next;
    if (n->Value % 2 == 0) list.Remove(n);
    n = next;
  }
  EXPECT_EQ((std::vector<int>{1, 3, 5}), Values(list));
}

TEST(LinkedListTest, RemoveClearAndDestructorDeleteElements) {
  // The counter is global, so it starts from zero here. Remove makes it 1, Clear deletes the other
  // three for 4, and the destructor at the end of the block deletes the last two for 6.
  gDeleted = 0;
  {
    LinkedList<Tracked> list;
    for (int i = 0; i < 4; ++i) list.AddTail(new Tracked);
    list.Remove(list.Tail);
    EXPECT_EQ(1, gDeleted);
    list.Clear();
    EXPECT_EQ(4, gDeleted);
    EXPECT_EQ(0, list.Count);
    EXPECT_EQ(nullptr, list.Head);
    EXPECT_EQ(nullptr, list.Tail);
    list.AddHead(new Tracked);  // usable after Clear
    list.AddHead(new Tracked);
    EXPECT_EQ(2, list.Count);
  }
  EXPECT_EQ(6, gDeleted);
}

// The configuration store overrides Compare with a comparison of names.
struct ByValue : LinkedList<Node> {
  int Compare(const Node* a, const Node* b) const override {
    // Gives -1, 0 or 1 without a subtraction of values that could overflow: 1 against 2 is 0 - 1 =
    // -1.
    return (a->Value > b->Value) - (a->Value < b->Value);
  }
};

TEST(LinkedListTest, CompareIsBytewiseByDefaultAndOverridable) {
  // These nodes live on the stack and are passed to Compare but never added to a list, which would
  // delete them.
  Node a{nullptr, nullptr, 1, 0};
  Node b{nullptr, nullptr, 1, 0};
  Node c{nullptr, nullptr, 2, 0};
  LinkedList<Node> plain;
  EXPECT_EQ(0, plain.Compare(&a, &b));
  EXPECT_EQ(-1, plain.Compare(&a, &c));  // unsigned bytes in memory order
  EXPECT_EQ(1, plain.Compare(&c, &a));
  b.next = &c;  // the links are part of the compared bytes
  EXPECT_NE(0, plain.Compare(&a, &b));

  ByValue named;
  // Calling through the base type shows that Compare is virtual. b still links to c here, yet
  // equals a, since ByValue ignores the links.
  const LinkedList<Node>& base = named;
  EXPECT_EQ(0, base.Compare(&a, &b));
  EXPECT_EQ(-1, base.Compare(&a, &c));
}

}  // namespace
