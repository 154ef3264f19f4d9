// Text utilities on arbitrary bytes. Input layout: a flags byte, then up to three NUL-separated
// texts: the subject text, a second text (separators, delimiters and pattern) and the quote bytes.
// Besides staying in bounds, the results must agree with each other; a disagreement aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/str.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void FuzzTokens(const std::string& text, const std::string& separators, const std::string& quotes,
                int limit, int first, int end) {
  int count = -1;
  char** list = StrTokenize(text.c_str(), &count, separators.c_str(), limit, quotes.c_str());
  if (text.empty()) {
    Check(list == nullptr && count == -1);
    return;
  }
  Check(list != nullptr && count >= 1);
  Check(limit <= 0 || count <= limit);

  // With one separator byte the tokens are exactly the pieces between split points, so joining
  // them again gives back the text whenever it fits.
  char joined[256];
  const size_t length = StrJoin(joined, sizeof joined, list, count, separators.c_str(), 0, -1);
  Check(length == std::strlen(joined) && length < sizeof joined);
  if (separators.size() == 1 && text.size() < sizeof joined) Check(text == joined);

  // An arbitrary range, possibly reversed or beyond the list, in a small buffer.
  char small[16];
  Check(StrJoin(small, sizeof small, list, count, ",", first, end) < sizeof small);

  StrFreeList(&list, &count);
  Check(list == nullptr && count == 0);
}

void FuzzFields(const std::string& text, const std::string& delimiters, bool keepEmpty) {
  const int count = StrCountFields(text.c_str(), delimiters.c_str(), keepEmpty);
  Check(count >= (keepEmpty ? 1 : 0));
  // Fields near both ends: without empty fields every numbered one exists; none exists past the end.
  const int probes[] = {-1, 0, 1, 2, 3, count - 1, count, count + 1};
  for (int n : probes) {
    char* field = StrGetField(text.c_str(), n, delimiters.c_str(), keepEmpty);
    if (n <= 0 || n > count) Check(field == nullptr);
    if (!keepEmpty && n >= 1 && n <= count) Check(field != nullptr);
    if (field != nullptr) {
      Check(std::strpbrk(field, delimiters.c_str()) == nullptr);
      Check(std::strstr(text.c_str(), field) != nullptr);
    }
    std::free(field);
  }
}

void FuzzWildcard(const std::string& text, const std::string& pattern, bool ignoreCase) {
  StrMatchWildcard(text.c_str(), pattern.c_str(), ignoreCase);
  Check(StrMatchWildcard(text.c_str(), text.c_str(), ignoreCase));  // any text matches itself
  Check(StrMatchWildcard(text.c_str(), "*", ignoreCase));
  const std::string wrapped = "*" + pattern + "*";
  if (StrMatchWildcard(text.c_str(), pattern.c_str(), ignoreCase)) {
    Check(StrMatchWildcard(text.c_str(), wrapped.c_str(), ignoreCase));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  std::string parts[3];
  size_t part = 0;
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0 && part < 2) {
      ++part;
    } else if (data[i] != 0) {
      parts[part] += static_cast<char>(data[i]);
    }
  }
  const bool keepEmpty = (flags & 1) != 0;
  const bool ignoreCase = (flags & 2) != 0;
  const int limit = static_cast<int>((flags >> 2) & 3) - 1;  // -1 and 0: no limit
  const int first = static_cast<int>((flags >> 4) & 3) - 1;
  const int end = static_cast<int>(flags >> 6) * 2 - 1;

  FuzzTokens(parts[0], parts[1], parts[2], limit, first, end);
  FuzzFields(parts[0], parts[1], keepEmpty);
  FuzzWildcard(parts[0], parts[1], ignoreCase);
  return 0;
}
