#!/bin/sh
# Runs every fuzz target built in a fuzz build directory for a bounded time each.
# usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# Each target's corpus grows in BUILD_DIR/corpus/<target> (seeded from the committed
# fuzz/corpus/<target>), crash files land in BUILD_DIR/crashes/<target>/, the log in
# BUILD_DIR/logs/<target>.log; a summary line per target follows at the end.
set -eu
build=$1
seconds=$2
shift 2
source_dir=$(cd "$(dirname "$0")" && pwd)
targets=${*:-$(cd "$build/fuzz" && ls fuzz_* | sed 's/^fuzz_//')}
mkdir -p "$build/logs"
failed=0
for t in $targets; do
  corpus="$build/corpus/$t"
  crashes="$build/crashes/$t"
  mkdir -p "$corpus" "$crashes"
  echo "== $t: ${seconds}s"
  # New inputs go to the first directory only; the committed seeds stay as they are.
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 -max_len=131072 \
      -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$crashes/" \
      "$corpus" "$source_dir/corpus/$t" > "$build/logs/$t.log" 2>&1; then
    failed=1
    echo "   FAILED: see $build/logs/$t.log and $crashes/"
  fi
done
echo "== summary (target: executions, coverage, features, corpus size)"
for t in $targets; do
  log="$build/logs/$t.log"
  [ -f "$log" ] || continue
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  line=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(echo "$line" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  ft=$(echo "$line" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
  corp=$(echo "$line" | sed -n 's/.* corp: \([0-9]*\/[0-9a-zA-Z]*\).*/\1/p')
  echo "$t: ${runs:-?} runs, cov ${cov:-?}, ft ${ft:-?}, corpus ${corp:-?}"
done
exit $failed
