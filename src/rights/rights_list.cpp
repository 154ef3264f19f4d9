// Rights lists: parsing the TerrainRights text, the admission test and the text writer.
#include "rights/rights_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/str.h"

Array<RIGHTS_LIST_ITEM> mTerrainRights;
uint32_t mRightsListGeneration = 1;

namespace {

// One entry's text (never empty): "*", "A~B", "N" or "-N".
RIGHTS_LIST_ITEM RightsListParseEntry(const char *field) {
  RIGHTS_LIST_ITEM item = {RIGHTS_NONE, 0, 0};
  if (std::strcmp(field, "*") == 0) {
    item.Kind = RIGHTS_ALL;
    return item;
  }
  const char *end;
  const int32_t first = StrToInteger(field, &end);
  if (end == field) return item;
  if (StrFind(field, "~", 1) >= 0) {
    // Both numbers must be there, joined by the tilde right after the first.
    if (*end != '~') return item;
    const char *last = end + 1;
    item.Last = StrToInteger(last, &end);
    if (end != last && 0 < first && first < item.Last) {
      item.Kind = RIGHTS_RANGE;
      item.First = first;
    }
    return item;
  }
  if (first < 0) {
    item.Kind = RIGHTS_EXCLUDE;
    // The clamped lowest number has no positive counterpart; the highest citizen stands for it.
    item.First = first == INT32_MIN ? INT32_MAX : -first;
  } else {
    item.Kind = RIGHTS_CITIZEN;
    item.First = first;
  }
  return item;
}

}  // namespace

int RightsListParse(const char *text, Array<RIGHTS_LIST_ITEM> &list) {
  if (++mRightsListGeneration == 0) mRightsListGeneration = 1;
  list.Free();
  if (text == nullptr || text[0] == '\0') return 0;
  const int n = StrCountFields(text, ",", true);
  list.Resize(0, n);
  // One pass over the text: every comma separates, and an empty field comes back as none.
  int count = 0;
  char **fields = StrTokenize(text, &count, ",", 0, nullptr);
  for (int k = 0; k < n && k < count; ++k) {
    if (fields[k] == nullptr) continue;
    const RIGHTS_LIST_ITEM item = RightsListParseEntry(fields[k]);
    list.Get(k) = item;
    if (item.Kind == RIGHTS_ALL) break;
  }
  StrFreeList(&fields, &count);
  return list.High - list.Low + 1;
}

bool RightsListContains(int citizen, const Array<RIGHTS_LIST_ITEM> &list) {
  if (list.AllocatedBytes == 0 || list.High - list.Low + 1 == 0) return false;
  bool result = false;
  for (int32_t i = list.Low; i < list.High; ++i) {
    const RIGHTS_LIST_ITEM &item = list.Get(i);
    switch (item.Kind) {
      case RIGHTS_ALL:
        return true;
      case RIGHTS_CITIZEN:
        if (item.First == citizen) return true;
        break;
      case RIGHTS_RANGE:
        if (item.First <= citizen && citizen <= item.Last) result = true;
        break;
      case RIGHTS_EXCLUDE:
        if (item.First == citizen) result = false;
        break;
      default:
        break;
    }
  }
  return result;
}

int RightsListToText(char *buffer, const Array<RIGHTS_LIST_ITEM> &list, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  if (list.AllocatedBytes == 0 || list.High - list.Low + 1 == 0) return 0;
  const size_t room = static_cast<size_t>(size);
  char *text = nullptr;
  for (int32_t i = list.Low; i < list.High; ++i) {
    const RIGHTS_LIST_ITEM &item = list.Get(i);
    // The separator goes by position, so an unreadable first entry leaves a leading comma.
    const char *sep = i >= 1 ? "," : "";
    char piece[48] = "";
    switch (item.Kind) {
      case RIGHTS_ALL:
        std::free(text);
        StrCopy(buffer, "*", room);
        return static_cast<int>(std::strlen(buffer));
      case RIGHTS_CITIZEN:
        std::snprintf(piece, sizeof piece, "%s%d", sep, item.First);
        break;
      case RIGHTS_RANGE:
        std::snprintf(piece, sizeof piece, "%s%d~%d", sep, item.First, item.Last);
        break;
      case RIGHTS_EXCLUDE:
        std::snprintf(piece, sizeof piece, "%s-%d", sep, item.First);
        break;
      default:
        break;
    }
    if (piece[0] != '\0') StrCat(&text, piece);
  }
  // With no piece at all the buffer keeps the text it held; its length is still what is returned.
  StrCopy(buffer, text, room);
  std::free(text);
  return static_cast<int>(std::strlen(buffer));
}
