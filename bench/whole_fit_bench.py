#!/usr/bin/python3
"""The whole large raw fit of bench/whole_fit_bench, and the same fit by iminuit with a numpy
chi-square as the peer: times of MIGRAD, HESSE and MINOS, calls, minima, values and errors.

The peer is written as a careful numpy user would: every array preallocated and filled with
out=, so no call allocates (glibc would hand large temporaries back to the kernel and fault
them in again at every call); the cosine and sine of each frequency once per time, the
detectors' phases by angle addition; the sum of squares by whichever of numpy's dot (BLAS) and
its own sum is faster here, measured once; one thread, as numpy's element-wise operations run.
It converges to the same EDM goal as kavrin (iminuit's default goal is 2.5 times tighter).
Compare it with kavrin's one-thread row; the bench fails when the two minima differ. Kavrin's
fits and the peer's take turns, so that both meet the same load on a shared machine.

The report starts with what was measured: processor, kavrin's vector set and thread counts,
Python, numpy and the BLAS library it loaded, iminuit. Run with Debian's own Python, which sees
python3-iminuit and python3-numpy; OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE, when set, slow a
current numpy, so unset them for this command alone:
    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE /usr/bin/python3 bench/whole_fit_bench.py \
        build/release/bench/whole_fit_bench [repeats]
"""
import os
import platform
import subprocess
import sys
import tempfile
import time
import timeit

OWN_ENV = dict(os.environ)  # kavrin's, with its own thread count
for var in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[var] = "1"  # the peer's one thread

import numpy as np  # noqa: E402
import iminuit  # noqa: E402
from iminuit import Minuit  # noqa: E402

NAMES = ["Norm", "Bkgd", "Phase", "Asym", "Freq", "Rate", "Asym2", "Freq2"]
START = [1580, 0.022, 15, 0.15, 7.29, 0.5, 0.05, 8.91]
STEP = [10, 0.001, 2, 0.01, 0.01, 0.02, 0.01, 0.01]


def load(path):
    with open(path, "rb") as f:
        nhist, nbins = np.fromfile(f, dtype="<i4", count=2)
        t1, tbin, tau = np.fromfile(f, dtype="<f8", count=3)
        counts = np.fromfile(f, dtype="<f4", count=nhist * nbins).astype(np.float64)
        errs = np.fromfile(f, dtype="<f4", count=nhist * nbins).astype(np.float64)
    t = t1 + np.arange(nbins) * tbin
    det = np.radians(22.5 * np.arange(nhist))[:, None]
    return t, tbin, tau, det, counts.reshape(nhist, nbins), errs.reshape(nhist, nbins)


def blas_library():
    """The BLAS library numpy has loaded, as its file (the alternatives' links followed)."""
    np.dot(np.ones(4), np.ones(4))
    with open("/proc/self/maps") as f:
        paths = {line.split()[-1] for line in f if "/" in line}
    names = sorted(p for p in paths if any(k in os.path.basename(p).lower() for k in ("blas", "blis", "mkl")))
    if not names:
        return "none found (numpy's own)"
    real = [os.path.realpath(p) for p in names]
    kind = "OpenBLAS" if any("openblas" in r for r in real) else \
        "BLIS" if any("blis" in r for r in real) else \
        "MKL" if any("mkl" in r for r in real) else \
        "ATLAS" if any("atlas" in r for r in real) else \
        "reference BLAS" if any("/blas/libblas" in r for r in real) else "unknown"
    return f"{kind} ({', '.join(real)})"


def sum_of_squares(n):
    """numpy's dot or its multiply and sum, whichever is faster for n values here."""
    a, b = np.random.default_rng(1).random(n), np.empty(n)

    def by_sum(v):
        np.multiply(v, v, out=b)
        return float(b.sum())

    def by_dot(v):
        return float(np.dot(v, v))

    t_dot = min(timeit.repeat(lambda: by_dot(a), number=50, repeat=5))
    t_sum = min(timeit.repeat(lambda: by_sum(a), number=50, repeat=5))
    return (by_dot, "dot") if t_dot <= t_sum else (by_sum, "multiply and sum")


def make_chi2(path):
    t, tbin, tau, det, counts, errs = load(path)
    decay = np.exp(-t / tau)
    w = 1.0 / errs
    bw = 1000.0 * tbin
    det = det[:, 0]
    arg, c, s, cs, ss, damp = (np.empty_like(t) for _ in range(6))
    r, rs = np.empty_like(counts), np.empty_like(counts)
    flat = r.reshape(-1)
    squares, how = sum_of_squares(flat.size)

    # g_j(t) = exp(-rate t) sum_k a_k cos(w_k t + ph_j)
    #        = cos(ph_j) exp(-rate t) sum_k a_k cos(w_k t) - sin(ph_j) exp(-rate t) sum_k a_k sin(w_k t)
    def chi2(norm, bkgd, phase, asym, freq, rate, asym2, freq2):
        cs.fill(0)
        ss.fill(0)
        for a, f in ((asym, freq), (asym2, freq2)):
            np.multiply(t, 2 * np.pi * f, out=arg)
            np.cos(arg, out=c)
            np.sin(arg, out=s)
            np.multiply(c, a, out=c)
            np.multiply(s, a, out=s)
            np.add(cs, c, out=cs)
            np.add(ss, s, out=ss)
        np.multiply(t, -rate, out=damp)
        np.exp(damp, out=damp)
        np.multiply(damp, decay, out=damp)
        np.multiply(damp, norm * bw, out=damp)  # the oscillation's factor norm bw decay exp(-rate t)
        np.multiply(cs, damp, out=cs)
        np.multiply(ss, damp, out=ss)
        ph = np.radians(phase) + det
        np.multiply(np.cos(ph)[:, None], cs, out=r)
        np.multiply(np.sin(ph)[:, None], ss, out=rs)
        np.subtract(r, rs, out=r)
        np.add(decay, bkgd, out=arg)
        np.multiply(arg, norm * bw, out=arg)  # norm bw (bkgd + decay)
        np.add(r, arg, out=r)
        np.subtract(r, counts, out=r)
        np.multiply(r, w, out=r)
        return squares(flat)

    return chi2, counts.size, how


def fit_iminuit(chi2):
    m = Minuit(chi2, *START, name=NAMES)
    m.errordef = Minuit.LEAST_SQUARES
    m.errors = STEP
    m.tol = 0.25  # EDM goal 0.002 tol up = 5e-4, kavrin's 0.005 x 0.1 up
    t0 = time.perf_counter()
    m.migrad()
    t_mig, n_mig = time.perf_counter() - t0, m.nfcn
    t0 = time.perf_counter()
    m.hesse()
    t_hes, n_hes = time.perf_counter() - t0, m.nfcn - n_mig
    vals, errs, fmin = list(m.values), list(m.errors), m.fval
    t0 = time.perf_counter()
    m.minos()
    t_min, n_min = time.perf_counter() - t0, m.nfcn - n_mig - n_hes
    minos = [(m.merrors[p].lower, m.merrors[p].upper) for p in NAMES]
    return dict(times=(t_mig, t_hes, t_min), calls=(n_mig, n_hes, n_min), fmin=fmin,
                values=vals, errors=errs, minos=minos)


def parse(line):
    head, vals, minos = line.split("|")
    w = head.split()
    v = [float(x) for x in vals.split()]
    m = [float(x) for x in minos.split()]
    return dict(threads=int(w[1]), times=tuple(float(x) for x in w[2:5]),
                calls=tuple(int(x) for x in w[5:8]), fmin=float(w[8]), cpu=float(w[9]), values=v[0::2],
                errors=v[1::2], minos=list(zip(m[0::2], m[1::2])))


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else "build/release/bench/whole_fit_bench"
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "whole_fit.bin")
        # Turn about, kavrin's fits and the peer's, so that both meet the same load on a shared
        # machine; the best of each.
        ours, setting, peer, chi2 = None, [], None, None
        for _ in range(repeats):
            out = subprocess.run([exe, data, "1"], check=True, capture_output=True, text=True, env=OWN_ENV)
            rows = [parse(line) for line in out.stdout.splitlines() if line.startswith("threads")]
            if ours is None:
                ours = rows
                setting = [line[2:].replace("best of 1", f"best of {repeats}")
                           for line in out.stdout.splitlines() if line.startswith("# ")]
            else:
                ours = [r if sum(r["times"]) < sum(o["times"]) else o for o, r in zip(ours, rows)]
            if chi2 is None:
                chi2, bins, how = make_chi2(data)
            r = fit_iminuit(chi2)
            if peer is None or sum(r["times"]) < sum(peer["times"]):
                peer = r
    print(f"whole raw fit: 16 x 16384 = {bins} bins, 8 free parameters; best of {repeats} by wall"
          f" time; the peer on one thread, EDM goal 5e-4 for both")
    print()
    for line in setting:
        print(f"- kavrin: {line}")
    env = ", ".join(f"{v}={os.environ[v]}" for v in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE") if v in os.environ)
    print(f"- peer: Python {platform.python_version()}, numpy {np.__version__}, iminuit {iminuit.__version__};"
          f" BLAS {blas_library()}; sum of squares by {how}"
          f"{'; set: ' + env if env else ''}")
    print()
    print("| fit | MIGRAD s | HESSE s | MINOS s | total s | calls MIGRAD/HESSE/MINOS | chi-square |")
    print("|---|---|---|---|---|---|---|")
    rows = [(f"kavrin, {o['threads']} thread{'s' if o['threads'] > 1 else ''}", o) for o in ours]
    rows.append(("iminuit + numpy, 1 thread", peer))
    for name, r in rows:
        t = r["times"]
        c = r["calls"]
        print(f"| {name} | {t[0]:.3f} | {t[1]:.3f} | {t[2]:.3f} | {sum(t):.3f} | "
              f"{c[0]}/{c[1]}/{c[2]} | {r['fmin']:.10g} |")
    print()
    base = ours[0]
    print("| parameter | kavrin value | iminuit value | difference / error | kavrin error | iminuit error"
          " | kavrin MINOS -/+ | iminuit MINOS -/+ |")
    print("|---|---|---|---|---|---|---|---|")
    for k, name in enumerate(NAMES):
        v, pv, e, pe = base["values"][k], peer["values"][k], base["errors"][k], peer["errors"][k]
        lo, hi = base["minos"][k]
        plo, phi = peer["minos"][k]
        print(f"| {name} | {v:.8g} | {pv:.8g} | {(v - pv) / e:.2e} | {e:.5g} | {pe:.5g} | "
              f"{lo:.5g} / {hi:.5g} | {plo:.5g} / {phi:.5g} |")
    ok = True
    for o in ours[1:]:
        same = o["values"] == base["values"] and o["errors"] == base["errors"] and o["fmin"] == base["fmin"]
        ok = ok and same
        print(f"\n{o['threads']} threads: values, errors and minimum "
              f"{'identical to' if same else 'DIFFER from'} the one-thread fit")
    # Both stop within an EDM of 5e-4 of the minimum: the chi-squares agree to a few 1e-3 and
    # every value to a small fraction of its error.
    shift = max(abs(v - pv) / e for v, pv, e in zip(base["values"], peer["values"], base["errors"]))
    same_min = abs(base["fmin"] - peer["fmin"]) < 0.01 and shift < 0.05
    ok = ok and same_min
    print(f"\npeer: chi-square {peer['fmin'] - base['fmin']:+.2e} from kavrin's, values within"
          f" {shift:.2e} errors: {'the same minimum' if same_min else 'A DIFFERENT MINIMUM'}")
    print(f"one thread each: kavrin MIGRAD {base['times'][0]:.3f} s, peer {peer['times'][0]:.3f} s"
          f" ({peer['times'][0] / base['times'][0]:.1f} x); whole fit {sum(base['times']):.3f} s,"
          f" peer {sum(peer['times']):.3f} s ({sum(peer['times']) / sum(base['times']):.1f} x)")
    for o in ours:
        per_call = sum(o["times"]) / sum(o["calls"])
        print(f"kavrin on {o['threads']} thread{'s' if o['threads'] > 1 else ''}: whole fit"
              f" {sum(peer['times']) / sum(o['times']):.1f} x as fast as the peer on one;"
              f" {1e3 * per_call:.3f} ms a call (peer {1e3 * sum(peer['times']) / sum(peer['calls']):.3f} ms),"
              f" processor time {o['cpu']:.3f} s")
    if not ok:
        sys.exit(1)


if __name__ == "__main__":
    main()
