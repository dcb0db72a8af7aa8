# The help's examples are what the program prints for the set-up they name: the "Ready to
# pack" line of SPECT_DIALOG for TIMES 0.02,10,40 (the micro sign shown as u), the parameter
# line of RESULTS_DIALOGS in the report (CHARSET 0), and TIMES's numbers: t2 as the screen,
# the report and the answer file show it, and the centre of the last packed bin.
set -u
hlp="$CASE/../../../../help/users.hlp"
ready=$(grep -m1 '^   Ready to pack' "$hlp" | sed 's/^  //')
got=$(grep -a '^ Ready to pack' out.txt | tr '\265' u)
[ "$got" = "$ready" ] || { echo "help: '$ready'"; echo "program: '$got'"; exit 1; }
# The line's form to the character; its numbers as the fit gives them (the last digit of
# the error may move with the minimiser's arithmetic).
par=$(grep -m1 '^   (2)   A:' "$hlp" | sed 's/^  //')
got=$(grep -a -m1 '^ (2)   A:' stdout)
form() { sed 's/[0-9]/9/g' <<< "$1"; }
[ "$(form "$got")" = "$(form "$par")" ] || { echo "help: '$par'"; echo "log:  '$got'"; exit 1; }
nums() { sed 's/.*( *\([^ ]*\) +\/- \([^)]*\))/\1 \2/' <<< "$1"; }
read -r hv he <<< "$(nums "$par")"
read -r gv ge <<< "$(nums "$got")"
awk -v a="$hv" -v b="$gv" -v c="$he" -v d="$ge" 'BEGIN{x=a-b; y=c-d; if(x<0)x=-x; if(y<0)y=-y
  exit !(x <= 1e-6 && y <= 0.01*d)}' || { echo "help: '$par'"; echo "log:  '$got'"; exit 1; }
# TIMES: "the 155th bin is centred at C us, while ... show t2, T2."
claim=$(tr '\n' ' ' < "$hlp" | sed -n 's/.*the 155th bin is centred at \([0-9.]*\) us.*show t2, \([0-9.]*\)\..*/\1 \2/p')
[ -n "$claim" ] || { echo "no TIMES claim in the help"; exit 1; }
read -r centre t2 <<< "$claim"
head=$(grep -a -A2 '^ SPECTRUM  1:  Chisq' stdout)
n=$(sed -n 's/.*out of *\([0-9]*\) .*/\1/p' <<< "$head")
w=$(sed -n 's/.*available *\([0-9.]*\)-ns.*/\1/p' <<< "$head")
t1=$(sed -n 's/.*from T1 = *\([0-9.]*\) .*/\1/p' <<< "$head")
rt2=$(sed -n 's/.*to T2 = *\([0-9.]*\) .*/\1/p' <<< "$head")
[ "$n" = 155 ] || { echo "report: $n bins"; exit 1; }
awk -v c="$centre" -v t1="$t1" -v w="$w" -v n="$n" -v t2="$t2" -v r="$rt2" 'BEGIN {
  last = t1 + (n - 1) * w / 1000
  d = last - c; if (d < 0) d = -d
  e = r - t2; if (e < 0) e = -e
  exit !(d < 1e-4 && e < 1e-4) }' || { echo "TIMES: help $centre $t2, report $t1 $w $rt2"; exit 1; }
grep -aq "to *${t2}00000 " out.txt || { echo "the screen does not show t2 = $t2"; exit 1; }
grep -q "^TIMES .*T2_us=${t2}," fit.ans ||
  { echo "answer file's TIMES line:"; grep '^TIMES' fit.ans; exit 1; }
