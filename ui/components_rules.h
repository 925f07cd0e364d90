// What the components page decides without windows: what a click or Space
// does to a section, each item's state image and tree state, the combo
// box position of an install type, and which texts the page shows.
#ifndef KILN_UI_COMPONENTS_RULES_H
#define KILN_UI_COMPONENTS_RULES_H

#include <stdint.h>

namespace kiln {

// Toggles section i as a click or Space does: a read-only section stays as
// it is; a partially selected group flips its toggle memory and takes it
// as its selection; any other section flips its selection. A group passes
// its new selection on to its members. False when nothing changed (no
// such section, or a read-only one).
bool ToggleSection(int32_t i);

// The state image of a section: 1 unselected, 2 selected, 3 partially
// selected, 4 and 5 the read-only forms of 1 and 2.
uint32_t StateImageOf(uint32_t sectionFlags);

// The tree-view item state bits (state image, TVIS_EXPANDED, TVIS_BOLD)
// for a section, and the mask that covers them.
constexpr uint32_t kTreeStateMask = 0xF030;
uint32_t TreeItemState(uint32_t sectionFlags);

// Whether the script defines install type t (0 to 32).
bool InstallTypeDefined(int32_t t);
// Whether any type other than the custom one is defined: then the combo
// box shows and the texts come from the page's parameters 0 and 1.
bool HaveFixedInstallTypes();
// The combo box position of install type t: the number of defined types
// below it.
int32_t ComboPositionOf(int32_t t);

}  // namespace kiln

#endif
