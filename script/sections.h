// Sections and install types: the selection logic that the components
// page and the section instructions share, and the install run.
//
// The selection is the SF_SELECTED bits of the SectionRecords in the bound
// image; it lives there for the whole process. A group is the run of
// records from an SF_GROUP_START record to its matching SF_GROUP_END; the
// records between are its members, nested groups included. A group start's
// SF_SELECTED and SF_PARTIAL are derived from its members by
// RecomputeGroups. Validation refuses images whose groups do not balance,
// so the walks below may rely on every start having its end.
#ifndef KILN_SCRIPT_SECTIONS_H
#define KILN_SCRIPT_SECTIONS_H

#include <stdint.h>

#include "format/script_image.h"

namespace kiln {

// Number of fields a SectionRecord has before its name: nameRef,
// installTypes, flags, codeStart, instructionCount, sizeKb.
constexpr int kSectionFieldCount = 6;
constexpr int kSectionFieldInstructionCount = 4;
constexpr int kSectionFieldSizeKb = 5;

// 0 while no image is bound.
uint32_t SectionCount();
// Section i of the bound image, or null when i is not below the count.
SectionRecord* SectionAt(uint32_t i);
// Field k (0 to 5) of a section, the 32-bit word at byte offset 4 x k.
int32_t SectionField(const SectionRecord* section, int k);
void SetSectionField(SectionRecord* section, int k, int32_t value);

// Gives every member of group start i that is not SF_READ_ONLY the group
// start's SF_SELECTED bit, members of nested groups included. Nested group
// starts and ends keep their flags: run RecomputeGroups afterwards. Nothing
// happens when section i is not a group start.
void PropagateGroupSelection(uint32_t i);

// Recomputes SF_SELECTED, SF_PARTIAL and SF_TOGGLE_ALL of every group start
// from its members: all selected gives SF_SELECTED (and clears
// SF_TOGGLE_ALL), none selected gives neither bit, a mix gives SF_PARTIAL.
// A partial nested group counts as both selected and unselected.
void RecomputeGroups();

// Selects the sections of install type t (0 to 31): every section that is
// neither a group start nor a group end takes bit t of its installTypes,
// read-only ones too. Nothing happens for t of 32 or more. Run
// RecomputeGroups afterwards.
void ApplyInstallType(int32_t t);

// The first existing install type (installTypeNames[t] non-zero) whose bits
// agree with the selection of every section that is neither a group start
// nor a group end; kCustomInstallType (32) when none agrees. `items` is
// null (every section counts) or a table with one entry per section in
// which a null entry marks a section that does not count.
int32_t MatchInstallType(void* const* items);

// The sum of field k (0 to 5) over the sections with SF_SELECTED, group
// starts included, wrapping at 32 bits; 0 for any other k.
int32_t SumSelected(int k);

// The install run without its thread set-up: runs the code of every
// section that has SF_SELECTED at the moment the loop reaches it, in index
// order, feeding `progressBar` (or none). The first section whose code
// aborts adds 1 to RuntimeFlags aborted and ends the run. Returns the
// aborted word as it then stands (earlier aborts included).
int32_t RunSelectedSections(void* progressBar);

// The whole install run (Windows only): OLE for the calling thread, a
// synchronising message to the current page, RunSelectedSections, the
// install-done message to the page, OLE released. Runs on the main thread
// in a silent launch and on the install worker under the wizard. Returns
// RuntimeFlags aborted; non-zero means the installation failed.
int32_t InstallRun(void* progressBar);

}  // namespace kiln

#endif
