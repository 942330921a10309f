# shellcheck shell=bash
# Sourced by scripts/demo and scripts/test: installs the Debian packages the
# SDK builds against, when any of them is missing.

ORLIX_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qtbase5-dev
  libboost-dev libboost-filesystem-dev libboost-locale-dev libboost-thread-dev
  libboost-system-dev libboost-date-time-dev libboost-test-dev
  liblog4cplus-dev libmsgsl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 lld
)

orlix_install_deps() {
  local missing=()
  local pkg
  for pkg in "${ORLIX_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "error: need root or sudo to install packages" >&2; return 1; }
    sudo=(sudo)
  fi
  # Passed through env: sudo drops the caller's environment, and a package
  # such as tzdata would otherwise stop to ask questions.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
