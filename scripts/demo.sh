#!/usr/bin/env bash
# The demo: installs what the build needs, builds kavrin and the run-file generator,
# generates a zero-field and a transverse-field run, fits both in batch with the script
# examples/demo.kav, and shows the fitted parameters, their errors and the chi-squares.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
work=$root/build/demo
jobs=${KAVRIN_JOBS:-$(nproc)}  # compilations at once (every processor when unset)

bash "$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$jobs" --target kavrin kavrin_rungen > /dev/null

rm -rf "$work" && mkdir -p "$work" && cd "$work"
gen=$build/tools/kavrin_rungen
# Zero field: static Gaussian Kubo-Toyabe of width 0.35/us, detectors out of balance.
"$gen" --model kt --sigma 0.35 --asym 0.23 --phases 0,180 --alpha 1.15 --n0 2000 \
  --seed 12 --run 2301 --title "ZF demo run" zf_demo.zog
# Transverse field: 1.5 MHz precession in forward and backward histograms, damped at 0.3/us.
"$gen" --model exp --freq 1.5 --lambda 0.3 --asym 0.22 --phases 10,190 --n0 2000 \
  --seed 11 --run 2302 --title "TF demo run" tf_demo.zog

export VULHELP=$root/help  # the help browser ("??") reads users.hlp there
status=0
"$build/fit/kavrin" < "$root/examples/demo.kav" > demo.out || status=$?

# Each fit's title and its last parameter table (after MINOS).
awk '
  /^TITLE \(or @Filename\) > [^!]/ { flush(); title = substr($0, 24); next }
  / Chi Squared = /                 { table = $0 "\n"; intable = 1; next }
  /^MINUIT> / || /^TITLE /          { intable = 0; next }
  intable                           { table = table $0 "\n" }
  function flush() { if (title != "") printf "\n== %s\n%s", title, table; table = "" }
  END { flush() }
' demo.out
echo
echo "The runs were generated with  ZF: Alpha 1.15, Asym 0.23, Delta 0.35"
echo "                              TF: Phase 10, Asym 0.22, Freq 1.5, Lambda 0.3"
echo "Generated runs:   $work/zf_demo.zog, $work/tf_demo.zog"
echo "Script:           $root/examples/demo.kav"
echo "Transcript:       $work/demo.out"
echo "Log (MINUIT's output and the reports): $work/stdout"
echo "Answer files:     $work/zf_demo.ans, $work/tf_demo.ans"
exit $status
