# shellcheck shell=bash
# Sourced by scripts/test and scripts/tsan: runs the steps of a build and
# prints, when the script ends (also on failure), how long each one took.

ORLIX_STEP_TIMES=()

orlix_step() {
  local name=$1
  shift
  local start=$EPOCHREALTIME
  local status=0
  "$@" || status=$?
  ORLIX_STEP_TIMES+=("$name $(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }') s")
  return "$status"
}

orlix_print_step_times() {
  [ ${#ORLIX_STEP_TIMES[@]} -eq 0 ] && return 0
  local text
  text=$(printf '%s, ' "${ORLIX_STEP_TIMES[@]}")
  echo "Step times: ${text%, }"
}
trap orlix_print_step_times EXIT
