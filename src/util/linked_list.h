/*
 * linked_list.h - LinkedList<T>: the bot's intrusive, owning, doubly linked list.
 *
 * Contract: every element type begins with `T* next; T* prev;`. The caller allocates an element
 * with new, sets both links to none and hands it over with AddHead/AddTail; from then on the list
 * owns it: Remove unlinks and deletes it, Clear and the destructor delete every element. An element
 * is in at most one list. Count, Head and Tail are read directly; a walk follows next from Head
 * (read next before removing the element you stand on). No operation searches; all are constant
 * time except Clear.
 */
#ifndef TOLVANE_UTIL_LINKED_LIST_H
#define TOLVANE_UTIL_LINKED_LIST_H

#include <cstdint>
#include <cstring>

template <class T>
class LinkedList {
 public:
  int32_t Count = 0;
  T* Head = nullptr;
  T* Tail = nullptr;

  LinkedList() = default;
  LinkedList(const LinkedList&) = delete;
  LinkedList& operator=(const LinkedList&) = delete;
  virtual ~LinkedList() { Clear(); }

  // Orders two elements: -1, 0 or 1. By default the whole element, links included, as unsigned
  // bytes; lists with named elements override it.
  virtual int Compare(const T* a, const T* b) const {
    const int result = std::memcmp(static_cast<const void*>(a), static_cast<const void*>(b), sizeof(T));
    return (result > 0) - (result < 0);
  }

  void AddTail(T* e) {
    if (Count == 0) {
      Head = Tail = e;
    } else {
      Tail->next = e;
      e->prev = Tail;
      Tail = e;
    }
    ++Count;
  }

  void AddHead(T* e) {
    if (Count == 0) {
      Head = Tail = e;
    } else {
      e->next = Head;
      Head->prev = e;
      Head = e;
    }
    ++Count;
  }

  // Links e in just before at, which must be in this list.
  void InsertBefore(T* at, T* e) {
    e->next = at;
    e->prev = at->prev;
    if (at->prev != nullptr) {
      at->prev->next = e;
    } else {
      Head = e;
    }
    at->prev = e;
    ++Count;
  }

  // Unlinks e, which must be in this list, and deletes it.
  void Remove(T* e) {
    if (e == Head) {
      Head = e->next;
      if (e == Tail) Tail = nullptr;
      if (Head != nullptr) Head->prev = nullptr;
    } else {
      e->prev->next = e->next;
      if (e->next != nullptr) {
        e->next->prev = e->prev;
      } else {
        Tail = e->prev;
      }
    }
    --Count;
    delete e;
  }

  void Clear() {
    T* e = Head;
    while (e != nullptr) {
      T* next = e->next;
      delete e;
      e = next;
    }
    Head = Tail = nullptr;
    Count = 0;
  }
};

#endif
