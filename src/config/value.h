/*
 * value.h - typed parameter values of the configuration store and their text forms.
 *
 * Owns: the ParameterValue record layout, the table of type words, the conversions between native
 * data, file text and values, and the quoted string-list form. Results: a value is one zero-filled
 * heap block that the holder releases with ValueFree; "no value" is a null pointer. Texts returned
 * by ValueToText and ValueStringListEncode are owned texts (release with free); "no text" is a null
 * pointer.
 *
 * Binary values: ValueToText gives a binary value no text, so a saved binary parameter is written
 * with no content and reads back as a binary value of no bytes. A binary text that is given in a
 * file (by hand) is read as its own bytes: the value holds the bytes of the text up to, and not
 * including, its terminator. Nothing beyond the terminator is ever read.
 */
#ifndef TOLVANE_CONFIG_VALUE_H
#define TOLVANE_CONFIG_VALUE_H

#include <cstdint>

#include "util/array.h"

// Type codes; the word of each code is ParameterTypeWords[code].
enum ParameterType : uint32_t {
  PARAMETER_TYPE_INVALID = 0,
  PARAMETER_TYPE_STRING = 1,
  PARAMETER_TYPE_INTEGER = 2,
  PARAMETER_TYPE_TRIPLET = 3,
  PARAMETER_TYPE_ARRAY = 4,
  PARAMETER_TYPE_BOOL = 5,
  PARAMETER_TYPE_DOUBLE = 6,
  PARAMETER_TYPE_BINARY = 7,
};
const uint32_t PARAMETER_TYPE_COUNT = 8;

// "invalid", "string", "integer", "triplet", "array", "bool", "double", "binary".
extern const char *const ParameterTypeWords[PARAMETER_TYPE_COUNT];

// Header of the value block; the data follows it directly (ValueData).
//   string:  size = text length;     data = the text and a NUL byte
//   integer: size = 4;               data = one int32
//   triplet: size = 3;               data = three int32
//   array:   size = element count;   data = that many int32
//   bool:    size = 1;               data = one byte, 1 or 0
//   double:  size = 8;               data = one IEEE 754 double
//   binary:  size = byte count;      data = the bytes
struct ParameterValue {
  uint32_t type;
  uint32_t size;
};

// The data that follows the header. The block is allocated 8-byte aligned and the header is 8
// bytes, so the data is suitably aligned for int32 and double.
inline unsigned char *ValueData(ParameterValue *value) {
  return reinterpret_cast<unsigned char *>(value + 1);
}
inline const unsigned char *ValueData(const ParameterValue *value) {
  return reinterpret_cast<const unsigned char *>(value + 1);
}

// Makes a value from native data; none for a code outside 1..7. The arguments after the code:
//   PARAMETER_TYPE_STRING:  const char *text (absent counts as empty), copied
//   PARAMETER_TYPE_INTEGER: int
//   PARAMETER_TYPE_TRIPLET: int, int, int
//   PARAMETER_TYPE_ARRAY:   int count, const int *elements (copied; a count below 0 counts as 0)
//   PARAMETER_TYPE_BOOL:    int (any non-zero is true)
//   PARAMETER_TYPE_DOUBLE:  double
//   PARAMETER_TYPE_BINARY:  const void *bytes, int count (copied; a count below 0 counts as 0)
ParameterValue *CreateValue(uint32_t type, ...);

// Releases a value made by CreateValue or ValueFromText; none is allowed.
void ValueFree(ParameterValue *value);

// Makes a value from a type word (matched ignoring case) and a text as found in a file. An absent
// text counts as empty. None for an absent or unknown word, "invalid", or a triplet text that does
// not hold three numbers.
ParameterValue *ValueFromText(const char *typeWord, const char *text);

// The text form of a value (owned, release with free), or none: an empty string, an array of no
// elements, a binary value and an absent value have no text.
char *ValueToText(const ParameterValue *value);

// The word of a value's type ("invalid" for an absent value or an unknown code).
const char *ValueTypeWord(const ParameterValue *value);

// String-list form: every item between double quotes, an inner double quote preceded by a
// backslash, items joined by single commas. Encoding an empty list gives none (the empty text).
char *ValueStringListEncode(const Array<char *> &list);

// Appends to list a copy of every closed quoted item of text (an absent text adds nothing).
void ValueStringListDecode(const char *text, Array<char *> &list);

#endif
