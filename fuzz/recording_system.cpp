// The fake behind recording_system.h. In-memory files are keyed by their
// path as the script wrote it; a handle is 0x100 plus its slot, so a number
// a script makes up names no slot unless it happens to equal one.
#include "fuzz/recording_system.h"

#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "script/code_runner.h"
#include "script/detail_log.h"
#include "script/expand.h"
#include "script/ops_file_handles_system.h"
#include "script/runner_system.h"
#include "script/runtime_state.h"
#include "script/string_stack.h"

namespace kiln::fuzz {

namespace {

constexpr size_t kFileQuota = 1u << 20;  // bytes over all files
constexpr size_t kFileCount = 32;
constexpr size_t kHandleCount = 16;
constexpr uint32_t kBlockQuota = 256;  // string-stack nodes alive at once
constexpr intptr_t kFirstHandle = 0x100;
// An environment variable name whose value is longer than any text.
constexpr const char kLongVariable[] = "%KILN_LONG%";
constexpr size_t kLongValue = kTextSize + 100;

struct OpenFile {
  bool used = false;
  bool find = false;
  std::string path;   // files: the file's key
  uint32_t position;  // files: the byte position; finds: the next name
};

struct State {
  Recording recording;
  uint64_t budget;
  std::map<std::string, std::vector<uint8_t>> files;
  size_t fileBytes;
  OpenFile handles[kHandleCount];
  std::map<void*, uint32_t> blocks;
  std::vector<std::string> detail;  // the detail list, its length bounded
  RunnerSystem hostSystem;
  HandleFunctions hostHandles;
};

State state;

OpenFile* Slot(intptr_t handle, bool find) {
  intptr_t slot = handle - kFirstHandle;
  if (slot < 0 || slot >= intptr_t(kHandleCount)) return nullptr;
  OpenFile& open = state.handles[slot];
  return open.used && open.find == find ? &open : nullptr;
}

intptr_t NewHandle(bool find, const std::string& path) {
  for (size_t i = 0; i < kHandleCount; ++i) {
    if (state.handles[i].used) continue;
    state.handles[i] = {true, find, path, 0};
    return kFirstHandle + intptr_t(i);
  }
  return kInvalidHandle;
}

// Runner functions.

uint32_t ExpandEnvironment(const char* text, char* out, uint32_t size) {
  std::string result;
  for (const char* p = text; *p;) {
    if (strncmp(p, kLongVariable, sizeof kLongVariable - 1) == 0) {
      result.append(kLongValue, 'e');
      p += sizeof kLongVariable - 1;
    } else if (strncmp(p, "%HOME%", 6) == 0) {
      result += "C:\\Users\\fuzz";
      p += 6;
    } else {
      result += *p++;
    }
  }
  // As ExpandEnvironmentStringsA: at most `size` bytes, the zero included.
  if (size > 0) {
    size_t copied = result.size() < size - 1 ? result.size() : size - 1;
    memcpy(out, result.data(), copied);
    out[copied] = 0;
  }
  return uint32_t(result.size() + 1);
}

void Sleep(uint32_t) { ++state.recording.sleeps; }
void Quit() { ++state.recording.quits; }

int ShowMessage(const char* text, uint32_t) {
  if (strlen(text) >= size_t(kExpansionAreaSize)) abort();
  return int(state.recording.messages++ % 7) + 1;  // IDOK .. IDNO
}

void SetProgress(void*, int32_t) { ++state.recording.progressSteps; }

void* AllocateZeroed(uint32_t size) {
  if (state.blocks.size() >= kBlockQuota) return nullptr;
  void* block = calloc(1, size);
  if (block) state.blocks[block] = size;
  return block;
}

void Release(void* block) {
  if (state.blocks.erase(block) != 1) abort();  // not ours, or released twice
  free(block);
}

void Step() {
  if (++state.recording.steps >= state.budget) CodeStopRequested = 1;
}

// Handle functions.

intptr_t OpenFileFake(const char* path, uint32_t access, uint32_t disposition) {
  ++state.recording.opens;
  auto it = state.files.find(path);
  const bool exists = it != state.files.end();
  switch (disposition) {
    case 1:  // CREATE_NEW
      if (exists) return kInvalidHandle;
      break;
    case 2:  // CREATE_ALWAYS
    case 4:  // OPEN_ALWAYS
      break;
    case 3:  // OPEN_EXISTING
    case 5:  // TRUNCATE_EXISTING
      if (!exists) return kInvalidHandle;
      break;
    default:
      return kInvalidHandle;
  }
  if (!exists && state.files.size() >= kFileCount) return kInvalidHandle;
  std::vector<uint8_t>& bytes = state.files[path];
  if ((disposition == 2 || disposition == 5) && (access & 0x40000000u)) {
    state.fileBytes -= bytes.size();
    bytes.clear();
  }
  return NewHandle(false, path);
}

void CloseFile(intptr_t file) {
  if (OpenFile* open = Slot(file, false)) open->used = false;
}

bool WriteFileFake(intptr_t file, const void* data, uint32_t size) {
  OpenFile* open = Slot(file, false);
  if (!open) return false;
  std::vector<uint8_t>& bytes = state.files[open->path];
  const size_t end = size_t(open->position) + size;
  if (end > bytes.size()) {
    if (state.fileBytes + (end - bytes.size()) > kFileQuota) return false;
    state.fileBytes += end - bytes.size();
    bytes.resize(end);
  }
  if (size) memcpy(bytes.data() + open->position, data, size);
  open->position = uint32_t(end);
  return true;
}

bool ReadByte(intptr_t file, uint8_t* byte) {
  OpenFile* open = Slot(file, false);
  if (!open) return false;
  const std::vector<uint8_t>& bytes = state.files[open->path];
  if (open->position >= bytes.size()) return false;
  *byte = bytes[open->position++];
  return true;
}

int32_t SeekFile(intptr_t file, int32_t distance, uint32_t method) {
  OpenFile* open = Slot(file, false);
  if (!open || method > 2) return -1;
  const int64_t base = method == 0   ? 0
                       : method == 1 ? int64_t(open->position)
                                     : int64_t(state.files[open->path].size());
  const int64_t position = base + distance;
  // A position past the end is allowed, as on Windows, up to the quota.
  if (position < 0 || position > int64_t(kFileQuota)) return -1;
  open->position = uint32_t(position);
  return int32_t(position);
}

// Every search finds the same names: a short one, one of the longest
// cFileName holds, then the files the script made.
std::vector<std::string> FoundNames() {
  std::vector<std::string> names = {"readme.txt", std::string(kFindNameSize - 1, 'n')};
  for (const auto& file : state.files) names.push_back(file.first.substr(0, kFindNameSize - 1));
  return names;
}

bool NextName(OpenFile& open, char* name) {
  const std::vector<std::string> names = FoundNames();
  if (open.position >= names.size()) return false;
  const std::string& next = names[open.position++];
  memcpy(name, next.c_str(), next.size() + 1);
  return true;
}

intptr_t FindFirst(const char* pattern, char* name) {
  ++state.recording.finds;
  if (!*pattern) return kInvalidHandle;
  intptr_t find = NewHandle(true, pattern);
  if (find != kInvalidHandle) NextName(*Slot(find, true), name);
  return find;
}

bool FindNext(intptr_t find, char* name) {
  OpenFile* open = Slot(find, true);
  return open && NextName(*open, name);
}

void FindClose(intptr_t find) {
  if (OpenFile* open = Slot(find, true)) open->used = false;
}

// The detail list and the run log's copy.

void SetStatus(void*, const char* text) {
  if (strlen(text) >= size_t(kLogBufferSize)) abort();
}

int32_t ItemCount(void*) { return int32_t(state.detail.size()); }

void PutLine(void*, int32_t index, const char* text, bool replace) {
  if (strlen(text) >= size_t(kLogBufferSize)) abort();
  const int32_t count = int32_t(state.detail.size());
  if (index < 0 || index > count || (replace && index == count)) abort();
  ++state.recording.detailLines;
  if (replace) {
    state.detail[size_t(index)] = text;
  } else if (state.detail.size() < 64) {
    state.detail.insert(state.detail.begin() + index, text);
  } else {
    state.detail.back() = text;  // keeps the count, so later indices stay valid
  }
}

void CopyLine(const char* line) {
  if (strlen(line) >= size_t(kLogBufferSize)) abort();
  ++state.recording.copiedLines;
}

// Shell folders: a path per code, the longest a folder may be for one of
// them, and none for another.
void Folder(char* out, uint8_t b1, uint8_t b2) {
  if (b1 == 0x26 || b2 == 0x26) {
    memset(out, 'p', kTextSize - 1);
    out[kTextSize - 1] = 0;
    return;
  }
  if (b1 == 0x25) {
    *out = 0;
    return;
  }
  const char digits[] = "0123456789abcdef";
  const char folder[] = {'C', ':', '\\', 'f', digits[b1 >> 4], digits[b1 & 15], 0};
  memcpy(out, folder, sizeof folder);
}

int32_t FrameHandle() { return 0x30042; }

int detailListMarker;

}  // namespace

void BeginRecordedRun(uint64_t stepBudget) {
  static bool saved;
  if (!saved) {
    state.hostSystem = System;
    state.hostHandles = HandleSystem;
    saved = true;
  }
  state.recording = Recording{};
  state.budget = stepBudget;
  state.files.clear();
  state.fileBytes = 0;
  for (OpenFile& open : state.handles) open.used = false;
  state.detail.clear();

  memset(Variables, 0, sizeof Variables);
  memset(RuntimeFlags, 0, sizeof RuntimeFlags);
  memset(SavedFlags, 0, sizeof SavedFlags);
  InstallProgressDone = 0;
  InstallProgressTotal = 0;
  CodeStopRequested = 0;
  logBuffer[0] = 0;

  System = state.hostSystem;  // the string comparisons are the host's
  System.expandEnvironment = ExpandEnvironment;
  System.sleep = Sleep;
  System.quit = Quit;
  System.showMessage = ShowMessage;
  System.setProgress = SetProgress;
  System.allocateZeroed = AllocateZeroed;
  System.release = Release;
  System.step = Step;
  HandleSystem = {OpenFileFake, CloseFile, WriteFileFake, ReadByte,
                  SeekFile,     FindFirst, FindNext,      FindClose};
  detailList = &detailListMarker;
  statusText = &detailListMarker;
  DetailWindows = {SetStatus, ItemCount, PutLine};
  DetailLineCopy = CopyLine;
  FolderCodeHook = Folder;
  FrameHandleHook = FrameHandle;
}

void EndRecordedRun() {
  char scratch[kTextSize];
  while (PopString(scratch)) {
  }
  if (!state.blocks.empty()) abort();  // a block no longer on the stack
  CodeStopRequested = 0;
  System = state.hostSystem;
  HandleSystem = state.hostHandles;
  detailList = nullptr;
  statusText = nullptr;
  DetailWindows = DetailLogWindows{};
  DetailLineCopy = nullptr;
  FolderCodeHook = nullptr;
  FrameHandleHook = nullptr;
}

const Recording& CurrentRecording() {
  state.recording.liveBlocks = uint32_t(state.blocks.size());
  return state.recording;
}

}  // namespace kiln::fuzz
