/*
 * str.h - text utilities on NUL-terminated byte strings, shared by every part of the bot.
 *
 * Contract: no state, no errors. A missing text (null pointer) is an ordinary input with the result
 * given below. Fixed buffers are caller storage of `size` bytes, always terminated after a write;
 * over-long text is cut silently. "Owned" results are malloc'd texts the caller releases with
 * free(); none (null) stands for an absent text and several functions return none instead of "". A
 * text list is a malloc'd array of `count` owned texts, any entry of which may be none; StrFreeList
 * releases it. Case folding is ASCII only.
 */
#ifndef TOLVANE_UTIL_STR_H
#define TOLVANE_UTIL_STR_H

#include <cstddef>
#include <cstdint>

// Fixed buffers and in-place changes.
// Copies at most size - 1 bytes of src into dst and terminates; returns strlen(src).
// Missing dst or src, or size 0: writes nothing, returns 0.
size_t StrCopy(char* dst, const char* src, size_t size);
// Appends src to dst keeping the whole within size - 1 bytes; nothing when dst is unterminated
// within size bytes, or when dst or src is missing, or size is 0.
void StrAppend(char* dst, const char* src, size_t size);
// Upper-/lower-cases every byte in place and returns text (none stays none).
char* StrUpper(char* text);
char* StrLower(char* text);

// Comparisons and searches.
// -1 if either is missing; else 0 / -1 / 1 comparing lower-cased bytes as signed chars.
int StrCompareNoCase(const char* a, const char* b);
// -1 if either is missing; else strcmp(a, b).
int StrCompare(const char* a, const char* b);
// Optional sign, decimal digits with at most one '.', at least one digit.
bool StrIsNumber(const char* text);
// Reads a decimal number as strtol does with base 10 (leading white space and one sign allowed,
// stops at the first non-digit), clamped to the int32 limits; a missing text reads as "". *end,
// when given, receives where reading stopped: text itself when no digit was read (the result is
// then 0).
int32_t StrToInteger(const char* text, const char** end);
// Offset of the n-th non-overlapping occurrence of pattern (n <= 0 counts as 1); -1 when there are
// fewer, or text or pattern is missing or empty.
int StrFind(const char* text, const char* pattern, int n);
// True when text begins with prefix, ignoring case; *rest then gets an owned copy of the remainder
// (none when it is empty), freeing what it held. False, *rest untouched, when text or prefix is
// missing or empty or does not match.
bool StrMatchPrefix(const char* prefix, const char* text, char** rest);
// Whole-text match: '*' any run, '?' one byte, everything else itself. False for missing inputs.
bool StrMatchWildcard(const char* text, const char* pattern, bool ignoreCase);
// Index of the first present entry equal to text (StrCompare when exact, else StrCompareNoCase);
// -1 when none, or list or text is missing, or count <= 0.
int StrFindInList(const char* const* list, int count, const char* text, bool exact);

// Fields: pieces of text between bytes of the set `delimiters`, numbered from 1.
// keepEmpty: 1 + the number of delimiter bytes. Otherwise: the number of non-delimiter runs.
int StrCountFields(const char* text, const char* delimiters, bool keepEmpty);
// Owned copy of field n, or none for an empty field, n <= 0 or n beyond the last field.
char* StrGetField(const char* text, int n, const char* delimiters, bool keepEmpty);

// Owned texts.
// Owned copy; none for a missing or empty text.
char* StrDup(const char* text);
// Appends text to *owned (growing it); a none *owned becomes StrDup(text).
void StrCat(char** owned, const char* text);
void StrCatChar(char** owned, char byte);
// Owned printf-style result sized to fit; none when the output is empty.
char* StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Owned position text of a reply, "12N 5W", from centimetres (cells truncated toward zero).
char* TerrainLocationText(int x, int z);

// Token lists.
// Splits text at separator bytes outside quotes (quote bytes toggle and stay in the token); with
// limit > 0 at most limit tokens, the last one holding the rest. Adjacent separators give none
// entries. None, *count untouched, when text is missing or empty or count is missing.
char** StrTokenize(const char* text, int* count, const char* separators, int limit,
                   const char* quotes);
// Frees every present entry and the array; *list becomes none and *count 0.
void StrFreeList(char*** list, int* count);
// Joins entries first .. end - 1 (end -1: count; negative first: 0) with separator into the fixed
// buffer dst; returns the resulting length. 0, nothing written, when list is missing or count <= 0.
size_t StrJoin(char* dst, size_t size, const char* const* list, int count, const char* separator,
               int first, int end);

#endif
