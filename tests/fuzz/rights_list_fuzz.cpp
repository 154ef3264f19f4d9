// Parses arbitrary text as a rights list, writes it back as text and parses that again: both
// lists must admit exactly the same citizens. The citizens asked are the edges of the number
// range and every number the first list holds, with its neighbours.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rights/rights_list.h"

namespace {

void Ask(const Array<RIGHTS_LIST_ITEM> &a, const Array<RIGHTS_LIST_ITEM> &b, int64_t citizen) {
  if (citizen < INT_MIN || citizen > INT_MAX) return;
  const int c = static_cast<int>(citizen);
  if (RightsListContains(c, a) != RightsListContains(c, b)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  Array<RIGHTS_LIST_ITEM> first;
  RightsListParse(text.c_str(), first);

  // The written text is never longer than the text it came from.
  std::vector<char> buffer(text.size() + 64);
  const int length = RightsListToText(buffer.data(), first, static_cast<int>(buffer.size()));
  if (length < 0 || static_cast<size_t>(length) + 1 >= buffer.size()) std::abort();

  Array<RIGHTS_LIST_ITEM> second;
  RightsListParse(buffer.data(), second);
  for (int64_t citizen : {int64_t{INT_MIN}, int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{1234},
                          int64_t{INT_MAX - 1}, int64_t{INT_MAX}}) {
    Ask(first, second, citizen);
  }
  for (int32_t i = first.Low; first.AllocatedBytes != 0 && i < first.High; ++i) {
    const RIGHTS_LIST_ITEM &item = first.Get(i);
    for (int64_t delta = -1; delta <= 1; ++delta) {
      Ask(first, second, int64_t{item.First} + delta);
      Ask(first, second, int64_t{item.Last} + delta);
    }
  }
  return 0;
}
