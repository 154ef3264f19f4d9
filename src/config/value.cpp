// Typed parameter values: making them, reading them from file text and writing their text form.
#include "config/value.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "util/str.h"

// Indexed by type code, so the order must follow ParameterType. ValueFromText searches the words
// to turn a file's type word into a code, and entry 0 also serves ValueTypeWord for absent or
// unknown types.
const char *const ParameterTypeWords[PARAMETER_TYPE_COUNT] = {
    "invalid", "string", "integer", "triplet", "array", "bool", "double", "binary"};

namespace {

// One zero-filled block: the header, then a copy of the first dataBytes bytes of data.
ParameterValue *ValueMake(uint32_t type, uint32_t size, const void *data, size_t dataBytes) {
  void *block = std::calloc(1, sizeof(ParameterValue) + dataBytes);
  if (block == nullptr) throw std::bad_alloc();
  // size and dataBytes differ by type: the string "abc" has size 3 and 4 data bytes, a triplet has
  // size 3 and 12.
  ParameterValue *value = static_cast<ParameterValue *>(block);
  value->type = type;
  value->size = size;
  // The guard matters for empty arrays and binaries, whose data pointer may be null: memcpy must
  // not be given a null pointer, even for zero bytes.
  if (dataBytes > 0) std::memcpy(ValueData(value), data, dataBytes);
  return value;
}

ParameterValue *ValueMakeString(const char *text) {
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  // Copies the NUL as well, though size leaves it out; ValueToText relies on it to read the data
  // as a C string.
  return ValueMake(PARAMETER_TYPE_STRING, static_cast<uint32_t>(length), text, length + 1);
}

// A negative count or null elements gives a value of no elements, not a null pointer. The elements
// are copied as raw bytes, which relies on int being 32 bits wide.
ParameterValue *ValueMakeIntegers(uint32_t type, int count, const int *elements) {
  if (count < 0 || elements == nullptr) count = 0;
  return ValueMake(type, static_cast<uint32_t>(count), elements,
                   static_cast<size_t>(count) * sizeof(int32_t));
}

ParameterValue *ValueMakeBinary(const void *bytes, int count) {
  if (count < 0 || bytes == nullptr) count = 0;
  return ValueMake(PARAMETER_TYPE_BINARY, static_cast<uint32_t>(count), bytes,
                   static_cast<size_t>(count));
}

// Does no bounds check, so i must be below the element count. For an integer value size is 4, its
// bytes, and only element 0 exists.
int32_t ValueElement(const ParameterValue *value, uint32_t i) {
  int32_t element;
  std::memcpy(&element, ValueData(value) + i * sizeof(int32_t), sizeof element);
  return element;
}

// "%d,%d,%d": three numbers, each after optional white space, separated by single commas.
ParameterValue *ValueTripletFromText(const char *text) {
  int numbers[3];
  const char *p = text;
  // Whatever follows the third number is not looked at. A missing number or comma gives no value
  // at all, never a partly filled triplet.
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (*p != ',') return nullptr;
      ++p;
    }
    const char *end;
    numbers[i] = StrToInteger(p, &end);
    // No progress means that no number stood here.
    if (end == p) return nullptr;
    p = end;
  }
  return ValueMakeIntegers(PARAMETER_TYPE_TRIPLET, 3, numbers);
}

// Comma-separated fields; only numeric fields are kept (so "2.5" counts, as 2, and " 7" does not).
ParameterValue *ValueArrayFromText(const char *text) {
  int count = 0;
  char **fields = StrTokenize(text, &count, ",", 0, nullptr);
  // Asks for at least one element because calloc may return null for zero, which the next line
  // would take for a lack of memory.
  int *numbers = static_cast<int *>(std::calloc(count > 0 ? count : 1, sizeof(int)));
  if (numbers == nullptr) throw std::bad_alloc();
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    // Dropped fields leave no gap: "1,x,3" becomes the two elements 1 and 3.
    if (StrIsNumber(fields[i])) numbers[kept++] = StrToInteger(fields[i], nullptr);
  }
  StrFreeList(&fields, &count);
  ParameterValue *value = ValueMakeIntegers(PARAMETER_TYPE_ARRAY, kept, numbers);
  std::free(numbers);
  return value;
}

// Any other text, a misspelt word included, reads as false and is not refused.
bool ValueTextIsTrue(const char *text) {
  static const char *const words[] = {"ok", "yes", "on", "true", "y", "1"};
  for (const char *word : words) {
    if (StrCompareNoCase(text, word) == 0) return true;
  }
  return false;
}

// Elements as "%d" joined by commas; none for no elements.
char *ValueArrayToText(const ParameterValue *value) {
  if (value->size == 0) return nullptr;
  const size_t room = static_cast<size_t>(value->size) * 12 + 1;  // "-2147483648" and a comma each
  char *text = static_cast<char *>(std::malloc(room));
  if (text == nullptr) throw std::bad_alloc();
  size_t length = 0;
  for (uint32_t i = 0; i < value->size; ++i) {
    // snprintf returns the length without the NUL, so each element overwrites the previous
    // terminator. For 4 and -5 it writes "4" at 0, then ",-5" at 1. The room always suffices, so
    // the returned length is what was really written.
    length += static_cast<size_t>(std::snprintf(text + length, room - length, i == 0 ? "%d" : ",%d",
                                                ValueElement(value, i)));
  }
  return text;
}

}  // namespace

// The compiler does not convert variadic arguments to the type a case reads. A double must be
// passed as 1.0, since a plain 1 would be read wrongly; bool and char arrive as int.
ParameterValue *CreateValue(uint32_t type, ...) {
  va_list args;
  va_start(args, type);
  ParameterValue *value = nullptr;
  switch (type) {
    case PARAMETER_TYPE_STRING:
      value = ValueMakeString(va_arg(args, const char *));
      break;
    case PARAMETER_TYPE_INTEGER: {
      const int32_t number = va_arg(args, int);
      value = ValueMake(PARAMETER_TYPE_INTEGER, 4, &number, sizeof number);
      break;
    }
    case PARAMETER_TYPE_TRIPLET: {
      int numbers[3];
      for (int &number : numbers) number = va_arg(args, int);
      value = ValueMakeIntegers(PARAMETER_TYPE_TRIPLET, 3, numbers);
      break;
    }
    case PARAMETER_TYPE_ARRAY: {
      const int count = va_arg(args, int);
      const int *elements = va_arg(args, const int *);
      value = ValueMakeIntegers(PARAMETER_TYPE_ARRAY, count, elements);
      break;
    }
    case PARAMETER_TYPE_BOOL: {
      // Stores exactly 1 or 0, so a flag of 5 is kept as 1.
      const unsigned char flag = va_arg(args, int) != 0 ? 1 : 0;
      value = ValueMake(PARAMETER_TYPE_BOOL, 1, &flag, sizeof flag);
      break;
    }
    case PARAMETER_TYPE_DOUBLE: {
      const double number = va_arg(args, double);
      value = ValueMake(PARAMETER_TYPE_DOUBLE, 8, &number, sizeof number);
      break;
    }
    case PARAMETER_TYPE_BINARY: {
      // The bytes come before the count here, the reverse of the array case.
      const void *bytes = va_arg(args, const void *);
      const int count = va_arg(args, int);
      value = ValueMakeBinary(bytes, count);
      break;
    }
    default:
      break;
  }
  va_end(args);
  return value;
}

// Pairs with the calloc in ValueMake, so a value must not be released with delete.
void ValueFree(ParameterValue *value) { std::free(value); }

ParameterValue *ValueFromText(const char *typeWord, const char *text) {
  if (text == nullptr) text = "";
  uint32_t type = PARAMETER_TYPE_INVALID;
  // Starts past code 0, so the word "invalid" matches nothing and ends in the null result, as an
  // unknown word does.
  for (uint32_t code = PARAMETER_TYPE_STRING; code < PARAMETER_TYPE_COUNT; ++code) {
    if (StrCompareNoCase(typeWord, ParameterTypeWords[code]) == 0) {
      type = code;
      break;
    }
  }
  switch (type) {
    case PARAMETER_TYPE_STRING:
      return ValueMakeString(text);
    case PARAMETER_TYPE_INTEGER:
      return CreateValue(PARAMETER_TYPE_INTEGER, StrToInteger(text, nullptr));
    case PARAMETER_TYPE_TRIPLET:
      return ValueTripletFromText(text);
    case PARAMETER_TYPE_ARRAY:
      return ValueArrayFromText(text);
    case PARAMETER_TYPE_BOOL:
      return CreateValue(PARAMETER_TYPE_BOOL, ValueTextIsTrue(text) ? 1 : 0);
    case PARAMETER_TYPE_DOUBLE:
      // strtod gives 0 for a text that does not start with a number, so such a text still makes a
      // value.
      return CreateValue(PARAMETER_TYPE_DOUBLE, std::strtod(text, nullptr));
    case PARAMETER_TYPE_BINARY:
      return ValueMakeBinary(text, static_cast<int>(std::strlen(text)));
    default:
      return nullptr;
  }
}

char *ValueToText(const ParameterValue *value) {
  if (value == nullptr) return nullptr;
  switch (value->type) {
    case PARAMETER_TYPE_STRING:
      return StrDup(reinterpret_cast<const char *>(ValueData(value)));
    case PARAMETER_TYPE_INTEGER:
      return StrFormat("%d", ValueElement(value, 0));
    case PARAMETER_TYPE_TRIPLET:
      return StrFormat("%d,%d,%d", ValueElement(value, 0), ValueElement(value, 1),
                       ValueElement(value, 2));
    case PARAMETER_TYPE_ARRAY:
      return ValueArrayToText(value);
    case PARAMETER_TYPE_BOOL:
      return StrDup(ValueData(value)[0] != 0 ? "true" : "false");
    case PARAMETER_TYPE_DOUBLE: {
      double number;
      std::memcpy(&number, ValueData(value), sizeof number);
      // Keeps six decimals, so a double may change when it is written and read back: 0.1234567
      // becomes 0.123457.
      return StrFormat("%.6f", number);
    }
    default:
      return nullptr;
  }
}

const char *ValueTypeWord(const ParameterValue *value) {
  // The range test keeps an unknown code from indexing past the table.
  if (value == nullptr || value->type >= PARAMETER_TYPE_COUNT) return ParameterTypeWords[0];
  return ParameterTypeWords[value->type];
}

// The item say "hi" is written as "say \"hi\"". A null item is written like an empty one, as a
// pair of quotes.
char *ValueStringListEncode(const Array<char *> &list) {
  std::string text;
  for (int32_t i = 0; i < list.Count; ++i) {
    if (i > 0) text += ',';
    text += '"';
    for (const char *p = list.GetString(i); p != nullptr && *p != '\0'; ++p) {
      if (*p == '"') text += '\\';
      text += *p;
    }
    text += '"';
  }
  return StrDup(text.c_str());
}

// A scanner with two flags: quoted is set inside an item, escape just after a backslash there.
// Commas and anything else between items are skipped, and an item whose closing quote is missing
// is dropped. Items already in list stay.
void ValueStringListDecode(const char *text, Array<char *> &list) {
  if (text == nullptr) return;
  bool quoted = false;
  bool escape = false;
  std::string item;
  for (const char *p = text; *p != '\0'; ++p) {
    if (!quoted) {
      if (*p == '"') {
        quoted = true;
        // Closing an item leaves its text in the buffer, so it has to be emptied here before the
        // next one.
        item.clear();
      }
    } else if (escape) {
      // The character after a backslash is taken as it is, so an escaped quote does not close the
      // item.
      item += *p;
      escape = false;
    } else if (*p == '\\') {
      escape = true;
    } else if (*p == '"') {
      list.Add(item.c_str());
      quoted = false;
    } else {
      item += *p;
    }
  }
}
