# Every answer file replays the fit that wrote it: a later fit's SAVE stays out of it, a
# short rewrite with no old file writes it whole, and runs added to a spectrum are in it.
PYTHONPATH="$CASE/../.." exec python3 "$CASE/replays.py"
