# Parameter 5 enters no slot: the chi-square is flat along it, so a free parameter 5 would
# leave MIGRAD's closing HESSE without a matrix. The set-up says so and holds it at its
# value: MIGRAD converges on the four parameters the model uses, and HESSE after it finds
# the matrix.
set -u
after() { grep -a -A1 "^MINUIT> $1\$" out.txt | sed -n 2p; }
grep -qx ' \*\*\* Parameter   5 (Spare) enters no spectrum or signal: fixed at   1.00000 *' out.txt ||
  { echo "parameter 5 was not said"; exit 1; }
grep -qx ' \*\*\* Parameter   5 (Spare) enters no spectrum or signal: fixed at   1.00000 *' stdout ||
  { echo "the log does not say it"; exit 1; }
echo "after MIGRAD: $(after MIGRAD)"
echo "after HESSE:  $(after HESSE)"
[ "$(after MIGRAD)" = " MINUIT converged." ] || exit 1
[ "$(after HESSE)" = " Covariance matrix calculated." ] || exit 1
! grep -q 'admits failure' out.txt
