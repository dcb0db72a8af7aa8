# The run never writes over what it reads, never waits forever on a file, and fits a run
# file cut short in its last section; the generators keep an old file when a new one does
# not fit; whole files reach the disk before they are put in place.
PYTHONPATH="$CASE/../.." exec python3 "$CASE/inputs.py"
