#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking
# Corvelian needs, skipping what is already present. Run as root (as on CI);
# otherwise it prints the apt-get line to run.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-svg-dev libqcustomplot-dev libqcustomplot2.1-qt6
  liblzma-dev liblz4-dev zlib1g-dev libcerf-dev libfftw3-dev libeigen3-dev
  libspdlog-dev libplist-dev libplist-utils
  libgtest-dev libgmock-dev libbenchmark-dev libcminpack-dev clang-tidy
  xvfb xauth x11-apps x11-utils xdotool imagemagick poppler-utils fonts-dejavu-core locales
  desktop-file-utils shared-mime-info time
  libssl3 ca-certificates
  python3 python3-numpy python3-scipy python3-pywt python3-mpmath python3-pandas python3-matplotlib
  r-cran-rcolorbrewer gmt-common
  libblas-dev liblapack-dev r-cran-quantreg
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

line="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  $line" >&2
  exit 1
fi
echo "Installing: ${missing[*]}" >&2
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
