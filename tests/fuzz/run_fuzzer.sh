#!/usr/bin/env bash
# Runs one fuzz target for SECONDS from its seed corpus (left unchanged).
# A crash, leak, undefined behaviour, time-out or memory blow-up fails it;
# what libFuzzer found is kept in the current folder as crash-*, leak-*, ...
# Usage: run_fuzzer.sh FUZZER SEEDS SECONDS
set -euo pipefail
fuzzer=$1 seeds=$2 seconds=$3
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=200000 \
  -print_final_stats=1 "$corpus" "$seeds" 2>&1 | tail -n 15
