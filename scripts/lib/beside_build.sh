# shellcheck shell=bash
# Sourced by scripts/test: runs the test programs that mostly wait (marked
# BESIDE_BUILD in their CMakeLists) while the rest of the tree compiles,
# instead of after it. They are built first, then run in the background in
# their own process group; orlix_beside_build_wait prints their ctest output
# and returns its status. A script that ends early stops them.

ORLIX_BESIDE_PID=
ORLIX_BESIDE_LOG=

# True when <build dir> has test programs to run beside the build.
orlix_has_beside_build() {
  [ -s "$1/beside_build_dirs.txt" ]
}

# orlix_beside_build_start <build dir> <build jobs> <test jobs>
orlix_beside_build_start() {
  local build_dir=$1 jobs=$2 test_jobs=$3
  cmake --build "$build_dir" --parallel "$jobs" --target orlix_beside_build_tests || return
  ORLIX_BESIDE_LOG="$(cd "$build_dir" && pwd)/beside_build_tests.log"
  local dirs=()
  mapfile -t dirs < "$build_dir/beside_build_dirs.txt"
  # ctest reads only these folders, whose programs are all built: nothing it
  # reads is being linked or listed by the build that goes on beside it.
  # Their own run time goes to <log>.seconds for the step times.
  setsid bash -c '
    start=$EPOCHREALTIME
    status=0
    for dir in "${@:3}"; do
      ctest --test-dir "$dir" -L "^beside_build$" --output-on-failure \
        --parallel "$2" --timeout 600 || status=$?
    done
    awk -v a="$start" -v b="$EPOCHREALTIME" "BEGIN { printf \"%.1f\", b - a }" > "$1.seconds"
    exit "$status"' beside "$ORLIX_BESIDE_LOG" "$test_jobs" "${dirs[@]}" > "$ORLIX_BESIDE_LOG" 2>&1 &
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
  ORLIX_STEP_TIMES+=("tests beside the build $(cat "$ORLIX_BESIDE_LOG.seconds" 2>/dev/null || echo '?') s")
  return "$status"
}

orlix_beside_build_stop() {
  [ -n "$ORLIX_BESIDE_PID" ] || return 0
  kill -TERM -- "-$ORLIX_BESIDE_PID" 2>/dev/null || true
  wait "$ORLIX_BESIDE_PID" 2>/dev/null || true
  ORLIX_BESIDE_PID=
}
