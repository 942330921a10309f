# shellcheck shell=bash
# Sourced by scripts/test: runs the test programs that mostly wait (marked
# BESIDE_BUILD in their CMakeLists) while the rest of the tree compiles,
# instead of after it. They are built first, then run in the background in
# their own process group; orlix_beside_build_wait prints their ctest output
# and returns its status. A script that ends early stops them.

ORLIX_BESIDE_PID=
ORLIX_BESIDE_LOG=
ORLIX_BESIDE_START=

# True when <build dir> has test programs to run beside the build.
orlix_has_beside_build() {
  [ -s "$1/beside_build_dirs.txt" ]
}

# orlix_beside_build_start <build dir> <build jobs> <test jobs>
orlix_beside_build_start() {
  local build_dir=$1 jobs=$2 test_jobs=$3
  cmake --build "$build_dir" --parallel "$jobs" --target orlix_beside_build_tests || return
  ORLIX_BESIDE_LOG="$(cd "$build_dir" && pwd)/beside_build_tests.log"
  ORLIX_BESIDE_START=$EPOCHREALTIME
  local dirs=()
  mapfile -t dirs < "$build_dir/beside_build_dirs.txt"
  # ctest reads only these folders, whose programs are all built: nothing it
  # reads is being linked or listed by the build that goes on beside it.
  setsid bash -c '
    status=0
    for dir in "${@:2}"; do
      ctest --test-dir "$dir" -L "^beside_build$" --output-on-failure \
        --parallel "$1" --timeout 600 || status=$?
    done
    exit "$status"' beside "$test_jobs" "${dirs[@]}" > "$ORLIX_BESIDE_LOG" 2>&1 &
  ORLIX_BESIDE_PID=$!
  echo "Tests that mostly wait run beside the build (output: $ORLIX_BESIDE_LOG)"
}

# Waits for the tests started beside the build, prints their output and
# returns their status.
orlix_beside_build_wait() {
  [ -n "$ORLIX_BESIDE_PID" ] || return 0
  local status=0
  wait "$ORLIX_BESIDE_PID" || status=$?
  ORLIX_BESIDE_PID=
  echo "Tests run beside the build:"
  cat "$ORLIX_BESIDE_LOG"
  ORLIX_STEP_TIMES+=("beside-build tests $(awk -v a="$ORLIX_BESIDE_START" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }') s from their start")
  return "$status"
}

orlix_beside_build_stop() {
  [ -n "$ORLIX_BESIDE_PID" ] || return 0
  kill -TERM -- "-$ORLIX_BESIDE_PID" 2>/dev/null || true
  wait "$ORLIX_BESIDE_PID" 2>/dev/null || true
  ORLIX_BESIDE_PID=
}
