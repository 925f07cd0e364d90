#include "ui/components_rules.h"

#include "format/script_image.h"
#include "script/script_image.h"
#include "script/sections.h"

namespace kiln {

namespace {

constexpr uint32_t kTreeItemBold = 0x10;      // TVIS_BOLD
constexpr uint32_t kTreeItemExpanded = 0x20;  // TVIS_EXPANDED

}  // namespace

bool ToggleSection(int32_t i) {
  SectionRecord* section = i < 0 ? nullptr : SectionAt(uint32_t(i));
  if (section == nullptr || (section->flags & SF_READ_ONLY)) return false;
  if (section->flags & SF_PARTIAL) {
    section->flags ^= SF_TOGGLE_ALL;
    section->flags = (section->flags & ~uint32_t(SF_SELECTED)) |
                     ((section->flags & SF_TOGGLE_ALL) ? uint32_t(SF_SELECTED) : 0u);
  } else {
    section->flags ^= SF_SELECTED;
  }
  PropagateGroupSelection(uint32_t(i));
  return true;
}

uint32_t StateImageOf(uint32_t flags) {
  if (flags & SF_PARTIAL) return 3;
  return 1 + ((flags & SF_SELECTED) ? 1 : 0) + ((flags & SF_READ_ONLY) ? 3 : 0);
}

uint32_t TreeItemState(uint32_t flags) {
  return (StateImageOf(flags) << 12) | ((flags & SF_BOLD) ? kTreeItemBold : 0) |
         ((flags & SF_EXPANDED) ? kTreeItemExpanded : 0);
}

bool InstallTypeDefined(int32_t t) {
  return t >= 0 && t < kInstallTypeCount && LoadedHeader->installTypeNames[t] != 0;
}

bool HaveFixedInstallTypes() {
  for (int32_t t = 0; t < kCustomInstallType; ++t)
    if (InstallTypeDefined(t)) return true;
  return false;
}

int32_t ComboPositionOf(int32_t t) {
  int32_t position = 0;
  for (int32_t below = 0; below < t && below < kInstallTypeCount; ++below)
    if (InstallTypeDefined(below)) ++position;
  return position;
}

}  // namespace kiln
