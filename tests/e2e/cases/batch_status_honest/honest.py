"""Batch runs whose status and files tell what happened. Every case is a batch run in a
folder of its own: its status and standard error are checked, and every answer file it
wrote is replayed, which must read back (status 0, no value refused) or not exist."""
import os
import re
import resource
import signal
import subprocess
import time

from batch_runs import (KAVRIN, WORK, check, finish, folder, listing, put, run, slurp, start,
                        type_at_prompts)

RUN_FILE = "../tf.zog"         # every run's folder lies beside the run

NOT_FINITE = "(EVAL: the value is not a finite number)"
BAD = "1/0, sqrt(-1), -1/0"    # three numbers, none finite


def head(title, out="fit.ans", pars=None):
    """A fit of tf.zog up to the "MINUIT> " prompt (four parameters, one spectrum)."""
    pars = pars or ["1 Phase 0 5", "2 Asym 0.2 0.01 0 0.5", "3 Freq 1.45 0.01",
                    "4 Lambda 0.2 0.01"]
    output = f"OUTPUT\n{out}\n" if out else ""
    return (f"{title}\n" + "\n".join(pars) + "\n0\n" + output + "SIGNAL 1,2,3,4\n"
            f"SPECTRUM\n{RUN_FILE}\nSPEC_TYP 2\nHIST_# 1,2\nTIMES 0.02, 6, 10\n\n\n")


def replayed(name, path):
    """Every answer file in path is replayed in a folder of its own: status 0, nothing
    refused on standard error, the same parameter labels written back."""
    for f in sorted(os.listdir(path)):
        if not f.endswith(".ans"):
            continue
        again = folder(f"{name}.replay.{f}")
        text = slurp(os.path.join(path, f))
        check(not re.search(r"\b(NaN|Inf)\b", text), f"{name}: {f} holds a value that is no number")
        put(os.path.join(again, "in.ans"), text)
        status, _, err = run(again, "@in.ans\n")
        check(status == 0 and err == "", f"{name}: the replay of {f}: status {status}, {err!r}")


def case(name, script, status, errors=(), absent=(), **kw):
    """One batch run: its status, and each line of errors standing on standard error
    (absent: lines that must not). Returns (folder, standard output, standard error)."""
    path = folder(name)
    got, out, err = run(path, script, **kw)
    check(got == status, f"{name}: status {got}, not {status}; standard error {err!r}")
    for line in errors:
        check(line in err.splitlines(), f"{name}: standard error lacks {line!r}: {err!r}")
    for line in absent:
        check(line not in err, f"{name}: standard error holds {line!r}")
    replayed(name, path)
    return path, out, err


def card(path, label):
    """The numbers of the answer file's card for label."""
    for line in slurp(os.path.join(path, "fit.ans")).splitlines():
        f = line.split()
        if len(f) >= 6 and f[1] == label:
            return [float(x) for x in f[2:6]]
    return None


# ---- 1. Numbers that are no finite numbers, at every command of every dialog ------------

def command_tables():
    """The words of each command dialog, as the program lists them at a terminal ("?" at
    "DIRADE>", "SPECT: ", "GUESS>" and "PLOT_FIT>", HELP at "MINUIT> ")."""
    lines = ["Tables", "1 Phase 0 5", "2 Asym 0.2 0.01 0 0.5", "3 Freq 1.45 0.01",
             "4 Lambda 0.2 0.01", "0", "?", "SIGNAL 1,2,3,4", "SPECTRUM", RUN_FILE, "?",
             "SPEC_TYP 2", "HIST_# 1,2", "TIMES 0.02, 6, 10", "", "", "?", "", "PL", "?", "",
             "HELP", "QUIT"]
    _, screen = type_at_prompts([KAVRIN], folder("tables"), lines)
    tables, words, name = {}, None, None
    for line in screen.splitlines():
        m = re.match(r"^(DIRADE>|SPECT:|GUESS>|PLOT_FIT>) \?$", line)
        if m:
            name, words = m.group(1), []
            tables[name] = words
        elif words is not None and re.match(r"^ [0-9 ]\d CMLI Commands:$", line):
            continue
        elif words is not None and line.startswith(" ") and line.strip():
            words += line.split()
        elif words is not None:
            words = None
    minuit = re.findall(r"^ ([A-Z][A-Za-z]+)(?:/[A-Za-z]+)?  +\S",
                        screen.split("MINUIT> HELP", 1)[-1], re.M)
    tables["MINUIT>"] = [w.upper() for w in minuit if w not in ("List",)]
    return tables


tables = command_tables()
for prompt, least in (("DIRADE>", 6), ("SPECT:", 14), ("GUESS>", 10), ("PLOT_FIT>", 10),
                      ("MINUIT>", 20)):
    check(len(tables.get(prompt, [])) >= least, f"the {prompt} table was not listed: {tables}")

# Batch: every word of the set-up and spectrum dialogs and of "MINUIT> " with numbers that
# are not finite is refused before it runs (status 2), the fit runs on, and its answer file
# reads back.
spect = "".join(f"{w} {BAD}\n" for w in tables["SPECT:"])
dirade = "".join(f"{w} {BAD}\n" for w in tables["DIRADE>"])
minuit = "".join(f"{w} {BAD}\n" for w in tables["MINUIT>"])
script = (head("Every word refuses 1/0").replace("SPECTRUM\n", dirade + "SPECTRUM\n", 1)
          .replace("SPEC_TYP 2\n", spect + "SPEC_TYP 2\n", 1)
          + minuit + "SETLIM 4, -1/0, 1/0\nSETPAR 2, 1/0\nMIGRAD\nEXIT\n")
words = [f'Answer refused: "{w} {BAD}" {NOT_FINITE}'
         for t in ("DIRADE>", "SPECT:", "MINUIT>") for w in tables[t]]
path, out, err = case("every_word", script, 2, words)
check(out.count(" MINUIT converged.") == 1, "every_word: the fit did not run once")

# The questions that commands put, each answered with 1/0 and then properly.
questions = [
    ("rrf", "SPEC_TYP 2\n", "SPEC_TYP 4\n1/0\n13.5\n-1/0\n0.01\nSPEC_TYP 2\n"),
    ("ind_var", "SPECTRUM\n", "IND_VAR\nTemp, 1/0\nTemp, 10\n\nSPECTRUM\n"),
    ("lifetime", "SPEC_TYP 2\n", "LIFETIME sqrt(-1)\nLIFETIME 1/0\nSPEC_TYP 2\n"),
    ("single", "SPEC_TYP 2\n", "LIFETIME 1e39\nSPEC_TYP 2\n"),
]
for name, at, lines in questions:
    _, out, err = case(f"question_{name}", head(name).replace(at, lines, 1) + "MIGRAD\nEXIT\n", 2)
    check(err.count("Answer refused:") >= 1 and "LIFETIME_us" not in slurp(
        os.path.join(WORK, f"question_{name}", "fit.ans")), f"question_{name}: {err!r}")

# At the keyboard: every word of the results dialog ("GUESS>") and of the plot dialog
# ("PLOT_FIT>") is refused with 1/0 and carries out nothing, and the change dialog refuses
# 1/0 for the new value and asks again.
guess = [f"{w} {BAD}" for w in tables["GUESS>"]]
plot = [f"{w} {BAD}" for w in tables["PLOT_FIT>"]]
status, screen = type_at_prompts(
    [KAVRIN], folder("change_pty"),
    head("Change at the keyboard").splitlines() + guess + ["", "PL"] + plot
    + ["", "CH 2", "1/0", "0.21", "0", "n", "", "MIGRAD", "END", "", "", "n", ""])
refused = " EVAL: the value is not a finite number"
for prompt, typed in [("GUESS>", guess), ("PLOT_FIT>", plot)]:
    for line in typed:
        check(f"{prompt} {line}\n{refused}" in screen, f"change_pty: {prompt} {line} not refused")
check(f"   New  X  [, dX, Xmin, Xmax] > 1/0\n{refused}" in screen, "change_pty: new X 1/0")
check(screen.count("*** MODIFYING PARAMETERS ***") == 1, "change_pty: a refused word ran")
check(screen.count("   New  X  [, dX, Xmin, Xmax] > ") >= 2, "change_pty: not asked again")
replayed("change_pty", folder("change_pty"))

# ---- 2. A fit that does not converge, a parameter nothing uses, a slot naming nothing ---

# Alone: the reference for the same run fitted with three parameters.
alone, _, _ = case("alone", head("Three", pars=["1 Phase 0 5", "2 Asym 0.2 0.01 0 0.5",
                                                  "3 Freq 1.45 0.01"]).replace(
    "SIGNAL 1,2,3,4", "SIGNAL 1,2,3") + "MIGRAD\nEXIT\n", 0)
# After a fit of four parameters, a fit of three leaves the fourth defined: it is said at
# the set-up and held, so the fit is the one of three parameters alone.
second = head("Three", out="second.ans", pars=["1 Phase 0 5", "2 Asym 0.2 0.01 0 0.5",
                                               "3 Freq 1.45 0.01"]).replace("SIGNAL 1,2,3,4",
                                                                            "SIGNAL 1,2,3")
path, out, err = case("leftover", head("Four", out="first.ans") + "MIGRAD\nEND\n" + second
                      + "MIGRAD\nEXIT\n", 0)
check(" *** Parameter   4 (Lambda) enters no spectrum or signal: fixed at  0.302405" in out,
      "leftover: parameter 4 not said")
check(out.count(" MINUIT converged.") == 2, "leftover: a fit did not converge")
mine = slurp(os.path.join(path, "second.ans")).splitlines()[1:4]
ref = slurp(os.path.join(alone, "fit.ans")).splitlines()[1:4]
check(mine == ref, f"leftover: the cards differ from the fit alone: {mine} {ref}")
ndfr = re.compile(r"^!\s*(\d+),")
check([m.group(1) for m in map(ndfr.match, slurp(os.path.join(path, "second.ans")).splitlines()) if m]
      == [m.group(1) for m in map(ndfr.match, slurp(os.path.join(alone, "fit.ans")).splitlines()) if m],
      "leftover: NDFR differs from the fit alone")

# A spectrum slot or a signal slot naming no parameter stops a batch set-up (status 1, its
# reason), and nothing is written.
for name, what in (("spectrum_slot", ("SPECTRUM\n", "SPECTRUM 9\n")),
                   ("signal_slot", ("SIGNAL 1,2,3,4", "SIGNAL 1,2,3,7"))):
    path, out, err = case(name, head(name).replace(*what, 1) + "MIGRAD\nEXIT\n", 1)
    slot = "Spectrum  1  parameter     9" if name == "spectrum_slot" else "Signal  1  parameter     7"
    check(err == f"** MAPPING ERROR **  {slot}  is invalid!\n", f"{name}: {err!r}")
    check(not os.path.exists(os.path.join(path, "fit.ans")), f"{name}: an answer file was written")

# ---- 3. An answer file that cannot be read --------------------------------------------
os.makedirs(os.path.join(folder("at_file"), "adir"), exist_ok=True)
case("at_file", "@missing.ans\n@adir\n" + head("After the missing files") + "MIGRAD\nEXIT\n", 2,
     ['Answer refused: "@missing.ans" (cannot be read: No such file or directory)',
      'Answer refused: "@adir" (cannot be read: Is a directory)'])

# ---- 4. Long answer lines: read whole, or refused with a quote ---------------------------
# The upper limit ending at column 600, and a step that starts at column 510, are read.
limit = "2 Asym 0.2 0.01 0" + " " * 580 + "0.5"
step = "3 Freq 1.45" + " " * (509 - len("3 Freq 1.45")) + "0.01"
path, out, err = case("long_fields", head("Long fields").replace("2 Asym 0.2 0.01 0 0.5", limit)
                      .replace("3 Freq 1.45 0.01", step) + "MIGRAD\nEXIT\n", 0)
check(card(path, "Asym")[2:] == [0, 0.5], f"long_fields: the limit was lost: {card(path, 'Asym')}")
check(abs(card(path, "Freq")[0] - 1.5) < 0.01, f"long_fields: Freq not fitted: {card(path, 'Freq')}")
# One physical line past 1024 characters is refused and quoted by its first characters.
long_line = "MIGRAD " + "1" * 1100
path, out, err = case("long_line", head("Long line") + long_line + "\nMIGRAD\nEXIT\n", 2,
                      [f'Answer refused: "{long_line[:60]}"... (longer than 1024 characters)'])
# A file of one line of 30 MB is not shown whole on the screen.
put(os.path.join(folder("big_line"), "big.txt"), "x" * (30 << 20) + "\n")
path, out, err = case("big_line", "@big.txt\n" + head("Big line") + "MIGRAD\nEXIT\n", 2)
check(len(out) < 100000, f"big_line: {len(out)} characters on the screen")

# ---- 5. Output that is lost ------------------------------------------------------------
# Standard output closed: the prompts do not go into the log, and the loss is the status.
path = folder("closed_stdout")
p = subprocess.Popen([KAVRIN], cwd=path, stdin=subprocess.PIPE, stderr=subprocess.PIPE,
                     preexec_fn=lambda: os.close(1))
_, err = p.communicate((head("Closed") + "MIGRAD\nEXIT\n").encode(), timeout=120)
check(p.returncode == 1, f"closed_stdout: status {p.returncode}")
check("TITLE (or @Filename)" not in slurp(os.path.join(path, "stdout")), "closed_stdout: prompts in the log")
check(err.decode() == "*** Screen output not written whole (Bad file descriptor)\n",
      f"closed_stdout: {err!r}")
replayed("closed_stdout", path)

# Standard output a file that is full (a file-size limit the log stays within).
path = folder("full_stdout")
limit = 1 << 20
put(os.path.join(path, "screen.txt"), "." * (limit - 200))


def limited():
    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))


with open(os.path.join(path, "screen.txt"), "a") as screen_file:
    p = subprocess.Popen([KAVRIN], cwd=path, stdin=subprocess.PIPE, stdout=screen_file,
                         stderr=subprocess.PIPE, preexec_fn=limited)
    _, err = p.communicate((head("Full") + "MIGRAD\nEXIT\n").encode(), timeout=120)
check(p.returncode == 1 and err.decode() == "*** Screen output not written whole (File too large)\n",
      f"full_stdout: status {p.returncode}, {err!r}")
replayed("full_stdout", path)

# A pipe whose reader left.
path = folder("gone_reader")
rd, wr = os.pipe()
os.close(rd)
p = subprocess.Popen([KAVRIN], cwd=path, stdin=subprocess.PIPE, stdout=wr, stderr=subprocess.PIPE)
os.close(wr)
_, err = p.communicate((head("Gone") + "MIGRAD\nEXIT\n").encode(), timeout=120)
check(p.returncode == 1 and err.decode() == "Broken pipe\n", f"gone_reader: {p.returncode}, {err!r}")
check("fit.ans" not in listing(path), "gone_reader: an answer file was written")

# A fit without OUTPUT writes nothing, and says so on standard error too.
case("no_output", head("No output", out=None) + "MIGRAD\nEXIT\n", 0,
     ["*** No answer file name: answer file and table row not written"])

# ---- 6. Signals ------------------------------------------------------------------------
for sig, said in ((signal.SIGINT, "Interrupt\n"), (signal.SIGTERM, "Terminated\n")):
    path = folder(f"signal_{sig}")
    p = start(path, head("Signalled") + "$sleep 3\nMIGRAD\nEXIT\n")
    shown = b""
    while b"$sleep 3" not in shown:   # the shell command is running
        more = p.stdout.read1(4096)
        if not more:
            break
        shown += more
    time.sleep(0.3)
    p.send_signal(sig)
    p.wait(timeout=120)
    err = p.stderr.read()
    check(p.returncode == 1 and err.decode() == said, f"signal {sig}: {p.returncode}, {err!r}")
    check(listing(path) == ["stdout"], f"signal {sig}: files {listing(path)}")

finish()
