#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build, several at once, each for a time
# budget (and at most a number of executions), seeded from the repository's
# fixture files. Fails when any target reports a crash, a leak, a sanitizer
# finding, a time-out or an out-of-memory; the input that did it is kept in
# <out>/fuzz-artifacts/, beside the logs and the growing corpora.
#
#   fuzz/run.sh [-t SECONDS] [-r RUNS] [-j JOBS] [-b BUILD_DIR] [-o OUT_DIR] [-x FLAGS] [TARGET...]
#
# Defaults: 30 seconds, no execution limit, 4 targets at once, build/fuzz for
# both directories, every target; -x passes further libFuzzer flags (such as "-fork=1
# -ignore_crashes=1" to go on after a finding). Build first:
#   cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=30 runs=-1 jobs=4 build=build/fuzz out= extra=
while getopts "t:r:j:b:o:x:" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    j) jobs=$OPTARG ;;
    b) build=$OPTARG ;;
    o) out=$OPTARG ;;
    x) extra=$OPTARG ;;
    *) sed -n '2,15p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
out=${out:-$build}
all=(keyword_syntax value_readers legacy_model text_model mapping scaling
     text_motion binary_motion prediction_motion tag_value)
targets=("${@:-${all[@]}}")

data=tests/data
# The fixture files each target starts from.
seed_files() {
  case $1 in
    keyword_syntax) echo $data/keywords.txt $data/*.mdl $data/textmodel/*.mdl $data/animation/*.map \
                         $data/animation/*.scl examples/*.mdl ;;
    legacy_model) echo $data/legacy/*.mdl $data/figmerge/legacy.mdl ;;
    text_model) echo $data/textmodel/*.mdl $data/figmerge/*.mdl $data/*.mdl examples/*.mdl ;;
    mapping) echo $data/animation/*.map ;;
    scaling) echo $data/animation/*.scl ;;
    text_motion) echo $data/animation/*.mot ;;
    binary_motion) echo $data/animation/*.bmot ;;
    prediction_motion) echo $data/animation/*.prd ;;
  esac
}

# The seeds of one target in a directory of their own. The value readers
# start from the values of the fixtures' colon entries, the tag/value parser
# from the tag lines of the text motion fixtures.
make_seeds() {
  local target=$1 dir=$2 n=0 line
  rm -rf "$dir" && mkdir -p "$dir"
  case $target in
    value_readers)
      sed -n 's/^[^:#]*:[ \t]*//p' $data/textmodel/*.mdl $data/keywords.txt examples/*.mdl | sort -u |
        while IFS= read -r line; do printf '%s' "$line" > "$dir/value-$((n++))"; done ;;
    tag_value)
      grep -ah '^:' $data/animation/*.mot | sort -u |
        while IFS= read -r line; do printf '%s' "$line" > "$dir/tags-$((n++))"; done
      printf 'take "1"  note "a \\"quoted\\" word"' > "$dir/plain-tags" ;;
    *) for line in $(seed_files "$target"); do cp "$line" "$dir/${line//\//_}"; done ;;
  esac
}

# Everything a target may touch lies in a scratch home, never the real one.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch TMPDIR=$scratch VARDO_DATA_DIR=$scratch/data KEL_DATA_DIR=$scratch/data
export PL_DATA_DIR=$scratch/data LANG=C
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

logs=$out/fuzz-logs artifacts=$out/fuzz-artifacts
mkdir -p "$logs" "$artifacts"

run_one() {
  local target=$1 corpus=$out/fuzz-corpus/$1 seeds=$out/fuzz-seeds/$1
  mkdir -p "$corpus"
  make_seeds "$target" "$seeds"
  "$build/fuzz/fuzz_$target" "$corpus" "$seeds" -dict="$root/fuzz/dict/$target.dict" \
    -max_total_time="$seconds" -runs="$runs" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" $extra >"$logs/$target.log" 2>&1
  echo $? >"$logs/$target.status"
}

# One summary line per target: executions and the coverage reached.
summary() {
  local log=$logs/$1.log execs cov ft
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  # A forked run prints no final statistics; its last status line counts.
  [ -n "$execs" ] || execs=$(grep -ao '^#[0-9]*' "$log" | tail -1 | tr -d '#')
  cov=$(grep -ao 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -ao 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  printf '%-18s %-4s executions %-10s cov %-6s ft %s\n' "$1" "$2" "${execs:-?}" "${cov:-?}" "${ft:-?}"
}

failed=0
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  rm -f "$logs/$target.status"
  (set +e; run_one "$target") &
done
wait
for target in "${targets[@]}"; do
  if [ "$(cat "$logs/$target.status" 2>/dev/null)" = 0 ]; then
    summary "$target" ok
  else
    summary "$target" FAIL
    failed=1
    grep -aE '^==[0-9]+==|^SUMMARY|^====|runtime error|ERROR: libFuzzer' "$logs/$target.log" | head -20 >&2 || true
  fi
done
exit $failed
