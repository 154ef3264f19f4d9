// The index of cached markers by global number: linear probing over a power-of-two table.
#include "terrain/marker_index.h"

#include <vector>

namespace {

struct MARKER_INDEX_SLOT {
  uint32_t Id;  // 0: empty
  int32_t X;
  int32_t Z;
};

const size_t kFirstSlots = 64;

std::vector<MARKER_INDEX_SLOT> mSlots;  // empty, or a power of two of slots
size_t mHeld = 0;
int mShift = 32;  // 32 - log2(slots)

// The slot a number's probe starts at: the multiplicative hash spreads consecutive numbers, which
// the world hands out, over the whole table.
size_t IndexHome(uint32_t id) { return static_cast<uint32_t>(id * 0x9E3779B1u) >> mShift; }

// The slot holding id, or the empty slot where its probe ends; the table has slots.
size_t IndexProbe(uint32_t id) {
  const size_t mask = mSlots.size() - 1;
  size_t i = IndexHome(id);
  while (mSlots[i].Id != 0 && mSlots[i].Id != id) i = (i + 1) & mask;
  return i;
}

void IndexResize(size_t slots) {
  std::vector<MARKER_INDEX_SLOT> previous(slots, MARKER_INDEX_SLOT{0, 0, 0});
  previous.swap(mSlots);
  mShift = 32;
  for (size_t n = slots; n > 1; n >>= 1) --mShift;
  for (const MARKER_INDEX_SLOT &slot : previous) {
    if (slot.Id != 0) mSlots[IndexProbe(slot.Id)] = slot;
  }
}

}  // namespace

void TerrainMarkerIndexPut(uint32_t id, int32_t x, int32_t z) {
  if (id == 0) return;
  if (mSlots.empty()) IndexResize(kFirstSlots);
  size_t i = IndexProbe(id);
  if (mSlots[i].Id == 0) {
    if (4 * (mHeld + 1) > 3 * mSlots.size()) {
      IndexResize(2 * mSlots.size());
      i = IndexProbe(id);
    }
    ++mHeld;
  }
  mSlots[i] = MARKER_INDEX_SLOT{id, x, z};
}

bool TerrainMarkerIndexGet(uint32_t id, int32_t *x, int32_t *z) {
  if (id == 0 || mSlots.empty()) return false;
  const MARKER_INDEX_SLOT &slot = mSlots[IndexProbe(id)];
  if (slot.Id == 0) return false;
  *x = slot.X;
  *z = slot.Z;
  return true;
}

void TerrainMarkerIndexErase(uint32_t id, int32_t x, int32_t z) {
  if (id == 0 || mSlots.empty()) return;
  size_t hole = IndexProbe(id);
  if (mSlots[hole].Id == 0 || mSlots[hole].X != x || mSlots[hole].Z != z) return;
  // Each later slot of the cluster whose home does not lie after the hole (cyclically, up to
  // itself) moves back into it, so no probe meets an empty slot before its number.
  const size_t mask = mSlots.size() - 1;
  for (size_t j = (hole + 1) & mask; mSlots[j].Id != 0; j = (j + 1) & mask) {
    const size_t home = IndexHome(mSlots[j].Id);
    const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (stays) continue;
    mSlots[hole] = mSlots[j];
    hole = j;
  }
  mSlots[hole].Id = 0;
  --mHeld;
}

size_t TerrainMarkerIndexCount() { return mHeld; }

void TerrainMarkerIndexFree() {
  std::vector<MARKER_INDEX_SLOT>().swap(mSlots);
  mHeld = 0;
  mShift = 32;
}

size_t TerrainMarkerIndexBytes() { return mSlots.capacity() * sizeof(MARKER_INDEX_SLOT); }
