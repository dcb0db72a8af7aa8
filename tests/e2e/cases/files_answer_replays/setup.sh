# A transverse-field run for single fits, and three runs of one sample for ADD_SPEC.
. "$CASE/../../tf_runs.sh" && tf_run_1_5mhz tf.zog
for s in 21 22 23; do
  "$TOOLS/kavrin_rungen" --model gauss --freq 2.2 --sigma 0.4 --asym 0.2 --phases 30,210 \
    --n0 1000 --seed $s --run $((4000 + s)) tf$s.zog >> setup.txt
done
