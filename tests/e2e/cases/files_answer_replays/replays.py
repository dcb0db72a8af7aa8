"""Each answer file, replayed with "@", fits the same data to the same chi-square and values
as the fit that wrote it, and its table row comes from that same fit."""
import os
import re

from batch_runs import WORK, check, finish, folder, listing, run, script, slurp

TABLE = re.compile(r"^ Chi Squared = +(\S+) .*\n.*\n((?:^ +\d+ .*\n)+)", re.M)
ROW_CHISQ = re.compile(r"^   CHI_SQ = *(\S+) *,1,, \\$", re.M)
NOTE_CHISQ = re.compile(r"^!\s+\d+, +(\S+) += NDFR, CHISQ$", re.M)


def last_table(out):
    """The chi-square text and {name: (value, error)} of the last parameter table."""
    tables = TABLE.findall(out)
    if not tables:
        return None, {}
    chi, rows = tables[-1]
    values = {}
    for line in rows.splitlines():
        f = line.split()
        values[f[1]] = (float(f[2]), float(f[3]))
    return chi, values


def same_fit(tag, first, again):
    """The replay found the minimum the first fit found: the chi-square as printed, and each
    value within a hundredth of its error."""
    (c1, v1), (c2, v2) = last_table(first), last_table(again)
    ok = c1 is not None and c1 == c2 and v1.keys() == v2.keys() and all(
        abs(v1[k][0] - v2[k][0]) <= 0.01 * v1[k][1] for k in v1)
    return check(ok, f"{tag}: the replay fits other data: {c1} {v1} against {c2} {v2}")


def replay(tag, d, name):
    """Replays name in d; the transcript."""
    status, out, err = run(d, f"@{name}\n")
    check(status == 0 and err == "", f"{tag}: the replay of {name} ended {status} {err!r}")
    return out


def row_matches(tag, d, answer, row):
    """The row holds the chi-square of the answer file's comment block."""
    a, r = NOTE_CHISQ.search(slurp(os.path.join(d, answer))), ROW_CHISQ.search(slurp(os.path.join(d, row)))
    check(a is not None and r is not None and float(a.group(1)) == float(r.group(1)),
          f"{tag}: {row} does not match {answer}")


# ---- two fits with SAVE: the first fit's file is its own ----------------------------------
d = folder("two_saves")
two = (script("first", "first.fit", commands="MIGRAD\nSAVE\nEND\n")
       + script("second", "second.fit", commands="MIGRAD\nSAVE\nEXIT\n"))
status, out, err = run(d, two)
check(status == 0, f"two_saves: status {status} {err!r}")
first = slurp(os.path.join(d, "first.fit"))
check(first.endswith("MINIMIZE\nEND \n") and "SET ERRDEF" not in first and "Lambda" in first,
      "two_saves: the second fit wrote into the first fit's answer file")
row_matches("two_saves", d, "first.fit", "first.ait")
fit_one = out.split("TITLE (or @Filename) > TF fit second")[0]
same_fit("two_saves", fit_one, replay("two_saves", d, "first.fit"))

# ---- MIN= with no old file: the whole file, which replays (and rewrites itself short) -------
d = folder("min_new")
status, out, err = run(d, script("min_new", "MIN=min.fit"))
check(status == 0, f"min_new: status {status} {err!r}")
check("\nSPECTRUM " in slurp(os.path.join(d, "min.fit")), "min_new: only the head was written")
again = replay("min_new", d, "min.fit")
same_fit("min_new", out, again)
same_fit("min_new short rewrite", out, replay("min_new", d, "min.fit"))
check(listing(d) == ["min.ait", "min.fit", "stdout"], f"min_new: left {listing(d)}")

# ---- ADD_SPEC: the added runs, each with its own settings, are replayed -------------------
ADD = """Runs added, Gaussian damping
1 Phase 20 5
2 Asym 0.2 0.01
3 Freq 2.15 0.01
4 Sigma 0.3 0.01
0
OUTPUT
{out}
SIGNAL 1,2,3,-4
SPECTRUM
{first}
SPEC_TYP 2
HIST_# 1,2
TIMES 0.02, 6, 10

{added}

MIGRAD
EXIT
"""
for tag, added in (("add_two", "ADD_SPEC\n{w}/tf22.zog\n\n"),
                   ("add_three", "ADD_SPEC\n{w}/tf22.zog\nBACKGRND 3,40,3,40\n\n"
                                 "ADD_SPEC\n{w}/tf23.zog\nINVERT 0\n\n")):
    d = folder(tag)
    text = ADD.format(out="add.fit", first=os.path.join(WORK, "tf21.zog"), added=added.format(w=WORK))
    status, out, err = run(d, text)
    check(status == 0, f"{tag}: status {status} {err!r}")
    same_fit(tag, out, replay(tag, d, "add.fit"))
    row_matches(tag, d, "add.fit", "add.ait")

# ---- names of 100 to 300 characters with commas: used whole, written whole, replayed --------
def long_name(length, tail):
    """A relative name of length characters ending in tail, in folders of 99 characters."""
    body = ["n"] * (length - len(tail))
    for i in range(99, len(body), 100):
        body[i] = "/"
    return "".join(body) + tail


for length in (100, 200, 300):
    tag = f"name_{length}"
    d = folder(tag)
    run_name, out_name = long_name(length, "/run,1.zog"), long_name(length, "/fit,1.fit")
    for n in (run_name, out_name):
        os.makedirs(os.path.join(d, os.path.dirname(n)), exist_ok=True)
    with open(os.path.join(WORK, "tf.zog"), "rb") as src, open(os.path.join(d, run_name), "wb") as dst:
        dst.write(src.read())
    text = script(tag, out_name).replace(os.path.join(WORK, "tf.zog"), run_name)
    status, out, err = run(d, text)
    check(status == 0 and err == "", f"{tag}: status {status} {err!r}")
    answer = slurp(os.path.join(d, out_name)) if os.path.exists(os.path.join(d, out_name)) else ""
    whole = answer.replace("\\\n", "")  # the answer lines joined where they were continued
    check(f"\nOUTPUT \n'{out_name}'\n" in whole and f"\n'{run_name}'\nSPEC_TYP" in whole,
          f"{tag}: the names are not written whole")
    check(sorted(os.listdir(os.path.dirname(os.path.join(d, out_name)))) == ["fit,1.ait", "fit,1.fit", "run,1.zog"],
          f"{tag}: the answer file and its row are not where the name says")
    same_fit(tag, out, replay(tag, d, out_name))

# ---- a name with a TAB could not be written back: refused with the reason, asked again -------
d = folder("name_tab")
status, out, err = run(d, script("name_tab", "tab\there.fit").replace("\nOUTPUT\ntab\there.fit\n",
                                                                    "\nOUTPUT\ntab\there.fit\nplain.fit\n"))
check(status == 2 and "a file name with a TAB or another control character cannot be written back" in err,
      f"name_tab: status {status} {err!r}")
check(listing(d) == ["plain.ait", "plain.fit", "stdout"], f"name_tab: left {listing(d)}")

finish()
