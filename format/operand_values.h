// The values instruction operands carry, by name: the overwrite modes of
// extract_file, the DeletePath flags of delete_file and remove_dir, and the
// message-box style word (MB_* style, silent answer). The runtime reads
// them; the assembler accepts their names for RAW operands
// (MB_YESNO|MB_ICONQUESTION|SILENT_IDNO), and the builder's README lists
// them.
#ifndef KILN_FORMAT_OPERAND_VALUES_H
#define KILN_FORMAT_OPERAND_VALUES_H

#include <stdint.h>

namespace kiln {

// Overwrite modes: bits 0-2 of the extraction's mode word.
enum : int32_t {
  // Clear the read-only attribute and create anew; prompt when that fails.
  OVERWRITE_ALWAYS = 0,
  // Create only when absent; an existing file is kept, with no error.
  OVERWRITE_NEVER = 1,
  // Create anew; when that fails, one error and no prompt.
  OVERWRITE_TRY = 2,
  // 3, 5, 7: as OVERWRITE_ALWAYS over an older file, else OVERWRITE_NEVER.
  OVERWRITE_IF_OLDER = 3,
  // 4, 6: as OVERWRITE_ALWAYS over a file whose time differs, else
  // OVERWRITE_NEVER.
  OVERWRITE_IF_DIFFERENT = 4,
};
constexpr int32_t kOverwriteModeMask = 7;
// The extraction's mode word holds the prompt's message style above the
// mode bits.
constexpr int kPromptStyleShift = 3;

// DeletePath flags.
enum : uint32_t {
  // The path names a directory to remove; without it, files, perhaps by a
  // wildcard pattern in the last element.
  DELETE_DIRECTORY = 0x1,
  // With DELETE_DIRECTORY: the contents first, subdirectories included.
  DELETE_RECURSIVE = 0x2,
  // What cannot be deleted now is scheduled for the next reboot.
  DELETE_AT_REBOOT = 0x4,
  // One DeleteFileA of the path and nothing else: no pattern, no
  // attributes, no detail line, no reboot.
  DELETE_PLAIN = 0x8,
};

// Message styles: bits 0..20 the MB_* style; bits 21..31 the answer in
// silent mode (0 = none, the box is shown even when silent).
using MessageStyle = uint32_t;
constexpr int kSilentAnswerShift = 21;
// The answers (the dialog's button ids).
enum : uint32_t {
  ANSWER_OK = 1,
  ANSWER_CANCEL = 2,
  ANSWER_ABORT = 3,
  ANSWER_RETRY = 4,
  ANSWER_IGNORE = 5,
  ANSWER_YES = 6,
  ANSWER_NO = 7,
};
constexpr MessageStyle SilentAnswer(uint32_t answer) { return answer << kSilentAnswerShift; }

// An extraction's prompt that names the file in use ($0) and offers
// Abort, Retry and Ignore, and that a silent run answers with Ignore
// (the file is skipped and counted as an error): MB_ABORTRETRYIGNORE,
// MB_ICONEXCLAMATION, silent IDIGNORE, in the mode word's prompt bits.
constexpr uint32_t PROMPT_SKIP_WHEN_SILENT = (0x2u | 0x30u | SilentAnswer(ANSWER_IGNORE))
                                             << kPromptStyleShift;

struct OperandValueName {
  const char* name;
  uint32_t value;
};

// Every name the assembler knows for a RAW operand. The MB_* values are
// the system's own.
inline constexpr OperandValueName kOperandValueNames[] = {
    {"OVERWRITE_ALWAYS", OVERWRITE_ALWAYS},
    {"OVERWRITE_NEVER", OVERWRITE_NEVER},
    {"OVERWRITE_TRY", OVERWRITE_TRY},
    {"OVERWRITE_IF_OLDER", OVERWRITE_IF_OLDER},
    {"OVERWRITE_IF_DIFFERENT", OVERWRITE_IF_DIFFERENT},
    {"PROMPT_SKIP_WHEN_SILENT", PROMPT_SKIP_WHEN_SILENT},
    {"DELETE_DIRECTORY", DELETE_DIRECTORY},
    {"DELETE_RECURSIVE", DELETE_RECURSIVE},
    {"DELETE_AT_REBOOT", DELETE_AT_REBOOT},
    {"DELETE_PLAIN", DELETE_PLAIN},
    {"MB_OK", 0x0},
    {"MB_OKCANCEL", 0x1},
    {"MB_ABORTRETRYIGNORE", 0x2},
    {"MB_YESNOCANCEL", 0x3},
    {"MB_YESNO", 0x4},
    {"MB_RETRYCANCEL", 0x5},
    {"MB_ICONSTOP", 0x10},
    {"MB_ICONQUESTION", 0x20},
    {"MB_ICONEXCLAMATION", 0x30},
    {"MB_ICONINFORMATION", 0x40},
    {"MB_USERICON", 0x80},
    {"MB_DEFBUTTON2", 0x100},
    {"MB_DEFBUTTON3", 0x200},
    {"MB_SETFOREGROUND", 0x10000},
    {"MB_TOPMOST", 0x40000},
    {"MB_RIGHT", 0x80000},
    {"MB_RTLREADING", 0x100000},
    {"SILENT_IDOK", SilentAnswer(ANSWER_OK)},
    {"SILENT_IDCANCEL", SilentAnswer(ANSWER_CANCEL)},
    {"SILENT_IDABORT", SilentAnswer(ANSWER_ABORT)},
    {"SILENT_IDRETRY", SilentAnswer(ANSWER_RETRY)},
    {"SILENT_IDIGNORE", SilentAnswer(ANSWER_IGNORE)},
    {"SILENT_IDYES", SilentAnswer(ANSWER_YES)},
    {"SILENT_IDNO", SilentAnswer(ANSWER_NO)},
};

}  // namespace kiln

#endif
