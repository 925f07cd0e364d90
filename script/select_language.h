// Choosing the LanguageTable that fits VAR_LANGUAGE and applying it. The
// search and the application are byte logic over the bound image; the
// wizard adds the caption of the background window (ui/wizard_win.h).
//
// Language table (languageTableSize bytes each, at least one per image):
//   +0 u16 languageId | +2 i32 dialogOffset | +6 i32 rightToLeft |
//   +10 u32 stringOffsets[(languageTableSize - 10) / 4]
#ifndef KILN_SCRIPT_SELECT_LANGUAGE_H
#define KILN_SCRIPT_SELECT_LANGUAGE_H

#include <stdint.h>

namespace kiln {

// The chosen table's dialogOffset, added to every dialog template id.
extern int32_t DialogOffset;

// Index of the table for language `id`: searched from the last table to
// the first, the first whose languageId equals `id`; failing that the first
// with the same primary language (the low 10 bits); failing that the last
// table. So among equal tables the later one wins. 0 without an image.
uint32_t FindLanguageTable(uint16_t id);

// Applies table j: DialogOffset, RuntimeFlags rightToLeft and
// LanguageStrings from it, VAR_LANGUAGE := its languageId in decimal,
// `caption` (8192 bytes) := language string 1, and every section with a
// non-zero nameRef gets its name expanded anew. Nothing without an image.
void ApplyLanguageTable(uint32_t j, char* caption);

// ParseInt(VAR_LANGUAGE), of which the low 16 bits count, then
// FindLanguageTable and ApplyLanguageTable.
void ChooseLanguage(char* caption);

}  // namespace kiln

#endif
