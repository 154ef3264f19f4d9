/*
 * array.h - Array<T>: the bot's bounds-tested table with an owner-chosen index range.
 *
 * Contract: an Array owns its slots (never what a pointer element points to). Its range is set only
 * by Resize/InsertAt; nothing grows by itself. Get(i) accepts Low .. Low + Capacity - 1 and throws
 * std::out_of_range("Array::Get index out of bounds") otherwise: the one exception in the bot.
 * Owners walk Low <= i < High; the slot at High is spare. Storage is zero-filled; element types
 * with members of their own (rows holding an Array) get one constructed, empty element per slot.
 * Array<char*> is the list of owned text copies (Add/GetString/Count/Clear) used by the
 * configuration store; its texts are malloc'd and released by Clear or by the destructor.
 */
#ifndef TOLVANE_UTIL_ARRAY_H
#define TOLVANE_UTIL_ARRAY_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

template <class T>
class ArrayBase {
 public:
  T* Items = nullptr;
  int32_t High = 0;
  int32_t Low = 0;
  int32_t Capacity = 0;
  bool ZeroBased = false;
  int32_t AllocatedBytes = 0;

  ArrayBase() = default;
  ArrayBase(const ArrayBase&) = delete;
  ArrayBase& operator=(const ArrayBase&) = delete;
  // Moving hands the storage over and leaves the source empty; rows of the terrain cache are
  // moved this way when the cache itself is resized.
  ArrayBase(ArrayBase&& other) noexcept { Swap(other); }
  ArrayBase& operator=(ArrayBase&& other) noexcept {
    if (this != &other) {
      Free();
      Swap(other);
    }
    return *this;
  }
  virtual ~ArrayBase() { Free(); }

  T& Get(int32_t i) { return Items[Slot(i)]; }
  const T& Get(int32_t i) const { return Items[Slot(i)]; }

  // Sets the range to low..high keeping slot positions (not indices); low >= high changes nothing.
  void Resize(int32_t low, int32_t high) {
    if (low >= high) return;
    const int64_t capacity = static_cast<int64_t>(high) - low + 1;
    if (capacity > INT32_MAX / static_cast<int64_t>(sizeof(T))) throw std::bad_alloc();
    T* fresh = Allocate(static_cast<int32_t>(capacity));
    if (AllocatedBytes != 0) {
      const int32_t kept = std::min(Capacity, static_cast<int32_t>(capacity));
      if constexpr (std::is_trivial<T>::value) {
        std::memcpy(fresh, Items, static_cast<size_t>(kept) * sizeof(T));
      } else {
        for (int32_t s = 0; s < kept; ++s) fresh[s] = std::move(Items[s]);
      }
      Release(Items, Capacity);
    }
    Items = fresh;
    Low = low;
    High = high;
    Capacity = static_cast<int32_t>(capacity);
    ZeroBased = (low == 0);
    AllocatedBytes = static_cast<int32_t>(capacity * static_cast<int64_t>(sizeof(T)));
  }

  // Makes room for a new element at i. Inside the range the tail moves up one slot, and slot i keeps
  // its old content until the caller stores the new element through Get(i).
  void InsertAt(int32_t i) {
    if (i < Low) {
      Resize(i, High);
    } else if (i > High) {
      Resize(Low, i);
    } else {
      const int32_t s = ZeroBased ? i : i - Low;
      Resize(Low, High + 1);
      if constexpr (std::is_trivial<T>::value) {
        std::memmove(Items + s + 1, Items + s, static_cast<size_t>(Capacity - 1 - s) * sizeof(T));
      } else {
        std::move_backward(Items + s, Items + Capacity - 1, Items + Capacity);
      }
    }
  }

  void Free() {
    if (AllocatedBytes == 0) return;
    Release(Items, Capacity);
    Items = nullptr;
    Low = High = Capacity = AllocatedBytes = 0;
    ZeroBased = false;
  }

 private:
  int32_t Slot(int32_t i) const {
    const int32_t slot = ZeroBased ? i : i - Low;
    if (slot < 0 || slot >= Capacity) throw std::out_of_range("Array::Get index out of bounds");
    return slot;
  }

  static T* Allocate(int32_t capacity) {
    T* items = static_cast<T*>(std::calloc(static_cast<size_t>(capacity), sizeof(T)));
    if (items == nullptr) throw std::bad_alloc();
    if constexpr (!std::is_trivial<T>::value) {
      for (int32_t s = 0; s < capacity; ++s) new (items + s) T();
    }
    return items;
  }

  static void Release(T* items, int32_t capacity) {
    if constexpr (!std::is_trivial<T>::value) {
      for (int32_t s = 0; s < capacity; ++s) items[s].~T();
    }
    std::free(items);
  }

  void Swap(ArrayBase& other) noexcept {
    std::swap(Items, other.Items);
    std::swap(High, other.High);
    std::swap(Low, other.Low);
    std::swap(Capacity, other.Capacity);
    std::swap(ZeroBased, other.ZeroBased);
    std::swap(AllocatedBytes, other.AllocatedBytes);
  }
};

template <class T>
class Array : public ArrayBase<T> {};

// The list of owned texts: entries at 0..Count - 1, Count == High after every Add.
template <>
class Array<char*> : public ArrayBase<char*> {
 public:
  int32_t Count = 0;

  Array() = default;
  Array(Array&&) = delete;
  Array& operator=(Array&&) = delete;
  // Frees any texts still held, so a list that goes out of scope without Clear does not leak.
  ~Array() override { Clear(); }

  // Stores a copy of text (which must be present) at the next index and returns that index.
  int32_t Add(const char* text) {
    const int32_t index = High;
    Resize(0, High + 1);
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, text, length + 1);
    Get(index) = copy;
    Count = High;
    return index;
  }

  // The text at i, or none when i is outside Low..High - 1 or the slot is empty.
  char* GetString(int32_t i) const {
    if (i >= High || i < Low) return nullptr;
    return Get(i);
  }

  void Clear() {
    if (Count == 0) return;
    for (int32_t i = Low; i < High; ++i) std::free(Get(i));
    Free();
    Count = 0;
  }
};

#endif
