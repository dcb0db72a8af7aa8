# The real program at a terminal with a window for its plots: a drawing asks nothing, so
# the next line typed is the next "ROZUDE: " command (it used to be taken by a " Press
# RETURN for next page:" prompt, and the window went black after it). The window stays on
# the screen showing the plot until the next drawing on it.
want_dialog='MINUIT> PL
PLOT_FIT> TIMES 0,2,50
PLOT_FIT> 
PLOT_FIT> 
ROZUDE: 
ROZUDE: TICS 0.5,0.1
  Tic intervals on X and Y axes (0.0=default): 0.5, 0.1 
ROZUDE: 
ROZUDE: EXIT
PLOT_FIT> EXIT
MINUIT> EXIT'
got=$(sed -n '/^MINUIT> PL$/,/^MINUIT> EXIT$/p' out.txt)
[ "$got" = "$want_dialog" ] || { echo "the plot dialogs differ:"; echo "$got"; exit 1; }
! grep -q 'Press RETURN' out.txt || { echo "a drawing asked for RETURN"; exit 1; }
! grep -q 'Unrecognized' out.txt || { echo "a word reached the wrong dialog"; exit 1; }

# Again on a display of its own, looked at after each drawing: the window is there and
# shows the plot (pixels other than its background). Lines typed ahead with the drawings
# are the next "ROZUDE: " commands, every one.
kavrin=$KAVRIN
mkdir -p ahead && cd ahead && cp ../tf.zog . || exit 1
python3 - "$CASE/../../pty_run.py" "$kavrin" "$CASE/input" > out.txt <<'PY' || { echo "the looked-at run failed"; exit 1; }
import os, subprocess, sys
sys.path.insert(0, os.path.dirname(sys.argv[1]))
import pty_run
kavrin, input_path = sys.argv[2], sys.argv[3]
ink = os.path.join(os.path.dirname(sys.argv[1]), "x_window_ink.py")
with open(input_path, "rb") as f:
    lines = f.read().splitlines()
at = lines.index(b"TICS 0.5,0.1")
lines = lines[:at] + lines[at + 3:]   # typed below, with more, at the prompts after drawings
typed = {2: b"TICS 0.5,0.1\n\n", 4: b"X_LIMITS 0.5,1.5\n\nEXIT\n"}
def on_prompt(screen):
    n = screen.count(b"ROZUDE: ")
    if screen.endswith(b"ROZUDE: ") and n in typed:
        shot = subprocess.run([sys.executable, ink], capture_output=True, text=True).stdout
        with open("windows.txt", "a") as f:
            f.write(shot)
        return typed.pop(n)
    return None
pty_run.type_on_display([kavrin], lines, on_prompt)
PY
[ "$(wc -l < windows.txt)" = 2 ] || { echo "not looked at twice:"; cat windows.txt; exit 1; }
while read -r size ink; do
  [ "$size" != none ] || { echo "no window after a drawing"; exit 1; }
  [[ $ink =~ ^[0-9]+$ ]] && [ "$ink" -gt 1000 ] || { echo "the window shows no plot: $size $ink"; exit 1; }
done < windows.txt
! grep -q 'Press RETURN' out.txt || { echo "typed ahead, a drawing asked for RETURN"; exit 1; }
for want in 'ROZUDE: TICS 0.5,0.1' '  Tic intervals on X and Y axes (0.0=default): 0.5, 0.1 ' \
            'ROZUDE: X_LIMITS 0.5,1.5' '  X limits changed to 0.5, 1.5 ' 'ROZUDE: EXIT' \
            'PLOT_FIT> EXIT' 'MINUIT> EXIT'; do
  grep -qxF "$want" out.txt || { echo "typed ahead, no line: $want"; cat out.txt; exit 1; }
done
! grep -q 'Unrecognized' out.txt || { echo "typed ahead, a word reached the wrong dialog"; exit 1; }
