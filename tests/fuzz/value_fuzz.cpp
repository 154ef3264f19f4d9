// Reads arbitrary text as a value of every type word, writes the text form back and decodes the
// text as a string list. Texts that must read back to the same value are checked, and so is the
// string-list form for items it can carry (those without a backslash).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/value.h"

namespace {

size_t ValueDataBytes(const ParameterValue *value) {
  switch (value->type) {
    case PARAMETER_TYPE_STRING:
      return value->size + 1;
    case PARAMETER_TYPE_TRIPLET:
    case PARAMETER_TYPE_ARRAY:
      return static_cast<size_t>(value->size) * sizeof(int32_t);
    default:
      return value->size;
  }
}

void CheckRoundTrip(const ParameterValue *value) {
  const uint32_t type = value->type;
  if (type == PARAMETER_TYPE_DOUBLE || type == PARAMETER_TYPE_BINARY) return;  // no exact text
  char *text = ValueToText(value);
  ParameterValue *back = ValueFromText(ValueTypeWord(value), text);
  if (back == nullptr || back->type != type || back->size != value->size ||
      std::memcmp(ValueData(back), ValueData(value), ValueDataBytes(value)) != 0) {
    std::abort();
  }
  std::free(text);
  ValueFree(back);
}

void CheckStringList(const char *text) {
  Array<char *> items;
  ValueStringListDecode(text, items);
  for (int32_t i = 0; i < items.Count; ++i) {
    if (std::strchr(items.GetString(i), '\\') != nullptr) return;
  }
  char *encoded = ValueStringListEncode(items);
  Array<char *> back;
  ValueStringListDecode(encoded, back);
  if (back.Count != items.Count) std::abort();
  for (int32_t i = 0; i < items.Count; ++i) {
    if (std::strcmp(back.GetString(i), items.GetString(i)) != 0) std::abort();
  }
  std::free(encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  for (const char *word : ParameterTypeWords) {
    ParameterValue *value = ValueFromText(word, text.c_str());
    if (value != nullptr) {
      char *written = ValueToText(value);
      std::free(written);
      CheckRoundTrip(value);
    }
    ValueFree(value);
  }
  // The input's first line as the type word, the rest as the text.
  const size_t line = text.find('\n');
  if (line != std::string::npos) {
    ValueFree(ValueFromText(text.substr(0, line).c_str(), text.c_str() + line + 1));
  }
  CheckStringList(text.c_str());
  return 0;
}
