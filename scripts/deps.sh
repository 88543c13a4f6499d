#!/usr/bin/env bash
# Installs every Debian 12 package that building and testing qel needs (clang, its runtime
# libraries for the sanitizer and fuzzing builds, and the linker every build uses, included).
# Idempotent and non-interactive: packages already present are not fetched again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  protobuf-compiler protobuf-compiler-grpc libprotobuf-dev libgrpc++-dev libgrpc-dev
  libssl-dev openssl libsodium-dev libcurl4-openssl-dev
  libabsl-dev libre2-dev libc-ares-dev zlib1g-dev
  libboost-dev libboost-system-dev
  libcli11-dev nlohmann-json3-dev libyaml-dev libtomlplusplus-dev
  libfmt-dev libspdlog-dev libexpected-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev lld
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
