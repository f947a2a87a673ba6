#!/usr/bin/env bash
# Each effect beside the ffmpeg filter chain that does the same work, on the
# same 1920x1080 picture: the script writes it once (a raw RGBA file) and both
# sides read it, rb_bench's BM_Effect through RB_BENCH_FRAME and ffmpeg
# through rawvideo; neither side times the reading (ffmpeg converts the
# picture once and loops the converted frame into the chain). ffmpeg's chains
# take their frames in the pixel format ffmpeg is fastest with for them
# (planar gbrap, gbrapf32le), and its time is the chain's beyond the same run
# through a null filter. Edge Trim's feathered styles get the feathered mask
# as a second picture, drawn once by the script. Single-thread runs are
# pinned to one core with taskset; the rows are interleaved over several
# rounds and each cell is the median of the rounds. Prints a Markdown table
# with the ratios, the rows where ours trails, the minor page faults per
# render of every effect, and the load average before and after.
#
#   bash bench/compare-ffmpeg.sh [-b BUILD] [-r ROUNDS] [-c CPU] [-n FRAMES] [-f FILTER]
#
#   -b  build folder holding bench/rb_bench (default build/release; built,
#       and configured as a Release build if need be, when missing)
#   -r  rounds (default 3)
#   -c  the core single-thread runs are pinned to (default: the last one)
#   -n  frames per ffmpeg run (default 50)
#   -f  only the rows whose label matches this extended regular expression
#
# The environment reaches rb_bench as it is: RB_KERNEL_WIDTH=256 bash
# bench/compare-ffmpeg.sh measures our side without the AVX-512 kernels.
# Without ffmpeg (apt-get install ffmpeg) only our rows are measured, on
# rb_bench's own noise picture.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=build/release
rounds=3
cpu=$(($(nproc) - 1))
frames=50
only=.
usage() { sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'; }
while getopts "b:r:c:n:f:h" opt; do
    case $opt in
    b) build=$OPTARG ;;
    r) rounds=$OPTARG ;;
    c) cpu=$OPTARG ;;
    n) frames=$OPTARG ;;
    f) only=$OPTARG ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
    esac
done
case $build in /*) ;; *) build=$root/$build ;; esac
bench=$build/bench/rb_bench

if [[ ! -x $bench ]]; then
    echo "building rb_bench in $build" >&2
    if [[ ! -f $build/CMakeCache.txt ]]; then
        launchers=()
        command -v ccache >/dev/null &&
            launchers=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launchers[@]}" >&2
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
# taps; Line Booster's (0.51 x 0.5 + 0.1) x 1080 x 0.3 = 115, made even;
# Edge Trim's feather 0.02 x 1080 x 0.15 = 3.24, a tent of 3 taps.
haze_sigma=$(sigma_of 244)
booster_sigma=$(sigma_of 116)
feather_sigma=$(sigma_of 3)
# Edge Trim's default crop: 7.5% off each side, 1632x918 at (144, 81).
crop="crop=1632:918:144:81,scale=1920:1080:flags=bicubic"
# Overlay: the source where the feathered mask is full, the scaled crop
# where it is empty, mixed between. Transparent: the colours copied, the
# alpha times the mask.
overlay="[s]split[a][b];[b]$crop[c];[a][c][m]maskedmerge"
transparent="[s][m]blend=c0_mode=normal:c1_mode=normal:c2_mode=normal:c3_mode=multiply"
# Line Booster's sharpening mix is one sum of products per colour sample
# (the alpha is not blurred); grainextract is a blend as cheap.
booster="[s]split[a][b];[b]gblur=sigma=$booster_sigma:planes=7[c];[a][c]blend=all_mode=grainextract"
# Crispen's default 3x3 kernel: outer weights -0.083, centre 1.66.
sharpen_plane="-1 -1 -1 -1 20 -1 -1 -1 -1"
sharpen="[s]convolution=0m=$sharpen_plane:0rdiv=1/12:1m=$sharpen_plane:1rdiv=1/12:2m=$sharpen_plane:2rdiv=1/12"

# label | rb_bench row | ffmpeg pixel format | ffmpeg filter graph from [s]
# (the picture) and [m] (the feathered mask) | what the ffmpeg column is
rows=(
    "Edge Trim Scale, 8-bit|EdgeTrim/Scale/8u|gbrap|[s]$crop|crop + bicubic scale"
    "Edge Trim Overlay, 8-bit|EdgeTrim/Overlay/8u|gbrap|$overlay|crop + bicubic scale, maskedmerge with the mask"
    "Edge Trim Transparent, 8-bit|EdgeTrim/Transparent/8u|gbrap|$transparent|blend: colours copied, alpha times the mask"
    "Edge Trim Scale, float|EdgeTrim/Scale/32f|gbrapf32le|[s]$crop|crop + bicubic scale"
    "Edge Trim Overlay, float|EdgeTrim/Overlay/32f|gbrapf32le|$overlay|crop + bicubic scale, maskedmerge with the mask"
    "Edge Trim Transparent, float|EdgeTrim/Transparent/32f|gbrapf32le|$transparent|blend: colours copied, alpha times the mask"
    "Line Booster, 8-bit|LineBooster/defaults/8u|gbrap|$booster|gblur of the colours + blend"
    "Line Booster, float|LineBooster/defaults/32f|gbrapf32le|$booster|gblur of the colours + blend"
    "Gentle Haze, 8-bit|GentleHaze/defaults/8u|gbrap|[s]gblur=sigma=$haze_sigma|gblur"
    "Gentle Haze, float|GentleHaze/defaults/32f|gbrapf32le|[s]gblur=sigma=$haze_sigma|gblur"
    "Crispen, 8-bit|Crispen/defaults/8u|gbrap|$sharpen|3x3 convolution"
    "Crispen, float|Crispen/defaults/32f|gbrap|$sharpen|3x3 convolution in 8 bits (ffmpeg has none in float)"
)
selected=()
for row in "${rows[@]}"; do
    [[ ${row%%|*} =~ $only ]] && selected+=("$row")
done
((${#selected[@]})) || { echo "no row matches $only" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The picture both sides read (ffmpeg's test pattern, opaque) and the mask of
# Edge Trim's defaults (the crop rectangle blurred by the feather) in every
# channel.
picture=$work/picture.rgba
mask=$work/mask.rgba
if ((have_ffmpeg)); then
    inside="'255*between(X,144,1775)*between(Y,81,998)'"
    ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i "testsrc2=s=1920x1080:r=25" -frames:v 1 \
        -f rawvideo -pix_fmt rgba "$picture"
    ffmpeg -hide_banner -nostdin -loglevel error -f lavfi \
        -i "nullsrc=s=1920x1080:r=25,format=gbrap,geq=r=$inside:g=$inside:b=$inside:a=$inside,gblur=sigma=$feather_sigma" \
        -frames:v 1 -f rawvideo -pix_fmt rgba "$mask"
    export RB_BENCH_FRAME=$picture
fi

# One rb_bench row: "<ms> <x_memcpy> <faults>", time and ratio of the median
# repetition, faults per render of the mean (a fault now and then shows).
ours() {
    local name=$1 threads=$2 pin=() out
    [[ $threads == 1 ]] && pin=(taskset -c "$cpu")
    out=$("${pin[@]}" "$bench" --benchmark_filter="^BM_Effect/$name/threads:$threads/" --benchmark_format=csv \
        --benchmark_min_time=0.1 2>/dev/null | bench_csv)
    [[ -n $out ]] || { echo "rb_bench measured nothing for $name (RB_BENCH_FRAME=${RB_BENCH_FRAME:-})" >&2; return 1; }
    echo "$out"
}

# rb_bench's CSV as "<ms> <x_memcpy> <faults>".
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

# Seconds of wall time ffmpeg takes for `frames` frames through a graph: the
# picture (and the mask, when the graph takes it) converted once and looped
# from memory, so the graph's own work dominates.
ffmpeg_seconds() {
    local format=$1 graph=$2 threads=$3 pin=() n inputs
    [[ $threads == 1 ]] && pin=(taskset -c "$cpu") n=1 || n=$all
    local loop="loop=loop=$((frames - 1)):size=1:start=0"
    inputs=(-f rawvideo -pixel_format rgba -video_size 1920x1080 -i "$picture")
    local head="[0:v]format=$format,$loop[s]"
    if [[ $graph == *'[m]'* ]]; then
        inputs+=(-f rawvideo -pixel_format rgba -video_size 1920x1080 -i "$mask")
        head+=";[1:v]format=$format,$loop[m]"
    fi
    "${pin[@]}" ffmpeg -hide_banner -nostdin -nostats -benchmark -threads "$n" -filter_threads "$n" \
        -filter_complex_threads "$n" "${inputs[@]}" -filter_complex "$head;$graph[out]" -map "[out]" -f null - 2>&1 |
        sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p'
}

# Milliseconds per frame of a graph beyond the same run through a null
# filter (and the mask, where taken, into a null sink).
theirs() {
    local format=$1 graph=$2 threads=$3 with without baseline="[s]null"
    [[ $graph == *'[m]'* ]] && baseline="[m]nullsink;[s]null"
    with=$(ffmpeg_seconds "$format" "$graph" "$threads")
    without=$(ffmpeg_seconds "$format" "$baseline" "$threads")
    [[ -n $with && -n $without ]] || { echo "nan"; return; }
    awk -v a="$with" -v b="$without" -v n="$frames" 'BEGIN { printf "%.3f\n", (a - b) * 1000 / n }'
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
widths=${RB_KERNEL_WIDTH:+; RB_KERNEL_WIDTH=$RB_KERNEL_WIDTH}
echo "rounds: $rounds; single-thread runs on core $cpu; all cores: $all$widths; load average before: $load_before" >&2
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
echo "1920x1080, ffmpeg's test picture on both sides$widths, medians of $rounds rounds;" \
    "ratio = ffmpeg's time / ours (above 1: ours is faster)."
echo
echo "| effect, setting | ours 1 thread | ours all cores | faults per render | ffmpeg chain (input format) | ffmpeg 1 thread / all | ratio 1 thread / all |"
echo "|---|---|---|---|---|---|---|"
declare -A one
trail_one=() trail_all=()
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
        awk -v o="$o1" -v t="$t1" 'BEGIN { exit !(t < o) }' && trail_one+=("$label")
        awk -v o="$oa" -v t="$ta" 'BEGIN { exit !(t < o) }' && trail_all+=("$label")
    else
        cells="not measured | -"
    fi
    printf "| %s | %.1f ms (%.0fx memcpy) | %.1f ms | %s / %s | %s (%s) | %s |\n" "$label" "$o1" "$x1" "$oa" "$f1" "$fa" \
        "$what" "$format" "$cells"
done

if ((have_ffmpeg)); then
    echo
    list() { local IFS=';'; (($#)) && echo "$*" | sed 's/;/; /g' || echo "none"; }
    echo "Ours trails (ratio below 1) on one thread: $(list "${trail_one[@]}")"
    echo "Ours trails (ratio below 1) on all cores: $(list "${trail_all[@]}")"
fi

# Edge Trim's feathered styles against its Scale style, one thread.
echo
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
