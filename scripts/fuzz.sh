#!/usr/bin/env bash
# The libFuzzer targets of fuzz/ (see fuzz/README.md). One build folder, build-asan/ (or
# $KV_FUZZ_BUILD_DIR), holds them beside the sanitizer build of the test suite.
#
#   scripts/fuzz.sh build                  installs what is missing and builds every target
#   scripts/fuzz.sh list                   names the targets
#   scripts/fuzz.sh seeds [target]         (re)makes the seed corpus from the shipped data set
#   scripts/fuzz.sh smoke [target] [sec]   short run over the seeds (default 4 s each), keeps nothing
#   scripts/fuzz.sh run target [sec]       long run (default 600 s) that grows the target's corpus
#
# Corpora live in the build folder: fuzz/seeds/<target>/ (made from the shipped data set and the
# regression inputs fuzz/regressions/<target>/*.hex) and fuzz/corpus/<target>/ (what long runs found).
# A crash leaves its input as fuzz/findings/<target>/crash-*; keep it as a regression input.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${KV_FUZZ_BUILD_DIR:-$top/build-asan}"
bin="$build/fuzz"

targets() {
  if [[ -n "${1:-}" ]]; then
    echo "$1"
    return
  fi
  for source in "$top"/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    echo "${name%_fuzz}"
  done
}

binary_of() {
  local program="$bin/$1_fuzz"
  if [[ ! -x "$program" ]]; then
    echo "fuzz: no target '$1' in $bin (run scripts/fuzz.sh build)" >&2
    exit 2
  fi
  echo "$program"
}

# A folder of our own for the targets' scratch files, removed when the script ends.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvfuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export KV_FUZZ_SCRATCH="$scratch"

make_seeds() {
  local target=$1 program
  program=$(binary_of "$target")
  rm -rf "$build/fuzz/seeds/$target"
  mkdir -p "$build/fuzz/seeds/$target"
  KV_FUZZ_SEEDS="$build/fuzz/seeds/$target" KV_FUZZ_DATA="$build" \
    KV_FUZZ_REGRESSIONS="$top/fuzz/regressions/$target" "$program"
}

# Runs libFuzzer; on a finding prints where its input was kept and fails.
fuzz_run() {
  local target=$1 seconds=$2 program
  shift 2
  program=$(binary_of "$target")
  mkdir -p "$build/fuzz/findings/$target"
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz/findings/$target/" "$@"; then
    echo "fuzz: $target found a fault; its input is in $build/fuzz/findings/$target/" >&2
    return 1
  fi
}

command=${1:-}
case "$command" in
build)
  KV_BUILD_DIR="$build" KV_SANITIZE=1 KV_BUILD_TARGET=fuzz "$top/scripts/setup.sh"
  ;;
list)
  targets
  ;;
seeds)
  for target in $(targets "${2:-}"); do make_seeds "$target"; done
  ;;
smoke)
  seconds=${3:-4}
  status=0
  for target in $(targets "${2:-}"); do
    make_seeds "$target"
    # New inputs go to a throw-away folder: a smoke run keeps nothing but findings.
    work="$scratch/corpus-$target"
    mkdir -p "$work"
    fuzz_run "$target" "$seconds" "$work" "$build/fuzz/seeds/$target" 2>"$scratch/$target.log" || {
      tail -n 60 "$scratch/$target.log" >&2
      status=1
    }
    grep -E '^#[0-9]+.*DONE' "$scratch/$target.log" | tail -n 1 | sed "s/^/$target: /" || true
  done
  exit $status
  ;;
run)
  target=${2:?"usage: scripts/fuzz.sh run target [seconds]"}
  seconds=${3:-600}
  make_seeds "$target"
  mkdir -p "$build/fuzz/corpus/$target"
  fuzz_run "$target" "$seconds" "$build/fuzz/corpus/$target" "$build/fuzz/seeds/$target"
  ;;
*)
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
  ;;
esac
