#!/usr/bin/env bash
# Times figmerge against a peer merge tool on the same generated geometry.
#
#   bench/compare.sh SCRATCH [VERTICES ...]
#
# For each size (default 250000 1000000 4000000 vertices per model) it
# generates two character models with bench's figmerge_genmodel (seed 1, and
# seed 2 with a skin value of 0.9: 50 bodies, 8 materials), converts each
# model's OBJ twin to GLB with `assimp export`, and then runs, in RUNS paired
# rounds (default 5), figmerge on the two text models and glTF-Transform's
# `merge` on the two GLB files. Each run is one fresh process measured by
# GNU time; the table shows the medians of wall time and peak memory and
# their ratios (figmerge / peer).
#
# A second table runs the 1M merge (or the largest size given, when 1M is
# not among them) allowed 1, 2, 4 and 8 cores through taskset: figmerge's
# pool of threads follows the cores the process may use, so the rows show
# how the merge scales. Counts above the cores this process may use are
# left out.
#
# SCRATCH holds the npm install of @gltf-transform/cli, the models and the
# outputs. FIGMERGE names another figmerge program to time (an older build,
# say). assimp-utils and GNU time come from apt, only when missing. The
# release build is made when its programs are missing. CI never runs this.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 SCRATCH [VERTICES ...]" >&2
  exit 2
fi
repo="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "$1"
scratch="$(cd "$1" && pwd)"
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(250000 1000000 4000000)
runs="${RUNS:-5}"

figmerge="${FIGMERGE:-$repo/build/release/tools/figmerge/figmerge}"
genmodel="$repo/build/release/bench/figmerge_genmodel"
if [ ! -x "$figmerge" ] || [ ! -x "$genmodel" ]; then
  (cd "$repo" && cmake --preset release >/dev/null && cmake --build --preset release)
fi

need=()
command -v assimp >/dev/null || need+=(assimp-utils)
[ -x /usr/bin/time ] || need+=(time)
command -v npm >/dev/null || need+=(npm)
command -v taskset >/dev/null || need+=(util-linux)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
fi
peer="$scratch/npm/node_modules/.bin/gltf-transform"
if [ ! -x "$peer" ]; then
  npm --prefix "$scratch/npm" install --no-audit --no-fund @gltf-transform/cli >/dev/null
fi

# Prints "seconds kilobytes" of one run of the command given.
measure() {
  local report
  report="$(mktemp)"
  /usr/bin/time -f '%e %M' -o "$report" "$@" </dev/null >/dev/null 2>&1 || {
    echo "failed: $*" >&2
    rm -f "$report"
    exit 1
  }
  tail -n 1 "$report"
  rm -f "$report"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "| two models of | input text | figmerge wall / peak | peer merge wall / peak | wall ratio | peak ratio |"
echo "|---|---|---|---|---|---|"
for n in "${sizes[@]}"; do
  dir="$scratch/$n"
  mkdir -p "$dir"
  cd "$dir"
  [ -f a.gmod ] || "$genmodel" ./a "$n" 50 8 1 1
  [ -f b.gmod ] || "$genmodel" ./b "$n" 50 8 2 0.9
  [ -f a.glb ] || assimp export a.obj a.glb >/dev/null
  [ -f b.glb ] || assimp export b.obj b.glb >/dev/null
  : >fig.txt
  : >peer.txt
  for _ in $(seq "$runs"); do
    rm -f merged.mdl merged.glb
    measure "$figmerge" ./a.gmod ./b.gmod 100 _B ./merged.mdl >>fig.txt
    measure "$peer" merge a.glb b.glb merged.glb >>peer.txt
  done
  fig_s=$(cut -d' ' -f1 fig.txt | median)
  fig_k=$(cut -d' ' -f2 fig.txt | median)
  peer_s=$(cut -d' ' -f1 peer.txt | median)
  peer_k=$(cut -d' ' -f2 peer.txt | median)
  input_mb=$(du -b a.gmod b.gmod | awk '{ s += $1 } END { printf "%.1f", s / 1e6 }')
  awk -v n="$n" -v mb="$input_mb" -v fs="$fig_s" -v fk="$fig_k" -v ps="$peer_s" -v pk="$peer_k" 'BEGIN {
    printf "| %d vertices each | %s MB | %.2f s / %.0f MiB | %.2f s / %.0f MiB | %.2f | %.2f |\n",
      n, mb, fs, fk / 1024, ps, pk / 1024, fs / ps, fk / pk }'
done

# The processors this process may run on, one per line.
allowed_cpus() {
  taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' | awk -F- '{ last = NF > 1 ? $2 : $1; for (c = $1; c <= last; c++) print c }'
}
# The first k of them, as a list for taskset -c.
first_cpus() { allowed_cpus | head -n "$1" | paste -sd, -; }

scaling_n=1000000
printf '%s\n' "${sizes[@]}" | grep -qx 1000000 || scaling_n=$(printf '%s\n' "${sizes[@]}" | sort -n | tail -n 1)
available=$(allowed_cpus | wc -l)
echo
echo "| $scaling_n vertices each, cores | figmerge wall / peak | peer merge wall / peak | wall ratio |"
echo "|---|---|---|---|"
cd "$scratch/$scaling_n"
for cores in 1 2 4 8; do
  [ "$cores" -le "$available" ] || continue
  cpus=$(first_cpus "$cores")
  : >fig.txt
  : >peer.txt
  for _ in $(seq "$runs"); do
    rm -f merged.mdl merged.glb
    measure taskset -c "$cpus" "$figmerge" ./a.gmod ./b.gmod 100 _B ./merged.mdl >>fig.txt
    measure taskset -c "$cpus" "$peer" merge a.glb b.glb merged.glb >>peer.txt
  done
  fig_s=$(cut -d' ' -f1 fig.txt | median)
  fig_k=$(cut -d' ' -f2 fig.txt | median)
  peer_s=$(cut -d' ' -f1 peer.txt | median)
  peer_k=$(cut -d' ' -f2 peer.txt | median)
  awk -v c="$cores" -v fs="$fig_s" -v fk="$fig_k" -v ps="$peer_s" -v pk="$peer_k" 'BEGIN {
    printf "| %d | %.2f s / %.0f MiB | %.2f s / %.0f MiB | %.2f |\n", c, fs, fk / 1024, ps, pk / 1024, fs / ps }'
done
