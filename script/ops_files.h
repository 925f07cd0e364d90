// The file and directory instructions, for the dispatcher's table
// (script/dispatch.cpp). They need the Win32 file system and exist only in
// the Windows runtime; their byte-level decisions are in ops_files_rules.h.
#ifndef KILN_SCRIPT_OPS_FILES_H
#define KILN_SCRIPT_OPS_FILES_H

#include <stdint.h>

#include "script/operation.h"

namespace kiln {

// Extraction (ops_files_extract_win.cpp).
KILN_OPERATION int32_t OpExtractFile(Operation& op);
// Directories, renames and deletions (ops_files_dirs_win.cpp).
KILN_OPERATION int32_t OpRename(Operation& op);
KILN_OPERATION int32_t OpDeleteFile(Operation& op);
KILN_OPERATION int32_t OpRemoveDir(Operation& op);
KILN_OPERATION int32_t OpCreateDir(Operation& op);
// Names and paths (ops_files_names_win.cpp).
KILN_OPERATION int32_t OpGetFullPath(Operation& op);
KILN_OPERATION int32_t OpSearchPath(Operation& op);
KILN_OPERATION int32_t OpGetTempFileName(Operation& op);
KILN_OPERATION int32_t OpIfFileExists(Operation& op);
// Attributes, times, versions and shell copies (ops_files_times_win.cpp).
KILN_OPERATION int32_t OpSetFileAttributes(Operation& op);
KILN_OPERATION int32_t OpGetFileTime(Operation& op);
KILN_OPERATION int32_t OpGetFileVersion(Operation& op);
KILN_OPERATION int32_t OpCopyFiles(Operation& op);

}  // namespace kiln

#endif
