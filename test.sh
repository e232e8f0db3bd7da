#!/usr/bin/env bash
# Sets everything up, then runs every test in build/ (or $KV_BUILD_DIR) as the program ships. With
# KV_CHECKED=1 it then runs them again in build-asan/ (or $KV_CHECKED_BUILD_DIR) under
# AddressSanitizer and UndefinedBehaviorSanitizer, where a short run of every fuzz target joins the
# suite. Arguments pass to both ctest runs. Exits non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
"$top/scripts/setup.sh"
(cd "${KV_BUILD_DIR:-$top/build}" && ctest --output-on-failure -j "$jobs" "$@")
[[ "${KV_CHECKED:-0}" == 1 ]] || exit 0
checked="${KV_CHECKED_BUILD_DIR:-$top/build-asan}"
KV_BUILD_DIR="$checked" KV_SANITIZE=1 "$top/scripts/setup.sh"
cd "$checked"
ctest --output-on-failure -j "$jobs" "$@"
