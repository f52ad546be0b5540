#!/usr/bin/env bash
# Runs every libFuzzer target (or the ones named) for SECONDS each over a
# fresh copy of its seed corpus and prints runs, executions per second and
# findings per target. Findings are kept in build/sanitize/fuzz-findings/.
#   scripts/fuzz-bench.sh SECONDS [TARGET...]    (FUZZ_JOBS=N runs N at once)
# Needs the sanitize build: cmake --preset sanitize && cmake --build --preset sanitize
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:?usage: fuzz-bench.sh SECONDS [TARGET...]}
shift
build="$root/build/sanitize"
manifest="$build/fuzz-targets.txt"
[[ -f $manifest ]] || { echo "no $manifest: build the sanitize preset first" >&2; exit 2; }
findings="$build/fuzz-findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$findings"

run_one() {
  local name=$1 program=$2 max_len=$3 corpus=$4
  mkdir -p "$scratch/$name"
  "$program" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/$name-" "$scratch/$name" "$corpus" \
    >"$scratch/$name.log" 2>&1
  echo $? >"$scratch/$name.rc"
}

jobs=${FUZZ_JOBS:-1}
names=()
while read -r name program max_len corpus; do
  if (($# > 0)) && [[ " $* " != *" $name "* ]]; then continue; fi
  names+=("$name")
  run_one "$name" "$program" "$max_len" "$corpus" &
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
done <"$manifest"
wait

status=0
printf '%-26s %12s %10s %s\n' target runs exec/s result
for name in "${names[@]}"; do
  log="$scratch/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  result=none
  if [[ $(cat "$scratch/$name.rc") != 0 ]]; then
    result="FINDING: $(grep -m1 -E '^(==[0-9]+==ERROR|SUMMARY)|runtime error|deadly signal' "$log")"
    cp "$log" "$findings/$name.log"
    status=1
  fi
  printf '%-26s %12s %10s %s\n' "$name" "${runs:-?}" "${rate:-?}" "$result"
done
exit $status
