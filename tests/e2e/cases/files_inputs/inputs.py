"""What the run reads it never writes over, by whatever name the file is reached; no file is
waited on forever; a run file cut in its last section is fitted when its histograms are
whole; the generators keep an old file when the new one does not fit; and a file put in
place by rename is on the disk first. Each situation is made real in a folder of its own."""
import os
import re
import resource
import shutil
import struct
import subprocess
import time

from batch_runs import KAVRIN, WORK, check, finish, folder, listing, put

TOOLS = os.environ["TOOLS"]
RUNGEN, TABLEGEN = os.path.join(TOOLS, "kavrin_rungen"), os.path.join(TOOLS, "kavrin_tablegen")
LIMIT = 20  # seconds: a run that takes longer waits on a file
BUSY, NO_END = "Device or resource busy", "No such device or address"


def fit(tag, out, run="tf.zog", commands="MIGRAD\nEXIT\n"):
    """A batch fit of the run file run whose answer file is out."""
    return (f"TF fit {tag}\n1 Phase 0 5\n2 Asym 0.2 0.01 0 0.5\n3 Freq 1.45 0.01\n"
            f"4 Lambda 0.2 0.01\n0\nOUTPUT\n{out}\nSIGNAL 1,2,3,4\nSPECTRUM\n{run}\n"
            "SPEC_TYP 2\nHIST_# 1,2\nTIMES 0.02, 6, 10\n\n\n\n" + commands)


def table_fit(out, table="kt.tbl"):
    """A zero-field fit with a dynamic Kubo-Toyabe table."""
    return ("ZF fit\n1 Alpha 1 0.01\n2 Asym 0.2 0.01\n3 Delta 0.3 0.01\n4 Hop 0.05 0\n0\n"
            f"OUTPUT\n{out}\nSIGNAL 0,2,0,-3,4\n{table}\nSPECTRUM 1\nzf.zog\nSPEC_TYP 2\n"
            "HIST_# 1,2\nTIMES 0.02, 12, 40\n\n\n\nMIGRAD\nEXIT\n")


def timed(argv, cwd, stdin=b"", fsize=None, env=None):
    """Runs argv in cwd: (status, standard output, standard error, seconds); a run still
    going after LIMIT seconds is killed (status None)."""
    def child():
        if fsize is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))
    t0 = time.monotonic()
    p = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE if isinstance(stdin, bytes) else stdin,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=child,
                         env=None if env is None else dict(os.environ, **env))
    try:
        out, err = p.communicate(stdin if isinstance(stdin, bytes) else None, timeout=LIMIT)
        status = p.returncode
    except subprocess.TimeoutExpired:
        p.kill()
        out, err = p.communicate()
        status = None
    return status, out.decode("latin-1"), err.decode("latin-1"), time.monotonic() - t0


def kavrin(cwd, text, env=None):
    return timed([KAVRIN], cwd, text.encode(), env=env)


def local(name, *files):
    """A folder of its own holding copies of the case's files."""
    d = folder(name)
    for f in files:
        shutil.copy(os.path.join(WORK, f), os.path.join(d, f))
    return d


def read(path):
    with open(path, "rb") as f:
        return f.read()


def refused(out, row):
    return (f"*** Answer file not written: {out} ({BUSY})\n"
            f"*** Table row not written: {row} (its answer file was not written)\n")


# ---- the run file as OUTPUT, by its own name and by others ------------------------------------
RUN = read(os.path.join(WORK, "tf.zog"))
for tag, out, row, make in (
        ("same", "tf.zog", "tf.aog", None),
        ("dotted", "./tf.zog", "./tf.aog", None),
        ("symlink", "link.zog", "link.aog", lambda d: os.symlink("tf.zog", os.path.join(d, "link.zog"))),
        ("hardlink", "hard.zog", "hard.aog", lambda d: os.link(os.path.join(d, "tf.zog"), os.path.join(d, "hard.zog"))),
        ("parent", "../run_as_output_parent/tf.zog", "../run_as_output_parent/tf.aog", None)):
    d = local("run_as_output_" + tag, "tf.zog")
    if make:
        make(d)
    before = listing(d)
    status, _, err, _ = kavrin(d, fit(tag, out))
    check(status == 1 and err == refused(out, row), f"run_as_output_{tag}: {status} {err!r}")
    check(read(os.path.join(d, "tf.zog")) == RUN, f"run_as_output_{tag}: the run file changed")
    check(listing(d) == sorted(before + ["stdout"]), f"run_as_output_{tag}: left {listing(d)}")

# ---- a table file as OUTPUT --------------------------------------------------------------------
d = local("table_as_output", "zf.zog", "kt.tbl")
table = read(os.path.join(d, "kt.tbl"))
status, _, err, _ = kavrin(d, table_fit("kt.tbl"))
check(status == 1 and err == refused("kt.tbl", "kt.abl"), f"table_as_output: {status} {err!r}")
check(read(os.path.join(d, "kt.tbl")) == table, "table_as_output: the table changed")

# ---- the script on standard input, and an indirect file being read, as OUTPUT -------------------
for tag, name in (("script", "s.kav"), ("script_link", "other.kav")):
    d = local("script_as_output_" + tag, "tf.zog")
    put(os.path.join(d, "s.kav"), fit(tag, name))
    if name != "s.kav":
        os.symlink("s.kav", os.path.join(d, name))
    before = read(os.path.join(d, "s.kav"))
    with open(os.path.join(d, "s.kav"), "rb") as script:
        status, _, err, _ = timed([KAVRIN], d, script)
    row = name.replace(".kav", ".aav")
    check(status == 1 and err == refused(name, row), f"script_as_output_{tag}: {status} {err!r}")
    check(read(os.path.join(d, "s.kav")) == before, f"script_as_output_{tag}: the script changed")

# A short (MIN=) rewrite may renew the answer file it keeps, never its row: a script that is
# the row's name stays as it was.
d = local("script_as_min_row", "tf.zog")
put(os.path.join(d, "s.aav"), fit("min_row", "MIN=s.kav"))
before = read(os.path.join(d, "s.aav"))
with open(os.path.join(d, "s.aav"), "rb") as script:
    status, _, err, _ = timed([KAVRIN], d, script)
want = ("*** Table row not written: s.aav (Device or resource busy)\n"
        "*** Answer file not written: s.kav (its table row was not written)\n")
check(status == 1 and err == want, f"script_as_min_row: {status} {err!r}")
check(read(os.path.join(d, "s.aav")) == before, "script_as_min_row: the script changed")

# An answer file replayed with "@" at the title may be renewed by its own answer file, by no
# other output: a row of its name is refused, and the file stays as it was.
d = local("replay_as_min_row", "tf.zog")
put(os.path.join(d, "s.aav"), fit("replay_row", "MIN=s.kav"))
before = read(os.path.join(d, "s.aav"))
status, _, err, _ = kavrin(d, "@s.aav\n")
check(status == 1 and err == want, f"replay_as_min_row: {status} {err!r}")
check(read(os.path.join(d, "s.aav")) == before, "replay_as_min_row: the replayed file changed")

d = local("indirect_as_output", "tf.zog")
whole = fit("indirect", "rest.cmd")
head, rest = whole.split("OUTPUT\n", 1)
put(os.path.join(d, "rest.cmd"), "OUTPUT\n" + rest)  # the set-up and MINUIT's commands
status, _, err, _ = kavrin(d, head + "@rest.cmd\n")
check(status == 1 and err == refused("rest.cmd", "rest.amd"), f"indirect_as_output: {status} {err!r}")
check(read(os.path.join(d, "rest.cmd")).decode() == "OUTPUT\n" + rest, "indirect_as_output: the file changed")

# ---- FIFOs: none is waited on ---------------------------------------------------------------------
def fifo_case(tag, argv_or_text, fifo, said, status_wanted=1, files=("tf.zog",), env=None):
    d = local("fifo_" + tag, *files)
    os.mkfifo(os.path.join(d, fifo))
    if isinstance(argv_or_text, str):
        status, out, err, took = kavrin(d, argv_or_text, env)
    else:
        status, out, err, took = timed(argv_or_text, d)
    check(status == status_wanted and said in out + err,
          f"fifo_{tag}: status {status} after {took:.1f} s, {(out + err)[-300:]!r}")
    return d


fifo_case("answer", fit("fifo", "fit.dat"), "fit.dat", f"*** Answer file not written: fit.dat ({NO_END})")
fifo_case("row", fit("fifo", "fit.dat"), "fit.aat", f"*** Table row not written: fit.aat ({NO_END})")
fifo_case("log", fit("fifo", "fit.dat"), "stdout", f"*** Cannot open the log file stdout: {NO_END}")
fifo_case("run", fit("fifo", "fit.dat", run="pipe.zog"), "pipe.zog",
          "getRun: file pipe.zog: it is a FIFO, not a regular file")
fifo_case("table", table_fit("fit.dat", table="pipe.tbl"), "pipe.tbl", NO_END, files=("zf.zog",))
# an indirect file nobody writes cannot be opened: the answer is refused, the run goes on
d = fifo_case("indirect", "@pipe.cmd\n" + fit("fifo", "fit.dat"), "pipe.cmd",
              f'Answer refused: "@pipe.cmd" (cannot be read: {NO_END})\n', status_wanted=2)
check(os.path.exists(os.path.join(d, "fit.dat")), "fifo_indirect: the fit after it did not run")
# a plot file the plot library would open waiting for its reader
fifo_case("plot", fit("fifo", "fit.dat").replace("\n\n\n\n", "\n\nREPLOT 5,2\n\n", 1), "pipe.png",
          f"*** Plot file not written: pipe.png ({NO_END})", env={"PGPLOT_DEV": "pipe.png/png"})
fifo_case("rungen", [RUNGEN, "pipe.zog"], "pipe.zog", f"kavrin_rungen: cannot open pipe.zog: {NO_END}")
fifo_case("tablegen", [TABLEGEN, "lf", "-o", "pipe.tbl"], "pipe.tbl",
          f"kavrin_tablegen: cannot write pipe.tbl: {NO_END}")

# ---- a run file cut in its last section --------------------------------------------------------
def sections(b):
    """(start, size, secID) of every section, in file order (members follow their group)."""
    out, pos = [], 0
    while pos + 12 <= len(b):
        size, sec, _ = struct.unpack_from("<III", b, pos)
        out.append((pos, size, sec))
        if size < 12:
            break
        pos += size
    return out


DATE = re.compile(r"^!\s+\d\d:\d\d:\d\d\.\d\d \d{4}-\d\d-\d\d *$")


def answer_of(d):
    """The answer file without its date line (None when there is none)."""
    path = os.path.join(d, "fit.dat")
    if not os.path.exists(path):
        return None
    return [x for x in read(path).decode().splitlines() if not DATE.match(x)]


secs = sections(RUN)
head_size, members = secs[0][1], struct.unpack_from("<I", RUN, 12)[0]
# the last member of the head group starts where the head's index says
last = head_size + struct.unpack_from("<I", RUN, 20 + 12 * (members - 1))[0]
tail = [s for s in secs if s[0] >= last and s[2] != 0x01010004]
check(len(tail) >= 2, f"the run's last section holds no members: {tail}")
d = local("cut_whole", "tf.zog")
status, _, err, _ = kavrin(d, fit("cut", "fit.dat"))
check(status == 0 and err == "", f"cut_whole: {status} {err!r}")
whole_answer = answer_of(d)
cuts = {"in its core": last + 6, "in its index": last + 20, "in its first member": tail[1][0] + 13,
        "in its last member": tail[-1][0] + tail[-1][1] - 1}
for what, at in cuts.items():
    d = folder("cut_" + what.replace(" ", "_"))
    with open(os.path.join(d, "tf.zog"), "wb") as f:
        f.write(RUN[:at])
    status, _, err, _ = kavrin(d, fit("cut", "fit.dat"))
    check(status == 0 and err.startswith(" getRun: file tf.zog: loaded, damaged: ") and "; missing: member" in err,
          f"cut {what} (byte {at}): {status} {err!r}")
    check(answer_of(d) == whole_answer, f"cut {what}: the fit differs from the whole file's")

# ---- the generators keep an old file that the new one does not fit in -------------------------
d = folder("gen_full")
check(subprocess.run([TABLEGEN, "lf", "--nt", "20", "--rows", "3", "-o", "k.tbl"], cwd=d).returncode == 0,
      "gen_full: the small table was not made")
old = read(os.path.join(d, "k.tbl"))
status, _, err, _ = timed([TABLEGEN, "lf", "-o", "k.tbl"], d, fsize=4096)
check(status == 1 and err == "kavrin_tablegen: cannot write k.tbl: File too large\n", f"gen_full: {status} {err!r}")
check(read(os.path.join(d, "k.tbl")) == old and listing(d) == ["k.tbl"], f"gen_full: {listing(d)}")
status, _, err, _ = timed([RUNGEN, "r.zog"], d, fsize=4096)
check(status == 1 and err.endswith("r.zog: File too large\n") and listing(d) == ["k.tbl"],
      f"gen_full rungen: {status} {err!r} {listing(d)}")

# a full file system (a small tmpfs), where mounting one is allowed
if os.geteuid() == 0 and subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode == 0:
    d = folder("gen_tmpfs")  # the small table of gen_full in a file system of 24 kB
    shell = ('mount -t tmpfs -o size=24k tmpfs "$1" && cp "$1/../gen_full/k.tbl" "$1/k.tbl" && '
             '"$2" lf -o "$1/k.tbl"; echo "status $?"; '
             'cmp -s "$1/k.tbl" "$1/../gen_full/k.tbl" && echo kept; ls -A "$1"')
    p = subprocess.run(["unshare", "-m", "sh", "-c", shell, "sh", d, TABLEGEN], capture_output=True, text=True,
                       timeout=LIMIT)
    check(p.stdout == "status 1\nkept\nk.tbl\n" and
          p.stderr == f"kavrin_tablegen: cannot write {d}/k.tbl: No space left on device\n",
          f"gen_tmpfs: {p.stdout!r} {p.stderr!r}")
else:
    print("SKIPPED: the full tmpfs needs root and a mount namespace")

# ---- a file put in place by rename is on the disk before, and its folder after ----------------
def synced_renames(argv, cwd, stdin=b""):
    """The renames the run makes, each with whether its file was synced before it and its
    folder after it (from a system call trace)."""
    trace = os.path.join(cwd, "trace.txt")
    # a sanitizer's leak check cannot run in a traced process
    env = dict(os.environ, ASAN_OPTIONS=(os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":"))
    p = subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e", "trace=openat,fsync,rename,renameat,renameat2,close",
                        *argv], cwd=cwd, input=stdin, capture_output=True, timeout=120, env=env)
    opened, synced, renames, pending = {}, set(), [], []
    for line in open(trace):
        call = line.split(None, 1)[1] if line[0].isdigit() else line
        if call.startswith("openat(") and "= " in call and not call.rstrip().endswith("-1"):
            fd, name = call.rsplit("= ", 1)[1].split()[0], call.split('"')[1]
            opened[fd] = (name, "O_DIRECTORY" in call)
            if "O_CREAT" in call:
                synced.discard(name)
        elif call.startswith("fsync(") and call[6:call.index(")")] in opened:
            name, is_dir = opened[call[6:call.index(")")]]
            if is_dir:  # the folder: every rename before it is on the disk
                for r in pending:
                    r[2] = True
                pending = []
            else:
                synced.add(name)
        elif call.startswith("rename") and call.rstrip().endswith("= 0"):
            names = call.split('"')
            renames.append([names[3], names[1] in synced, False])
            pending.append(renames[-1])
        elif call.startswith("close("):
            opened.pop(call[6:call.index(")")], None)
    os.remove(trace)
    return p.returncode, renames


if shutil.which("strace") and subprocess.run(["strace", "-qq", "true"], capture_output=True).returncode == 0:
    d = local("synced", "tf.zog")
    for argv, stdin, want in (([KAVRIN], fit("synced", "fit.dat").encode(), {"fit.dat", "fit.aat"}),
                              ([TABLEGEN, "lf", "-o", "k.tbl"], b"", {"k.tbl"}),
                              ([RUNGEN, "r.zog"], b"", None)):
        status, renames = synced_renames(argv, d, stdin)
        names = {os.path.basename(r[0]) for r in renames}
        check(status == 0 and (want is None or names == want) and renames and all(r[1] and r[2] for r in renames),
              f"synced {os.path.basename(argv[0])}: {status} {renames}")
else:
    print("SKIPPED: the durable writes need strace")

finish()
