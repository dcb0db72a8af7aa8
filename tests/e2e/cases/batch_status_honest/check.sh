# What a batch run used is what was written, and its status says what happened: each case
# a batch run in a folder of its own, with its status, its standard error, and a replay of
# every answer file it wrote.
PYTHONPATH="$CASE/../.." exec python3 "$CASE/honest.py"
