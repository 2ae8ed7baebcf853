#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (AddressSanitizer and
# UndefinedBehaviorSanitizer, product code instrumented) in build/fuzz and runs
# each for a while on a working copy of its seed corpus.
#
#   scripts/fuzz.sh [seconds] [target...]   default 60 seconds, every target
#   scripts/fuzz.sh --list                  the targets and their corpora
#   scripts/fuzz.sh --seeds [target...]     writes the seed corpora afresh
#
# ORVA_FUZZ_PARALLEL=N runs N targets at once (default 1). Inputs that fail
# land in build/fuzz/findings/<target>/; the corpora in the tree are left as
# they are. The summary gives each target's executions per second and the
# coverage it reached (edges, and the share of the instrumented edges).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build/fuzz

mode=run
case "${1:-}" in
  --list) mode=list; shift ;;
  --seeds) mode=seeds; shift ;;
esac
seconds=60
if [ "$mode" = run ] && [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
wanted=("$@")

# Compiler and fuzzing runtime, then the rest of the suite's packages.
missing=()
for p in clang libclang-rt-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
scripts/deps.sh

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORVA_FUZZ=ON -DORVA_BUILD_TESTS=OFF >/dev/null

declare -A corpus_of=()
targets=()
while read -r name corpus; do
  [ -n "$name" ] || continue
  corpus_of[$name]=$corpus
  targets+=("$name")
done <"$build/fuzz_targets.txt"

if [ ${#wanted[@]} -gt 0 ]; then
  for t in "${wanted[@]}"; do
    [ -n "${corpus_of[$t]:-}" ] || { echo "No fuzz target $t (scripts/fuzz.sh --list)" >&2; exit 2; }
  done
  targets=("${wanted[@]}")
fi

if [ "$mode" = list ]; then
  for t in "${targets[@]}"; do echo "$t  ${corpus_of[$t]#"$root"/}"; done
  exit 0
fi

jobs=${ORVA_FUZZ_JOBS:-3}
if [ "$mode" = seeds ]; then
  for t in "${targets[@]}"; do
    if ninja -C "$build" -t targets all | grep -q "^${t}_seeds:"; then
      cmake --build "$build" -j "$jobs" --target "${t}_seeds" >"$build/seeds-build.log" 2>&1 ||
        { tail -40 "$build/seeds-build.log"; exit 1; }
      rm -rf "${corpus_of[$t]}"
      "$build/bin/${t}_seeds" "${corpus_of[$t]}"
      echo "$t: $(ls "${corpus_of[$t]}" | wc -l) seeds written to ${corpus_of[$t]#"$root"/}"
    else
      echo "$t: no seed program; its corpus stays as it is"
    fi
  done
  exit 0
fi

mkdir -p "$build/logs"
if ! cmake --build "$build" -j "$jobs" --target $(printf '%s_fuzzer ' "${targets[@]}") \
     >"$build/logs/build.log" 2>&1; then
  tail -40 "$build/logs/build.log"
  exit 1
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ORVA_DEBUG_OUTPUT=none

# Runs one target; its log is build/fuzz/logs/<target>.log.
run_one() {
  local t=$1
  local work="$build/work/$t" findings="$build/findings/$t" log="$build/logs/$t.log"
  rm -rf "$work"
  mkdir -p "$work" "$findings" "$build/logs"
  cp -r "${corpus_of[$t]}/." "$work/"
  # Run from build/fuzz/work, where stray files of a target land.
  (cd "$work/.." && "$root/$build/bin/${t}_fuzzer" -max_total_time="$seconds" -timeout=30 \
     -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$root/$findings/" \
     "$root/$work" >"$root/$log" 2>&1) || true
}

parallel=${ORVA_FUZZ_PARALLEL:-1}
running=0
for t in "${targets[@]}"; do
  echo "Fuzzing $t for $seconds s"
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

found=0
printf '\n%-24s %10s %10s %10s %8s  %s\n' target "exec/s" runs "edges" "of all" findings
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$( (grep -o 'cov: [0-9]*' "$log" || true) | tail -1 | awk '{print $2}')
  total=$( (grep -o 'Loaded [0-9]* modules *([0-9]* inline 8-bit counters)' "$log" || true) |
          head -1 | sed 's/.*(\([0-9]*\) inline.*/\1/')
  share="-"
  [ -n "$cov" ] && [ -n "$total" ] && [ "$total" -gt 0 ] &&
    share=$(awk -v c="$cov" -v n="$total" 'BEGIN { printf "%.1f%%", 100 * c / n }')
  n=$(find "$build/findings/$t" -type f | wc -l)
  what="none"
  if [ "$n" -gt 0 ]; then
    found=$((found + n))
    what="$n in ${build}/findings/$t (log: $log)"
  elif ! grep -q '^Done [0-9]* runs' "$log"; then
    found=$((found + 1))
    what="the run stopped early (log: $log)"
  fi
  printf '%-24s %10s %10s %10s %8s  %s\n' "$t" "${execs:--}" "${runs:--}" "${cov:--}" "$share" "$what"
done
[ "$found" -eq 0 ]
