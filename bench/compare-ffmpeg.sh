#!/usr/bin/env bash
# The effects that trail the tools users would pick, measured beside ffmpeg's
# nearest filters in one run: 1920x1080 frames, our rows from rb_bench
# (BM_Effect), ffmpeg's from its own benchmark timer. Single-thread runs are
# pinned to one core with taskset; the rows are interleaved over several
# rounds and each cell is the median of the rounds. Prints a Markdown table
# with the ratios, the minor page faults per render of every effect, and the
# load average before and after.
#
#   bash bench/compare-ffmpeg.sh [-b BUILD] [-r ROUNDS] [-c CPU] [-n FRAMES] [-f FILTER]
#
#   -b  build folder holding bench/rb_bench (default build/release; built,
#       and configured if need be, when missing)
#   -r  rounds (default 3)
#   -c  the core single-thread runs are pinned to (default: the last one)
#   -n  frames per ffmpeg run (default 100)
#   -f  only the rows whose label matches this extended regular expression
#
# Without ffmpeg (apt-get install ffmpeg) only our rows are measured.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=build/release
rounds=3
cpu=$(($(nproc) - 1))
frames=100
only=.
while getopts "b:r:c:n:f:h" opt; do
    case $opt in
    b) build=$OPTARG ;;
    r) rounds=$OPTARG ;;
    c) cpu=$OPTARG ;;
    n) frames=$OPTARG ;;
    f) only=$OPTARG ;;
    h) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    esac
done
case $build in /*) ;; *) build=$root/$build ;; esac
bench=$build/bench/rb_bench

if [[ ! -x $bench ]]; then
    echo "building rb_bench in $build" >&2
    if [[ ! -f $build/CMakeCache.txt ]]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
    fi
    cmake --build "$build" --target rb_bench -j"$(nproc)" >&2
fi
command -v taskset >/dev/null || { echo "taskset (util-linux) is needed to pin the single-thread runs" >&2; exit 1; }
have_ffmpeg=1
if ! command -v ffmpeg >/dev/null; then
    have_ffmpeg=0
    echo "ffmpeg is not installed: only our rows are measured (apt-get install ffmpeg to compare)" >&2
fi
all=$(nproc)

# The tent blur of n taps is a box of (n+1)/2 taps followed by one of the
# rest; its spread as a Gaussian's sigma.
sigma_of() { awk -v n="$1" 'BEGIN { a = int((n + 1) / 2); b = n + 1 - a; printf "%.2f", sqrt((a * a - 1 + b * b - 1) / 12) }'; }
# Default sizes at 1080 rows: Gentle Haze's blur 1080 x 0.755 x 0.3 = 244
# taps; Line Booster's (0.51 x 0.5 + 0.1) x 1080 x 0.3 = 115, made even.
haze_sigma=$(sigma_of 244)
booster_sigma=$(sigma_of 116)
# Edge Trim's default crop: 7.5% off each side.
crop="crop=1632:918:144:81,scale=1920:1080:flags=bicubic"
# Crispen's default 3x3 kernel: outer weights -0.083, centre 1.66.
sharpen_plane="-1 -1 -1 -1 20 -1 -1 -1 -1"
sharpen="convolution=0m=$sharpen_plane:0rdiv=1/12:1m=$sharpen_plane:1rdiv=1/12:2m=$sharpen_plane:2rdiv=1/12"

# label | rb_bench row | ffmpeg pixel format | ffmpeg filter graph | what the ffmpeg column is
rows=(
    "Edge Trim Scale, 8-bit|EdgeTrim/Scale/8u|bgra|$crop|crop + bicubic scale"
    "Edge Trim Overlay, 8-bit|EdgeTrim/Overlay/8u|bgra|$crop|crop + bicubic scale"
    "Edge Trim Transparent, 8-bit|EdgeTrim/Transparent/8u|bgra|$crop|crop + bicubic scale"
    "Edge Trim Scale, float|EdgeTrim/Scale/32f|gbrapf32le|$crop|crop + bicubic scale, float"
    "Edge Trim Overlay, float|EdgeTrim/Overlay/32f|gbrapf32le|$crop|crop + bicubic scale, float"
    "Edge Trim Transparent, float|EdgeTrim/Transparent/32f|gbrapf32le|$crop|crop + bicubic scale, float"
    "Line Booster, 8-bit|LineBooster/defaults/8u|gbrap|split[a][b];[b]gblur=sigma=$booster_sigma[c];[a][c]blend=all_mode=grainextract|gblur + blend"
    "Line Booster, float|LineBooster/defaults/32f|gbrapf32le|split[a][b];[b]gblur=sigma=$booster_sigma[c];[a][c]blend=all_mode=grainextract|gblur + blend, float"
    "Gentle Haze, 8-bit|GentleHaze/defaults/8u|gbrap|gblur=sigma=$haze_sigma|gblur"
    "Gentle Haze, float|GentleHaze/defaults/32f|gbrapf32le|gblur=sigma=$haze_sigma|gblur, float"
    "Crispen, 8-bit|Crispen/defaults/8u|gbrap|$sharpen|convolution"
    "Crispen, float|Crispen/defaults/32f|gbrap|$sharpen|convolution, 8-bit (ffmpeg has no float one)"
)
selected=()
for row in "${rows[@]}"; do
    [[ ${row%%|*} =~ $only ]] && selected+=("$row")
done
((${#selected[@]})) || { echo "no row matches $only" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One rb_bench row: "<ms> <x_memcpy> <faults>", time and ratio of the median
# repetition, faults per render of the mean (a fault now and then shows).
ours() {
    local name=$1 threads=$2 pin=()
    [[ $threads == 1 ]] && pin=(taskset -c "$cpu")
    "${pin[@]}" "$bench" --benchmark_filter="^BM_Effect/$name/threads:$threads/" --benchmark_format=csv \
        --benchmark_min_time=0.3 2>/dev/null | bench_csv
}

# rb_bench's CSV as "<name> <ms> <x_memcpy> <faults>" per benchmark.
bench_csv() {
    awk -F, '
        /^name,/ { for (i = 1; i <= NF; ++i) { h = $i; gsub(/"/, "", h); col[h] = i }; next }
        /_median"?,/ {
            unit = $col["time_unit"]; t = $col["real_time"]
            if (unit == "ns") t /= 1e6; else if (unit == "us") t /= 1e3; else if (unit == "s") t *= 1e3
            ms = t; x = $col["x_memcpy"]
        }
        /_mean"?,/ { faults = $col["faults"] }
        END { if (ms != "") printf "%.3f %.2f %.1f\n", ms, x, faults }'
}

# Seconds of wall time ffmpeg takes for `frames` frames through a graph: one
# generated frame looped from memory, so the graph's own work dominates.
ffmpeg_seconds() {
    local format=$1 graph=$2 threads=$3 pin=() n
    [[ $threads == 1 ]] && pin=(taskset -c "$cpu") n=1 || n=$all
    "${pin[@]}" ffmpeg -hide_banner -nostdin -nostats -benchmark -threads "$n" -filter_threads "$n" \
        -filter_complex_threads "$n" -f lavfi \
        -i "testsrc2=s=1920x1080:r=25:d=0.04,format=$format,loop=loop=$((frames - 1)):size=1:start=0" \
        -filter_complex "[0:v]$graph[out]" -map "[out]" -f null - 2>&1 |
        sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p'
}

# Milliseconds per frame of a graph beyond the same run without it.
theirs() {
    local format=$1 graph=$2 threads=$3 with without
    with=$(ffmpeg_seconds "$format" "$graph" "$threads")
    without=$(ffmpeg_seconds "$format" "null" "$threads")
    [[ -n $with && -n $without ]] || { echo "nan"; return; }
    awk -v a="$with" -v b="$without" -v n="$frames" 'BEGIN { printf "%.3f\n", (a - b) * 1000 / n }'
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "rounds: $rounds; single-thread runs on core $cpu; all cores: $all; load average before: $load_before" >&2
for ((r = 1; r <= rounds; ++r)); do
    echo "round $r of $rounds" >&2
    for i in "${!selected[@]}"; do
        IFS='|' read -r label name format graph _ <<<"${selected[$i]}"
        for threads in 1 all; do
            ours "$name" "$threads" >>"$work/ours.$i.$threads"
            if ((have_ffmpeg)); then
                theirs "$format" "$graph" "$threads" >>"$work/theirs.$i.$threads"
            fi
        done
    done
done

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_median() { [[ -s $1 ]] && awk -v c="$2" '{ print $c }' "$1" | median || echo nan; }

echo
echo "1920x1080, medians of $rounds rounds; ratio = ffmpeg's time / ours (above 1: ours is faster)."
echo
echo "| effect, setting | ours 1 thread | ours all cores | faults per render | ffmpeg filter | ffmpeg 1 thread / all | ratio 1 thread / all |"
echo "|---|---|---|---|---|---|---|"
declare -A one
for i in "${!selected[@]}"; do
    IFS='|' read -r label name format graph what <<<"${selected[$i]}"
    o1=$(column_median "$work/ours.$i.1" 1)
    x1=$(column_median "$work/ours.$i.1" 2)
    oa=$(column_median "$work/ours.$i.all" 1)
    f1=$(column_median "$work/ours.$i.1" 3)
    fa=$(column_median "$work/ours.$i.all" 3)
    one[$name]=$o1
    if ((have_ffmpeg)); then
        t1=$(median <"$work/theirs.$i.1")
        ta=$(median <"$work/theirs.$i.all")
        cells=$(awk -v o1="$o1" -v oa="$oa" -v t1="$t1" -v ta="$ta" 'BEGIN {
            printf "%.1f / %.1f ms | %.2fx / %.2fx", t1, ta, (o1 > 0 ? t1 / o1 : 0), (oa > 0 ? ta / oa : 0) }')
    else
        cells="not measured | -"
    fi
    printf "| %s | %.1f ms (%.0fx memcpy) | %.1f ms | %s / %s | %s | %s |\n" "$label" "$o1" "$x1" "$oa" "$f1" "$fa" "$what" "$cells"
done

# Edge Trim's feathered styles against its Scale style, one thread.
for depth in 8u 32f; do
    scale=${one[EdgeTrim/Scale/$depth]:-}
    [[ -n $scale ]] || continue
    for style in Overlay Transparent; do
        t=${one[EdgeTrim/$style/$depth]:-}
        [[ -n $t ]] && awk -v s="$scale" -v t="$t" -v what="Edge Trim $style, $depth" \
            'BEGIN { printf "%s: %.2fx Edge Trim Scale on one thread\n", what, t / s }'
    done
done

echo
echo "Minor page faults per render after the first, every effect row of rb_bench, one thread:"
for name in $("$bench" --benchmark_list_tests=true --benchmark_filter='^BM_Effect/.*/threads:1/' 2>/dev/null |
    sed -n 's|^BM_Effect/\(.*\)/threads:1/.*|\1|p' | sort -u); do
    faults=$(taskset -c "$cpu" "$bench" --benchmark_filter="^BM_Effect/$name/threads:1/" --benchmark_format=csv \
        --benchmark_min_time=0.05 2>/dev/null | bench_csv | awk '{ print $3 }')
    printf "  %-36s %s\n" "$name" "$faults"
done
echo
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
