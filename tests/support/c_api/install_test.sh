#!/usr/bin/env bash
# Installs a build tree into a temporary prefix and builds and runs an outside
# CMake project against it, as a user of the installed SDK would.
#
#   install_test.sh <build dir> <project dir> <C compiler> <C++ compiler>
#                   <sanitizer flags> [-DNAME=VALUE ...]
#
# The project finds the SDK with find_package(Orlix); its target
# "orlix_run_all" runs its programs. Fails when the prefix holds a private
# header (*_p.h) or anything of the tests.
set -euo pipefail

build_dir=$1
project_dir=$2
c_compiler=$3
cxx_compiler=$4
sanitizer_flags=$5
shift 5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build_dir" --prefix "$prefix" > "$work/install.log"

private=$(find "$prefix" -name '*_p.h' -o -path '*/tests/*' | head -n 5)
if [ -n "$private" ]; then
  echo "installed but private or test files:" >&2
  echo "$private" >&2
  exit 1
fi
for header in include/orlix/c_api/Orlix_Bus_API.h include/orlix/c_api/Orlix_Bus_API_export.h \
              include/orlix/core/Environment.h lib/cmake/Orlix/OrlixConfig.cmake; do
  if [ ! -f "$prefix/$header" ]; then
    echo "not installed: $header" >&2
    exit 1
  fi
done

# The outside build runs without the sanitizer options of the tests; the
# programs it runs get them back from the environment.
cmake -S "$project_dir" -B "$work/build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$c_compiler" \
  -DCMAKE_CXX_COMPILER="$cxx_compiler" \
  -DCMAKE_C_FLAGS="$sanitizer_flags" \
  -DCMAKE_CXX_FLAGS="$sanitizer_flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizer_flags" \
  "$@" > "$work/configure.log" || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" --parallel 2 > "$work/build.log" 2>&1 \
  || { tail -n 60 "$work/build.log" >&2; exit 1; }
# A home of its own, so that no logging configuration of the user's counts.
mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME= cmake --build "$work/build" --target orlix_run_all
echo "installed SDK: find_package(Orlix) builds and runs the outside project"
