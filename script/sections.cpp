// Group propagation and recomputation, install types, sums and the loop
// of the install run over the bound image's SectionRecords.
#include "script/sections.h"

#include <string.h>

#include "script/code_runner.h"
#include "script/runtime_state.h"
#include "script/script_image.h"

namespace kiln {

namespace {

constexpr uint32_t kGroupBits = SF_GROUP_START | SF_GROUP_END;

// Records are packed and may lie at any offset in the image.
uint32_t FlagsOf(uint32_t i) { return SectionAt(i)->flags; }

void SetFlagsOf(uint32_t i, uint32_t flags) { SectionAt(i)->flags = flags; }

bool IsInstallTypeBitSet(uint32_t installTypes, int32_t t) {
  return ((installTypes >> t) & 1u) != 0;
}

// Handles the group that starts at record `a` (inner) or the whole list
// (not inner) and returns the index that follows it. Recursion follows the
// nesting of the groups.
uint32_t GroupState(uint32_t a, bool inner) {
  const uint32_t count = SectionCount();
  const uint32_t g = a;
  uint32_t selected = 0;
  uint32_t unselected = 0;
  if (inner) {
    SetFlagsOf(g, FlagsOf(g) & ~(SF_SELECTED | SF_PARTIAL));
    ++a;
  }
  while (a < count) {
    uint32_t next = a + 1;
    if (FlagsOf(a) & SF_GROUP_START) next = GroupState(a, true);
    // Read after the nested group's recomputation.
    uint32_t flags = FlagsOf(a);
    if (flags & SF_GROUP_END) {
      if (selected == 0) return next;
      if (unselected != 0) {
        SetFlagsOf(g, FlagsOf(g) | SF_PARTIAL);
      } else {
        SetFlagsOf(g, (FlagsOf(g) & ~SF_TOGGLE_ALL) | SF_SELECTED);
      }
      return next;
    }
    if (flags & SF_PARTIAL) ++selected;
    if (flags & SF_SELECTED) {
      ++selected;
    } else {
      ++unselected;
    }
    a = next;
  }
  // Only the top-level walk gets here in a balanced image; the count keeps
  // any caller from starting over.
  return count;
}

}  // namespace

uint32_t SectionCount() { return LoadedHeader ? Blocks[BLOCK_SECTIONS].count : 0; }

SectionRecord* SectionAt(uint32_t i) {
  if (i >= SectionCount()) return nullptr;
  return reinterpret_cast<SectionRecord*>(Blocks[BLOCK_SECTIONS].address) + i;
}

int32_t SectionField(const SectionRecord* section, int k) {
  int32_t value;
  memcpy(&value, reinterpret_cast<const uint8_t*>(section) + 4 * k, sizeof value);
  return value;
}

void SetSectionField(SectionRecord* section, int k, int32_t value) {
  memcpy(reinterpret_cast<uint8_t*>(section) + 4 * k, &value, sizeof value);
}

void PropagateGroupSelection(uint32_t i) {
  const uint32_t count = SectionCount();
  if (i >= count || !(FlagsOf(i) & SF_GROUP_START)) return;
  const uint32_t selected = FlagsOf(i) & SF_SELECTED;
  uint32_t depth = 0;
  for (uint32_t j = i + 1; j < count; ++j) {
    uint32_t flags = FlagsOf(j);
    if (flags & SF_GROUP_START) {
      ++depth;
    } else if (flags & SF_GROUP_END) {
      if (depth == 0) return;
      --depth;
    } else if (!(flags & SF_READ_ONLY)) {
      SetFlagsOf(j, (flags & ~SF_SELECTED) | selected);
    }
  }
}

void RecomputeGroups() {
  if (SectionCount() != 0) GroupState(0, false);
}

void ApplyInstallType(int32_t t) {
  if (uint32_t(t) >= uint32_t(kCustomInstallType)) return;
  const uint32_t count = SectionCount();
  for (uint32_t j = 0; j < count; ++j) {
    SectionRecord* section = SectionAt(j);
    uint32_t flags = section->flags;
    if (flags & kGroupBits) continue;
    flags &= ~SF_SELECTED;
    if (IsInstallTypeBitSet(section->installTypes, t)) flags |= SF_SELECTED;
    section->flags = flags;
  }
}

int32_t MatchInstallType(void* const* items) {
  if (!LoadedHeader) return kCustomInstallType;
  const uint32_t count = SectionCount();
  for (int32_t t = 0; t < kCustomInstallType; ++t) {
    if (LoadedHeader->installTypeNames[t] == 0) continue;
    bool matches = true;
    for (uint32_t j = 0; j < count && matches; ++j) {
      const SectionRecord* section = SectionAt(j);
      if ((section->flags & kGroupBits) || (items && !items[j])) continue;
      bool selected = (section->flags & SF_SELECTED) != 0;
      matches = IsInstallTypeBitSet(section->installTypes, t) == selected;
    }
    if (matches) return t;
  }
  return kCustomInstallType;
}

int32_t SumSelected(int k) {
  if (k < 0 || k >= kSectionFieldCount) return 0;
  uint32_t sum = 0;
  const uint32_t count = SectionCount();
  for (uint32_t j = 0; j < count; ++j) {
    const SectionRecord* section = SectionAt(j);
    if (section->flags & SF_SELECTED) sum += uint32_t(SectionField(section, k));
  }
  return int32_t(sum);
}

int32_t RunSelectedSections(void* progressBar) {
  // Earlier sections may select or deselect later ones, so the flag is
  // read when the loop gets there.
  for (uint32_t j = 0; j < SectionCount(); ++j) {
    const SectionRecord* section = SectionAt(j);
    if (!(section->flags & SF_SELECTED)) continue;
    if (RunCode(section->codeStart, progressBar) != 0) {
      AddToFlag(RF_ABORTED, 1);
      break;
    }
  }
  return RuntimeFlags[RF_ABORTED];
}

}  // namespace kiln
