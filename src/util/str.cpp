/*
 * Text helpers that write in one of three ways: in place, into a caller's fixed buffer, or into a
 * new malloc'd block. Fixed-buffer writes all pass through StrCopy, which StrAppend calls at the
 * end of the existing text and StrJoin reaches through StrAppend. Copied pieces and tokens come
 * from CopySpan, so an empty piece is a null pointer and not an empty string. Failed allocations
 * throw std::bad_alloc, so a null result means absent or empty text, or a format that could not be
 * converted.
 */
#include "util/str.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// ASCII folding, the same as the C library's in the "C" locale whatever locale is set.
char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

// A missing set holds no bytes.
bool InSet(const char* set, char c) {
  if (set == nullptr) return false;
  for (; *set != '\0'; ++set) {
    if (*set == c) return true;
  }
  return false;
}

char* Allocate(size_t bytes) {
  char* p = static_cast<char*>(std::malloc(bytes));
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Owned copy of length bytes of text; none when length is 0.
char* CopySpan(const char* text, size_t length) {
  if (length == 0) return nullptr;
  char* copy = Allocate(length + 1);
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

}  // namespace

size_t StrCopy(char* dst, const char* src, size_t size) {
  if (dst == nullptr || src == nullptr || size == 0) return 0;
  const size_t length = std::strlen(src);
  // With size 4 and "hello", n is 3, so "hel" and the terminator fill dst. The return value is
  // still 5; a result of size or more tells the caller that the text was cut.
  const size_t n = length < size - 1 ? length : size - 1;
  // memmove rather than memcpy lets src and dst overlap.
  std::memmove(dst, src, n);
  dst[n] = '\0';
  return length;
}

void StrAppend(char* dst, const char* src, size_t size) {
  if (dst == nullptr || src == nullptr || size == 0) return;
  // The search is bounded by size, so an unterminated buffer is detected without reading past its
  // end.
  const void* end = std::memchr(dst, '\0', size);
  if (end == nullptr) return;
  const size_t used = static_cast<size_t>(static_cast<const char*>(end) - dst);
  // The old terminator is overwritten. With size 8 and "abcde" in dst, used is 5 and StrCopy gets
  // 3 bytes: room for two characters and the new terminator.
  StrCopy(dst + used, src, size - used);
}

char* StrUpper(char* text) {
  if (text == nullptr) return nullptr;
  for (char* p = text; *p != '\0'; ++p) *p = FoldUpper(*p);
  return text;
}

char* StrLower(char* text) {
  if (text == nullptr) return nullptr;
  for (char* p = text; *p != '\0'; ++p) *p = FoldLower(*p);
  return text;
}

int StrCompareNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return -1;
  for (;; ++a, ++b) {
    // Signed comparison puts bytes from 0x80 up before ASCII, whereas strcmp in StrCompare puts
    // them after, so the two orders differ for such text.
    const signed char ca = static_cast<signed char>(FoldLower(*a));
    const signed char cb = static_cast<signed char>(FoldLower(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == '\0') return 0;
  }
}

int StrCompare(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return -1;
  return std::strcmp(a, b);
}

int32_t StrToInteger(const char* text, const char** end) {
  if (text == nullptr) text = "";
  char* stop = nullptr;
  long number = std::strtol(text, &stop, 10);
  if (end != nullptr) *end = stop;
  // Where long has 64 bits, 3000000000 is read whole and cut here to 2147483647; where it has 32,
  // strtol has already saturated.
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(number);
}

bool StrIsNumber(const char* text) {
  if (text == nullptr) return false;
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0;
  int points = 0;
  for (; *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9') {
      ++digits;
    } else if (*p == '.' && points == 0) {
      ++points;
    } else {
      return false;
    }
  }
  // Rejects a lone sign or point, which gets through the loop without a digit; ".5" and "5." both
  // pass.
  return digits > 0;
}

int StrFind(const char* text, const char* pattern, int n) {
  if (IsEmpty(text) || IsEmpty(pattern)) return -1;
  if (n <= 0) n = 1;
  const size_t length = std::strlen(pattern);
  const char* from = text;
  for (;;) {
    const char* hit = std::strstr(from, pattern);
    if (hit == nullptr) return -1;
    if (--n == 0) return static_cast<int>(hit - text);
    // Resuming after the whole match keeps hits from overlapping: "aa" occurs in "aaaa" at 0 and
    // 2, so n = 3 gives -1.
    from = hit + length;
  }
}

bool StrMatchPrefix(const char* prefix, const char* text, char** rest) {
  if (IsEmpty(prefix) || IsEmpty(text)) return false;
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (FoldLower(prefix[i]) != FoldLower(text[i])) return false;  // also stops at text's end
  }
  if (rest != nullptr) {
    // *rest must hold null or a malloc'd text on entry. It is freed before the copy is made, so
    // text must not point into it.
    std::free(*rest);
    *rest = StrDup(text + i);
  }
  return true;
}

bool StrMatchWildcard(const char* text, const char* pattern, bool ignoreCase) {
  if (text == nullptr || pattern == nullptr) return false;
  auto same = [ignoreCase](char p, char t) {
    return p == '?' || (ignoreCase ? FoldLower(p) == FoldLower(t) : p == t);
  };
  const char* t = text;
  const char* p = pattern;
  // Bytes before the first '*' have a fixed position, so a mismatch here is final.
  while (*t != '\0' && *p != '*') {
    if (!same(*p, *t)) return false;  // a pattern at its end never equals a text byte
    ++p;
    ++t;
  }
  // Only one back-tracking point is needed: the latest '*' and where its run would end next.
  const char* starPattern = nullptr;
  const char* starText = nullptr;
  // If text remains, p now stands on a '*', so the first pass sets both star pointers before the
  // fallback below can use them.
  while (*t != '\0') {
    if (*p == '*') {
      if (*++p == '\0') return true;
      starPattern = p;
      starText = t + 1;
    } else if (same(*p, *t)) {  // a pattern at its end matches nothing
      ++p;
      ++t;
    } else {
      // Lets the latest '*' take one more byte and retries the pattern after it. For "*ab" on
      // "aab", 'b' fails at offset 1, so "ab" is tried again from offset 1 and matches.
      p = starPattern;
      t = starText++;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

int StrFindInList(const char* const* list, int count, const char* text, bool exact) {
  if (list == nullptr || text == nullptr || count <= 0) return -1;
  for (int i = 0; i < count; ++i) {
    if (list[i] == nullptr) continue;
    if ((exact ? StrCompare(list[i], text) : StrCompareNoCase(list[i], text)) == 0) return i;
  }
  return -1;
}

int StrCountFields(const char* text, const char* delimiters, bool keepEmpty) {
  // A missing text counts as one empty field with keepEmpty and as no field without it.
  int count = keepEmpty ? 1 : 0;
  if (text == nullptr) return count;
  bool inField = false;
  for (const char* p = text; *p != '\0'; ++p) {
    const bool delimiter = InSet(delimiters, *p);
    if (keepEmpty) {
      count += delimiter ? 1 : 0;
    } else {
      // Counts a run at its first byte: "a,,b" split at ',' has 2 fields here but 3 with
      // keepEmpty.
      if (!delimiter && !inField) ++count;
      inField = !delimiter;
    }
  }
  return count;
}

char* StrGetField(const char* text, int n, const char* delimiters, bool keepEmpty) {
  if (text == nullptr || n <= 0) return nullptr;
  const char* p = text;
  for (int field = 1;; ++field) {
    if (!keepEmpty) {
      while (*p != '\0' && InSet(delimiters, *p)) ++p;
      if (*p == '\0') return nullptr;
    }
    const char* start = p;
    while (*p != '\0' && !InSet(delimiters, *p)) ++p;
    // Null stands for an empty field as well as for one past the end; StrCountFields with the same
    // arguments tells them apart.
    if (field == n) return CopySpan(start, static_cast<size_t>(p - start));
    if (*p == '\0') return nullptr;
    ++p;  // step over the delimiter that ended this field
  }
}

char* StrDup(const char* text) {
  if (IsEmpty(text)) return nullptr;
  return CopySpan(text, std::strlen(text));
}

void StrCat(char** owned, const char* text) {
  if (owned == nullptr) return;
  if (*owned == nullptr) {
    *owned = StrDup(text);
    return;
  }
  if (text == nullptr) return;
  const size_t have = std::strlen(*owned);
  const size_t add = std::strlen(text);
  // realloc may move the block, so text must not point into *owned. If it fails, *owned still
  // refers to the intact old text, because it is assigned only after the check.
  char* grown = static_cast<char*>(std::realloc(*owned, have + add + 2));
  if (grown == nullptr) throw std::bad_alloc();
  std::memcpy(grown + have, text, add + 1);
  *owned = grown;
}

void StrCatChar(char** owned, char byte) {
  const char text[2] = {byte, '\0'};
  StrCat(owned, text);
}

char* StrFormat(const char* format, ...) {
  if (format == nullptr) return nullptr;
  size_t size = 4;
  char* buffer = Allocate(size);
  for (;;) {
    va_list args;
    // vsnprintf uses up the argument list, so each attempt must start it afresh.
    va_start(args, format);
    const int needed = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    if (needed <= 0) {  // empty output, or a conversion the C library refused
      std::free(buffer);
      return nullptr;
    }
    // needed excludes the terminator, so equality does not fit. Ten characters grow size from 4
    // through 8 to 16, and the second attempt succeeds.
    if (static_cast<size_t>(needed) < size) return buffer;
    while (size <= static_cast<size_t>(needed)) size *= 2;
    std::free(buffer);
    buffer = Allocate(size);
  }
}

char* TerrainLocationText(int x, int z) {
  // Divide first so that the magnitude of any int fits.
  const int zCells = z / 1000;
  const int xCells = x / 1000;
  // The letter comes from the coordinate and not the cell count, so z = -500 still reads "0S".
  return StrFormat("%d%s %d%s", zCells < 0 ? -zCells : zCells, z < 0 ? "S" : "N",
                   xCells < 0 ? -xCells : xCells, x < 0 ? "E" : "W");
}

char** StrTokenize(const char* text, int* count, const char* separators, int limit,
                   const char* quotes) {
  if (IsEmpty(text) || count == nullptr) return nullptr;
  auto whole = [&]() {
    char** list = static_cast<char**>(std::calloc(1, sizeof(char*)));
    if (list == nullptr) throw std::bad_alloc();
    list[0] = StrDup(text);
    *count = 1;
    return list;
  };
  if (IsEmpty(separators)) return whole();

  // First pass: one entry per separator byte outside quotes, plus one.
  size_t splits = 0;
  bool quoted = false;
  for (const char* p = text; *p != '\0'; ++p) {
    // Any quote byte closes a quote opened by any other, and an unclosed one keeps the rest of the
    // text in one token.
    if (InSet(quotes, *p)) quoted = !quoted;
    if (quoted) continue;
    for (const char* s = separators; *s != '\0'; ++s) splits += (*s == *p) ? 1 : 0;
  }
  if (splits == 0) return whole();

  // Both passes toggle quotes alike, so the second cannot split more often than the first counted.
  // A byte repeated in separators, or a limit, only leaves spare null slots.
  char** list = static_cast<char**>(std::calloc(splits + 1, sizeof(char*)));
  if (list == nullptr) throw std::bad_alloc();
  // Second pass: a token is the run of bytes since the last split, quote bytes included.
  int stored = 0;
  quoted = false;
  const char* start = text;
  const char* p = text;
  for (; *p != '\0'; ++p) {
    if (InSet(quotes, *p)) quoted = !quoted;
    // The last permitted token never splits: "a b c" at spaces with limit 2 gives "a" and "b c".
    if (!quoted && InSet(separators, *p) && (limit <= 0 || stored + 1 < limit)) {
      list[stored++] = CopySpan(start, static_cast<size_t>(p - start));
      start = p + 1;
    }
  }
  // The tail is stored even when empty, so "a," split at ',' gives two entries, the second null.
  list[stored] = CopySpan(start, static_cast<size_t>(p - start));
  *count = stored + 1;
  return list;
}

void StrFreeList(char*** list, int* count) {
  if (list == nullptr || count == nullptr || *list == nullptr || *count == 0) return;
  // free ignores null, so absent entries need no test.
  for (int i = 0; i < *count; ++i) std::free((*list)[i]);
  std::free(*list);
  *list = nullptr;
  *count = 0;
}

size_t StrJoin(char* dst, size_t size, const char* const* list, int count, const char* separator,
               int first, int end) {
  if (list == nullptr || count <= 0 || dst == nullptr || size == 0) return 0;
  // An end beyond the list would read past it; join what there is.
  if (end == -1 || end > count) end = count;
  if (first < 0) first = 0;
  // StrAppend needs a terminated dst, and an empty range must leave an empty text.
  dst[0] = '\0';
  for (int i = first; i < end; ++i) {
    StrAppend(dst, list[i], size);
    // A null entry adds nothing but keeps its separator: "a", null, "b" joined with "," gives
    // "a,,b".
    if (i != end - 1) StrAppend(dst, separator, size);
  }
  // This is the length stored after any cut, unlike StrCopy's result: "ab" and "cd" joined with
  // "," in 4 bytes give "ab," and 3.
  return std::strlen(dst);
}
