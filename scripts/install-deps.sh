#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when some are missing.
set -euo pipefail

# clang-16 builds the project: GCC 12 destroys temporaries of a co_await
# operand twice, which breaks routines that wait on a capturing predicate.
PACKAGES=(
  clang-16 libclang-rt-16-dev g++ cmake ninja-build pkg-config ccache
  nlohmann-json3-dev libglm-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libicu-dev libstb-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libcurl4-openssl-dev libcpp-httplib-dev
  libsndfile1-dev libtinygltf-dev libzxing-dev libtinyxml2-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libenet-dev
  libespeak-ng-dev
  libsodium-dev
  lighttpd lighttpd-mod-webdav
  fonts-dejavu-core  # the font of screen pictures
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
