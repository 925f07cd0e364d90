/*
 * Tracks open script handles in a fixed table, searched linearly by kind and value together, so a
 * file handle never matches a find entry of equal value.
 */
#include "script/script_handles.h"

namespace kiln {

namespace {

struct ScriptHandle {
  intptr_t value;
  uint8_t kind;  // 0: a free entry
};

ScriptHandle Handles[kMaxScriptHandles];

ScriptHandle* Find(uint8_t kind, intptr_t value) {
  for (ScriptHandle& entry : Handles) {
    if (entry.kind == kind && entry.value == value) return &entry;
  }
  return nullptr;
}

}  // namespace

bool KeepScriptHandle(HandleKind kind, intptr_t handle) {
  // Free entries are zero in both fields, which this search relies on: clearing only the kind
  // would lose the slot.
  ScriptHandle* free = Find(0, 0);
  if (!free) return false;
  free->value = handle;
  free->kind = kind;
  return true;
}

bool IsScriptHandle(HandleKind kind, intptr_t handle) { return Find(kind, handle) != nullptr; }

void ForgetScriptHandle(HandleKind kind, intptr_t handle) {
  ScriptHandle* entry = Find(kind, handle);
  if (entry) *entry = ScriptHandle{};
}

void ForgetAllScriptHandles() {
  for (ScriptHandle& entry : Handles) entry = ScriptHandle{};
}

}  // namespace kiln
