// Runs a piece of code when a scope ends, whichever way it ends: for
// functions that hold a handle or a block across several exits.
//
//   HANDLE file = CreateFileA(...);
//   auto closeFile = OnScopeExit([&] { CloseHandle(file); });
//   ...
//   closeFile.Dismiss();  // the handle is handed on; keep it open
#ifndef KILN_BASE_SCOPE_GUARD_H
#define KILN_BASE_SCOPE_GUARD_H

namespace kiln {

template <typename Action>
class ScopeGuard {
 public:
  explicit ScopeGuard(Action action) : action_(action) {}
  ~ScopeGuard() {
    if (active_) action_();
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  // The action will not run.
  void Dismiss() { active_ = false; }

 private:
  Action action_;
  bool active_ = true;
};

template <typename Action>
ScopeGuard<Action> OnScopeExit(Action action) {
  return ScopeGuard<Action>(action);
}

}  // namespace kiln

#endif
