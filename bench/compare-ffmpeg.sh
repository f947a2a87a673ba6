#!/usr/bin/env bash
# Each effect beside the ffmpeg filter chain that does the same work, on the
# same 1920x1080 picture: the script writes it once (a raw RGBA file) and both
# sides read it, rb_bench's BM_Effect through RB_BENCH_FRAME and ffmpeg
# through rawvideo; neither side times the reading (ffmpeg converts the
# picture once and loops the converted frame into the chain). ffmpeg's chains
# take their frames in the pixel format ffmpeg is fastest with for them
# (planar gbrap, gbrapf32le), and its time is the chain's beyond the same run
# through a null filter. Edge Trim's feathered styles get the feathered mask
# as a second picture, drawn once by the script (in every channel for the
# merge, in the alpha of a white picture for the products). Single-thread runs are
# pinned to one core with taskset and timed in CPU time (user and system), so
# that other processes on that core do not count; all-core runs in wall time.
# The rows are interleaved over several rounds and each cell is the median of
# the rounds. Prints a Markdown table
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
# Overlay: the source where the feathered mask [m] is full, the scaled crop
# where it is empty, mixed between. Transparent: the colours copied, the
# alpha times the mask; in floats ffmpeg's multiply is faster than its blend,
# multiplying every channel by the alpha mask [a] (white in the colours).
overlay="[s]split[p][q];[q]$crop[c];[p][c][m]maskedmerge"
transparent_8u="[s][a]blend=c0_mode=normal:c1_mode=normal:c2_mode=normal:c3_mode=multiply"
transparent_32f="[s][a]multiply=offset=0"
# Line Booster's sharpening mix is one sum of products per colour sample
# (the alpha is not blurred); grainextract is a blend as cheap.
booster="[s]split[p][q];[q]gblur=sigma=$booster_sigma:planes=7[c];[p][c]blend=all_mode=grainextract"
# Crispen's default 3x3 kernel: outer weights -0.083, centre 1.66.
sharpen_plane="-1 -1 -1 -1 20 -1 -1 -1 -1"
sharpen="[s]convolution=0m=$sharpen_plane:0rdiv=1/12:1m=$sharpen_plane:1rdiv=1/12:2m=$sharpen_plane:2rdiv=1/12"
# Tone Wash and Color Mender change each pixel from its own colours alone
# (curves, a tint by the luma); ffmpeg's nearest is a colour matrix, here
# the sepia one.
mixer="[s]colorchannelmixer=.393:.769:.189:0:.349:.686:.168:0:.272:.534:.131"

# label | rb_bench row | ffmpeg pixel format | ffmpeg filter graph from [s]
# (the picture), [m] and [a] (the masks) | what the ffmpeg column is
rows=(
    "Edge Trim Scale, 8-bit|EdgeTrim/Scale/8u|gbrap|[s]$crop|crop + bicubic scale"
    "Edge Trim Overlay, 8-bit|EdgeTrim/Overlay/8u|gbrap|$overlay|crop + bicubic scale, maskedmerge with the mask"
    "Edge Trim Transparent, 8-bit|EdgeTrim/Transparent/8u|gbrap|$transparent_8u|blend: colours copied, alpha times the mask"
    "Edge Trim Scale, float|EdgeTrim/Scale/32f|gbrapf32le|[s]$crop|crop + bicubic scale"
    "Edge Trim Overlay, float|EdgeTrim/Overlay/32f|gbrapf32le|$overlay|crop + bicubic scale, maskedmerge with the mask"
    "Edge Trim Transparent, float|EdgeTrim/Transparent/32f|gbrapf32le|$transparent_32f|multiply by the alpha mask"
    "Line Booster, 8-bit|LineBooster/defaults/8u|gbrap|$booster|gblur of the colours + blend"
    "Line Booster, float|LineBooster/defaults/32f|gbrapf32le|$booster|gblur of the colours + blend"
    "Gentle Haze, 8-bit|GentleHaze/defaults/8u|gbrap|[s]gblur=sigma=$haze_sigma|gblur"
    "Gentle Haze, float|GentleHaze/defaults/32f|gbrapf32le|[s]gblur=sigma=$haze_sigma|gblur"
    "Crispen, 8-bit|Crispen/defaults/8u|gbrap|$sharpen|3x3 convolution"
    "Crispen, float|Crispen/defaults/32f|gbrap|$sharpen|3x3 convolution in 8 bits (ffmpeg has none in float)"
    "Tone Wash, 8-bit|ToneWash/Sepia/8u|gbrap|$mixer|colorchannelmixer"
    "Tone Wash, float|ToneWash/Sepia/32f|gbrapf32le|$mixer|colorchannelmixer"
    "Color Mender, 8-bit|ColorMender/Warm/8u|gbrap|$mixer|colorchannelmixer"
    "Color Mender, float|ColorMender/Warm/32f|gbrapf32le|$mixer|colorchannelmixer"
)
selected=()
for row in "${rows[@]}"; do
    [[ ${row%%|*} =~ $only ]] && selected+=("$row")
done
((${#selected[@]})) || { echo "no row matches $only" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The picture both sides read (ffmpeg's test pattern, opaque) and the mask of
# Edge Trim's defaults (the crop rectangle blurred by the feather), in every
# channel (m) and in the alpha of a white picture (a).
picture=$work/picture.rgba
if ((have_ffmpeg)); then
    inside="'255*between(X,144,1775)*between(Y,81,998)'"
    ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i "testsrc2=s=1920x1080:r=25" -frames:v 1 \
        -f rawvideo -pix_fmt rgba "$picture"
    ffmpeg -hide_banner -nostdin -loglevel error -f lavfi \
        -i "nullsrc=s=1920x1080:r=25,format=gbrap,geq=r=$inside:g=$inside:b=$inside:a=$inside,gblur=sigma=$feather_sigma" \
        -frames:v 1 -f rawvideo -pix_fmt rgba "$work/m.rgba"
    ffmpeg -hide_banner -nostdin -loglevel error -f rawvideo -pixel_format rgba -video_size 1920x1080 -i "$work/m.rgba" \
        -vf "geq=r=255:g=255:b=255:a='alpha(X,Y)'" -frames:v 1 -f rawvideo -pix_fmt rgba "$work/a.rgba"
    export RB_BENCH_FRAME=$picture
fi

# Every selected rb_bench row on one thread or all cores, in one run:
# "<row> <ms> <x_memcpy> <faults> <cpu ms>", wall time and ratio of the median
# repetition, faults per render of the mean (a fault now and then shows), CPU
# time of the median repetition.
ours() {
    local threads=$1 pin=() rows
    rows=$(printf '%s\n' "${selected[@]}" | cut -d'|' -f2 | paste -sd'|')
    [[ $threads == 1 ]] && pin=(taskset -c "$cpu")
    "${pin[@]}" "$bench" --benchmark_filter="^BM_Effect/($rows)/threads:$threads/" --benchmark_format=csv \
        --benchmark_min_time=0.1 2>/dev/null | bench_csv
}

# rb_bench's CSV as "<row> <ms> <x_memcpy> <faults> <cpu ms>" per effect row.
bench_csv() {
    awk -F, '
        function ms(t, unit) {
            if (unit == "ns") return t / 1e6; if (unit == "us") return t / 1e3; if (unit == "s") return t * 1e3
            return t
        }
        /^name,/ { for (i = 1; i <= NF; ++i) { h = $i; gsub(/"/, "", h); col[h] = i }; next }
        /^"?BM_Effect\// {
            row = $1; gsub(/"/, "", row); sub(/^BM_Effect\//, "", row); sub(/\/threads:.*/, "", row)
            if (!(row in seen)) { seen[row] = 1; order[++n] = row }
        }
        /_median"?,/ {
            wall[row] = ms($col["real_time"], $col["time_unit"]); cpu[row] = ms($col["cpu_time"], $col["time_unit"])
            x[row] = $col["x_memcpy"]
        }
        /_mean"?,/ { faults[row] = $col["faults"] }
        END {
            for (i = 1; i <= n; ++i)
                if (order[i] in wall)
                    printf "%s %.3f %.2f %.1f %.3f\n", order[i], wall[order[i]], x[order[i]], faults[order[i]], cpu[order[i]]
        }'
}

# "<wall> <cpu>", the seconds ffmpeg takes for `frames` frames through a
# graph: the picture (and the mask, when the graph takes it) converted once
# and looped from memory, so the graph's own work dominates.
ffmpeg_seconds() {
    local format=$1 graph=$2 threads=$3 pin=() n inputs
    [[ $threads == 1 ]] && pin=(taskset -c "$cpu") n=1 || n=$all
    local loop="loop=loop=$((frames - 1)):size=1:start=0"
    inputs=(-f rawvideo -pixel_format rgba -video_size 1920x1080 -i "$picture")
    local head="[0:v]format=$format,$loop[s]" mask k=1
    for mask in m a; do
        [[ $graph == *"[$mask]"* ]] || continue
        inputs+=(-f rawvideo -pixel_format rgba -video_size 1920x1080 -i "$work/$mask.rgba")
        head+=";[$k:v]format=$format,$loop[$mask]"
        k=$((k + 1))
    done
    "${pin[@]}" ffmpeg -hide_banner -nostdin -nostats -benchmark -threads "$n" -filter_threads "$n" \
        -filter_complex_threads "$n" "${inputs[@]}" -filter_complex "$head;$graph[out]" -map "[out]" -f null - 2>&1 |
        sed -n 's/.*utime=\([0-9.]*\)s stime=\([0-9.]*\)s rtime=\([0-9.]*\)s.*/\3 \1 \2/p' |
        awk '{ printf "%s %.6f\n", $1, $2 + $3 }'
}

# Milliseconds per frame of a graph beyond the same run through a null
# filter (and the masks, where taken, into null sinks; measured once a round
# for each format and set of masks): CPU time on one thread, wall time on all
# cores.
declare -A baselines
theirs() {
    local format=$1 graph=$2 threads=$3 with without baseline="[s]null" column=1 mask
    for mask in m a; do
        [[ $graph == *"[$mask]"* ]] && baseline="[$mask]nullsink;$baseline"
    done
    [[ $threads == 1 ]] && column=2
    with=$(ffmpeg_seconds "$format" "$graph" "$threads")
    local key="$format|$baseline|$threads"
    [[ -n ${baselines[$key]:-} ]] || baselines[$key]=$(ffmpeg_seconds "$format" "$baseline" "$threads")
    without=${baselines[$key]}
    [[ -n $with && -n $without ]] || { echo "nan"; return; }
    awk -v a="$with" -v b="$without" -v c="$column" -v n="$frames" \
        'BEGIN { split(a, x, " "); split(b, y, " "); printf "%.3f\n", (x[c] - y[c]) * 1000 / n }'
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
widths=${RB_KERNEL_WIDTH:+; RB_KERNEL_WIDTH=$RB_KERNEL_WIDTH}
echo "rounds: $rounds; single-thread runs on core $cpu; all cores: $all$widths; load average before: $load_before" >&2
for ((r = 1; r <= rounds; ++r)); do
    echo "round $r of $rounds" >&2
    baselines=()
    for threads in 1 all; do
        ours "$threads" >"$work/round"
        for i in "${!selected[@]}"; do
            IFS='|' read -r label name format graph _ <<<"${selected[$i]}"
            awk -v row="$name" '$1 == row { print $2, $3, $4, $5; found = 1 } END { exit !found }' "$work/round" \
                >>"$work/ours.$i.$threads" ||
                { echo "rb_bench measured nothing for $name (RB_BENCH_FRAME=${RB_BENCH_FRAME:-})" >&2; exit 1; }
            if ((have_ffmpeg)); then
                theirs "$format" "$graph" "$threads" >>"$work/theirs.$i.$threads"
            fi
        done
    done
done

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_median() { [[ -s $1 ]] && awk -v c="$2" '{ print $c }' "$1" | median || echo nan; }

echo
echo "1920x1080, ffmpeg's test picture on both sides$widths, medians of $rounds rounds; one thread in CPU" \
    "time, all cores in wall time; ratio = ffmpeg's time / ours (above 1: ours is faster)."
echo
echo "| effect, setting | ours 1 thread | ours all cores | faults per render | ffmpeg chain (input format) | ffmpeg 1 thread / all | ratio 1 thread / all |"
echo "|---|---|---|---|---|---|---|"
declare -A one
trail_one=() trail_all=()
for i in "${!selected[@]}"; do
    IFS='|' read -r label name format graph what <<<"${selected[$i]}"
    o1=$(column_median "$work/ours.$i.1" 4)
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
taskset -c "$cpu" "$bench" --benchmark_filter='^BM_Effect/.*/threads:1/' --benchmark_format=csv \
    --benchmark_min_time=0.05 2>/dev/null | bench_csv | sort | awk '{ printf "  %-36s %s\n", $1, $4 }'
echo
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
