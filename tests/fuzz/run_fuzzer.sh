#!/usr/bin/env bash
# Runs one fuzz target for SECONDS from its seed corpus (left unchanged).
# A crash, leak, undefined behaviour, time-out or memory blow-up fails it;
# what libFuzzer found is kept in the current folder as crash-*, leak-*, ...
# Ends with the coverage the run reached in the project's code. Given a
# replayer, the seeds and all the run found are then reduced again in the
# program's locked-down helper (replay_sandboxed.cpp).
# Usage: run_fuzzer.sh FUZZER SEEDS SECONDS [REPLAYER HELPER KIND]
set -euo pipefail
fuzzer=$1 seeds=$2 seconds=$3
corpus=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$corpus" "$log"' EXIT
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=200000 \
  -print_final_stats=1 "$corpus" "$seeds" >"$log" 2>&1 || status=$?
tail -n 15 "$log"
echo "$(basename "$fuzzer") coverage: $(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1)"
if [[ $status -eq 0 && $# -ge 6 ]]; then
  "$4" "$5" "$6" "$seeds" "$corpus" || status=$?
fi
exit "$status"
