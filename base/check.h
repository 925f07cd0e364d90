// Invariants of the program itself, as opposed to checks of its input.
//
// ALWAYS(x) and NEVER(x), in conditions, state that x is (or is never)
// true whatever the installer holds; INVARIANT(x), a statement, that x
// holds here. A failure means the code is wrong. Builds with KILN_CHECKS
// (every host build: native tests, sanitizers, fuzzers) stop with the
// condition, file and line. The stub evaluates ALWAYS and NEVER and goes
// on with the value, so a branch guarded by them still handles the case,
// and drops INVARIANT.
//
// A damaged installer is input: it gets a checked result and the damaged
// message, never one of these.
#ifndef KILN_BASE_CHECK_H
#define KILN_BASE_CHECK_H

namespace kiln {

[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);

}  // namespace kiln

#if defined(KILN_CHECKS)
#define ALWAYS(x) ((x) ? true : (::kiln::CheckFailed(#x, __FILE__, __LINE__), false))
#define NEVER(x) ((x) ? (::kiln::CheckFailed("!(" #x ")", __FILE__, __LINE__), true) : false)
#define INVARIANT(x) static_cast<void>(ALWAYS(x))
#else
#define ALWAYS(x) static_cast<bool>(x)
#define NEVER(x) static_cast<bool>(x)
#define INVARIANT(x) static_cast<void>(0)
#endif

#endif
