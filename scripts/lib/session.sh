# Shared by the demo and test commands: an X display for windowed runs and a
# wineserver that stays up between the many short wine runs.
# One wineserver serves both 32-bit and 64-bit programs: the host's
# (/usr/bin/wineserver), which build/wine32's loaders also start, being the
# same version (scripts/setup-wine32 checks it).

kiln_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export WINEPREFIX="$kiln_root/build/wineprefix"
export WINEDEBUG="${WINEDEBUG:--all}"

kiln_start_display() {
  local n=90
  while [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  kiln_xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${n}" ] && break
    sleep 0.1
  done
}

kiln_stop_session() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${kiln_xvfb_pid:-}" ]; then kill "$kiln_xvfb_pid" >/dev/null 2>&1 || true; fi
}

kiln_start_session() {
  kiln_start_display
  trap kiln_stop_session EXIT
  # Start the wineserver and wine's own services now, detached from any
  # output pipe: a service started later by a test would inherit the test
  # runner's pipe and keep it open after the tests end.
  # wine's services go through scripts/wine-run too, so that they can start
  # 32-bit programs (the host's own wine64 cannot).
  wineserver -p </dev/null >/dev/null 2>&1 || true
  "$kiln_root/scripts/wine-run" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# Configures and builds one preset quietly, showing the output on failure.
kiln_build() {
  local preset="$1"
  shift
  local log="$kiln_root/build/$preset.log"
  mkdir -p "$kiln_root/build"
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" "$@"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "build of preset $preset failed (log: $log)" >&2
    return 1
  fi
  echo "built $preset"
}
