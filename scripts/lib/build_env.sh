# shellcheck shell=bash
# Sourced by the build scripts. The compiler takes a gigabyte and more for a
# large batch of sources; glibc's malloc backs that with transparent huge
# pages where the kernel gives them on request (madvise), which saves page
# faults: measured 5-10 % less compile time per batch. Tunables already set
# are kept; a glibc without this tunable ignores it.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1"
