// kavrin_tablegen.cpp -- writes relaxation-function table files computed from the
// physics: static and dynamic Kubo-Toyabe tables, complex and OMNI tables.

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "kt_tablegen.h"

namespace {

// Printed whole by --help. The CLI tests search it for the usage line, the default grids and each
// accuracy figure, so a change to these phrases must be matched there.
const char help_text[] =
    "Usage: kavrin_tablegen KIND -o FILE [options]\n"
    "Writes a relaxation-function table file for the fitting program.\n"
    "Units are normalised: tn = Delta t, hn = nu/Delta, on = omega_L/Delta (angular).\n"
    "\n"
    "KIND lf -- static Kubo-Toyabe in a longitudinal field (the LF G(t) table)\n"
    "  --shape gauss|lorentz  field distribution (default gauss)\n"
    "  --dt X      time step in tn (gauss 0.04, lorentz 0.045)\n"
    "  --nt N      points per row (gauss 116, lorentz 197)\n"
    "  --dw X      field step in on (gauss 0.06, lorentz 0.11)\n"
    "  --rows N    field rows (gauss 86, lorentz 50)\n"
    "  --scaled    the time step of row on is dt/(1 + on/2)\n"
    "  The high-field limit is (rows-1)*dw; rows*nt must not exceed 10001.\n"
    "\n"
    "KIND dyn -- dynamic Kubo-Toyabe, strong collisions (the G(t) table)\n"
    "  --shape gauss|lorentz  (gauss)\n"
    "  --dt1 X (0.05) up to --t2 X (5), then --dt2 X (0.1) up to --tmax X (20), in tn;\n"
    "              past tmax the fitting program follows the decay of the last points\n"
    "  --hmin X (0.01) --hmax X (100) --per-decade N (20, 17 with a field axis): hop\n"
    "              points even in ln hn after hn = 0; hmax is where the fast-hopping\n"
    "              forms take over\n"
    "  --lf           add the default field axis: 45 slabs at q/Delta = 0, 0.0135,\n"
    "              ... 0.594 (q in MHz); past 0.6075 the fitting program solves the\n"
    "              function itself (the Gaussian up to 3, then its pole form)\n"
    "  --lf-slabs N   a field axis of N slabs instead\n"
    "  --lf-step DQ   slab step in q/Delta (0.05; 0.0135 with --lf)\n"
    "  --fine M       solver steps per dt1 (4; more where nu h would exceed 0.25)\n"
    "\n"
    "KIND complex -- complex G(x) at x = 0, dx, ... (the G_CMPLX(t) table)\n"
    "  --func gauss|exp|onesided  exp(-x^2/2), exp(-x), or (e^(2 pi i x) - 1)/(2 pi i x),\n"
    "              the last a flat distribution of shifts from 0 to 1 (gauss)\n"
    "  --n N (2048)  --dx X (0.01; onesided: the step that ends the table at the\n"
    "              next whole x at or past 0.01 (n-1), a zero of Z, so that the cut\n"
    "              to 0 there is below 1e-5: 21/2047, x = 21, by default)\n"
    "\n"
    "KIND omni -- N-dimensional table (the OMNI G(t) table); one --axis LO:HI:N per axis\n"
    "  --func static-lf  axes tn, on               static LF Kubo-Toyabe (with --shape)\n"
    "  --func dyn        axes tn, hn               dynamic ZF Kubo-Toyabe\n"
    "  --func dyn-lf     axes tn, hn, on           dynamic LF Kubo-Toyabe\n"
    "\n"
    "Accuracy (each figure is checked by the fitting program's tests):\n"
    "  static functions: closed forms with one integral by 8-point Gauss-Legendre;\n"
    "    the Gaussian within 1e-9 of the direct average over the field distribution,\n"
    "    the Lorentzian equal to its zero-field form at on = 0 and within 1e-4 of the\n"
    "    long-time mean of cos^2 of the field angle (at tn = 40);\n"
    "  dynamic functions: the strong-collision equation solved by the product\n"
    "    trapezoid rule (e^-nu t integrated exactly) with Richardson extrapolation,\n"
    "    within 1e-5 of the converged solution at every hop rate; equal to the static\n"
    "    function at hn = 0, within 3/hn^2 of exp(-2 tn/hn) at fast hopping;\n"
    "  values are stored as 4-byte reals (relative 6e-8).\n"
    "  The fitting program interpolates to first order. What it gives on the\n"
    "  default tables, measured half-way between grid points (in time, field,\n"
    "  ln hn, between slabs) and past the tables' ends (tn to 30 static, 100\n"
    "  dynamic; on to 100, q/Delta to 20, hn to 1000):\n"
    "    lf gauss           8.2e-4 (rows to on = 5.1, then its high-field form)\n"
    "    lf lorentz         8e-4 in the table (on < 5.39); above it the fitting\n"
    "                       program solves the static function: 7e-4, no step\n"
    "    dyn, zero field    6.5e-4 (gauss and lorentz)\n"
    "    dyn gauss --lf     9.9e-4 at q/Delta < 0.2, 7e-4 at 0.2..0.6075, 9.1e-4\n"
    "                       past tn = 20, 6.4e-4 from 0.6075 on\n"
    "    dyn lorentz --lf   9.8e-4 at q/Delta < 0.2, 7.4e-4 at 0.2..0.6075, 9e-4\n"
    "                       past tn = 20, 1e-4 from 0.6075 on\n"
    "  The forms past a table's ends join it without a step.\n";

// A stop signal leaves no temporary beside the table: the old table stays as it was.
void drop_and_die(int sig)
{
    // Calls fio_remove_temporaries, then restores the default action and raises the signal again.
    // The process thus ends by the same signal, and its parent sees that signal as the cause.
    fio_remove_temporaries();
    // Without resetting to SIG_DFL first, the raise would run this handler again instead of ending
    // the process.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Option and argument errors exit with 2, while a failed write exits with 1 from main. The tests
// tell the two apart by these codes.
[[noreturn]] void usage_error(const std::string& what)
{
    std::fprintf(stderr, "kavrin_tablegen: %s (see --help)\n", what.c_str());
    std::exit(2);
}

// The whole argument must parse. "abc" fails because nothing is read, "0.5x" fails on its trailing
// character, and "1e400" fails as not finite. A null value means the option was last on the line.
double num_arg(const std::string& opt, const char* v)
{
    if (v == nullptr) usage_error(opt + " needs a value");
    char* end = nullptr;
    const double x = std::strtod(v, &end);
    if (end == v || *end != '\0' || !std::isfinite(x)) usage_error(opt + ": not a number: " + v);
    return x;
}

// Accepts whole numbers from 0 to 1e7. "2.5" and "-1" are refused with the "not a count" message.
int int_arg(const std::string& opt, const char* v)
{
    const double x = num_arg(opt, v);
    if (x != std::floor(x) || x < 0 || x > 1e7) usage_error(opt + ": not a count: " + v);
    return int(x);
}

// Every semantic check goes through here, so each refusal exits with 2.
void need(bool ok, const std::string& what)
{
    if (!ok) usage_error(what);
}

// The trailing %c makes sscanf return 4 when characters follow N, so "0:1:5x" is refused. Writing
// !(hi > lo) also refuses NaN bounds. The points include both ends: 0:10:101 gives 0, 0.1, ...,
// 10.
ktgen::OmniAxis axis_arg(const char* v, const std::string& label)
{
    if (v == nullptr) usage_error("--axis needs LO:HI:N");
    double lo = 0, hi = 0;
    int n = 0;
    char extra = 0;
    if (std::sscanf(v, "%lf:%lf:%d%c", &lo, &hi, &n, &extra) != 3 || n < 2 || !(hi > lo))
        usage_error(std::string("--axis wants LO:HI:N with HI > LO and N >= 2, not ") + v);
    ktgen::OmniAxis a{label, {}};
    for (int i = 0; i < n; ++i) a.x.push_back(lo + (hi - lo) * i / (n - 1));
    return a;
}

// The OMNI values, axis 1 running fastest; dynamic ones solved once per (hn, on).
std::vector<float> omni_values(const std::string& func, char shape, std::vector<ktgen::OmniAxis>& ax)
{
    // The first axis is always time. Values are pushed with time innermost, then axis 2, then axis
    // 3.
    const std::vector<double>& t = ax[0].x;
    std::vector<float> v;
    if (func == "static-lf") {
        need(ax.size() == 2, "--func static-lf takes 2 axes");
        for (double on : ax[1].x) {
            std::vector<double> tt(t);
            // Negative times on the axis are clamped to 0.
            for (double& x : tt) x = std::max(x, 0.0);
            // The integral runs from 0: solve on the sorted, non-negative times.
            const auto g =
                shape == 'l' ? ktdyn::kt_static_lorentz(tt, on) : ktdyn::kt_static_gauss(tt, on);
            for (double x : g) v.push_back(float(x));
        }
        return v;
    }
    // Without dyn-lf the field loop runs once at 0, so the dyn table has time times hop-rate
    // values.
    const bool lf = func == "dyn-lf";
    need(func == "dyn" || lf, "unknown --func " + func);
    need(ax.size() == (lf ? 3u : 2u), "--func " + func + " takes " + (lf ? "3" : "2") + " axes");
    const std::vector<double> ons = lf ? ax[2].x : std::vector<double>{0.0};
    for (double on : ons)
        for (double hn : ax[1].x) {
            // This check runs inside the loop, so a bad axis is refused before the first curve is
            // solved for it.
            need(hn >= 0 && on >= 0, "hop rates and fields of the axes must not be negative");
            // One curve is solved per (hn, on) pair out to the last time on the axis. The literals
            // 0.05 and 4 match the --dt1 and --fine defaults in help_text.
            const auto c = ktdyn::kt_dynamic_curve(shape, on, hn, 0.05, 4, t.back());
            // Times at or below 0 read as full polarization 1. Other times are read from the
            // solved curve by grid_at.
            for (double x : t) v.push_back(float(x <= 0 ? 1.0 : ktdyn::grid_at(c.g, c.h, x)));
        }
    return v;
}

// gauss and exp return real values. Any other name gives the one-sided function. main only lets
// gauss, exp and onesided through.
std::complex<double> cmplx_func(const std::string& f, double x)
{
    if (f == "gauss") return std::exp(-x * x / 2);
    if (f == "exp") return std::exp(-x);
    const double a = 2 * std::numbers::pi * x;
    // At x = 0 the quotient is 0/0. Below a = 1e-6 the first-order series 1 + i a/2 is used
    // instead.
    if (a < 1e-6) return {1.0, a / 2};
    return (std::exp(std::complex<double>(0, a)) - 1.0) / std::complex<double>(0, a);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // --help anywhere on the line wins before any other check, even after an unknown option or a
    // missing KIND.
    for (const auto& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(help_text, stdout);
            return 0;
        }
    if (args.empty()) usage_error("no KIND given");
    const std::string kind = args[0];
    // The default function depends on KIND: gauss for complex tables, static-lf otherwise. Only
    // complex and omni read func.
    std::string out, func = kind == "complex" ? "gauss" : "static-lf";
    char shape = 'g';
    ktgen::LfSpec lf;
    // These flags record which LF grid values were given, so that the rest can take the shape's
    // defaults after parsing. --shape may come after them on the line.
    bool lf_dt = false, lf_dw = false, lf_nt = false, lf_rows = false;
    ktgen::DynSpec dyn;
    bool dyn_field = false;
    // A bit mask of the dyn options given, so the defaults from dyn_defaults fill only the rest.
    int dyn_given = 0;   // 1 --per-decade, 2 --lf-slabs, 4 --lf-step
    int cn = 2048;
    double cdx = 0.01;
    bool cdx_given = false;
    std::vector<ktgen::OmniAxis> axes;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& o = args[i];
        // v is the next argument, or null at the end. take() consumes it even when it looks like
        // an option, so "--dt --nt" refuses "--nt" as not a number.
        const char* v = i + 1 < args.size() ? args[i + 1].c_str() : nullptr;
        auto take = [&] { ++i; return v; };
        if (o == "-o") { need(v != nullptr, "-o needs a file name"); out = take(); }
        else if (o == "--shape") {
            // --shape with no value yields "", which the next check refuses.
            const std::string s = v != nullptr ? take() : "";
            need(s == "gauss" || s == "lorentz", "--shape is gauss or lorentz");
            shape = s == "lorentz" ? 'l' : 'g';
        }
        else if (o == "--scaled") lf.scaled = true;
        else if (o == "--dt") { lf.dt = num_arg(o, take()); lf_dt = true; }
        else if (o == "--nt") { lf.nt = int_arg(o, take()); lf_nt = true; }
        else if (o == "--dw") { lf.dw = num_arg(o, take()); lf_dw = true; }
        else if (o == "--rows") { lf.nrow = int_arg(o, take()); lf_rows = true; }
        else if (o == "--dt1") dyn.dt1 = num_arg(o, take());
        else if (o == "--t2") dyn.t2 = num_arg(o, take());
        else if (o == "--dt2") dyn.dt2 = num_arg(o, take());
        else if (o == "--tmax") dyn.tmax = num_arg(o, take());
        else if (o == "--hmin") dyn.hmin = num_arg(o, take());
        else if (o == "--hmax") dyn.hmax = num_arg(o, take());
        else if (o == "--per-decade") { dyn.per_decade = int_arg(o, take()); dyn_given |= 1; }
        else if (o == "--lf") dyn_field = true;
        else if (o == "--lf-slabs") { dyn.nslab = int_arg(o, take()); dyn_given |= 2; }
        else if (o == "--lf-step") { dyn.dq = num_arg(o, take()); dyn_given |= 4; }
        else if (o == "--fine") dyn.fine = int_arg(o, take());
        else if (o == "--func") { need(v != nullptr, "--func needs a name"); func = take(); }
        else if (o == "--n") cn = int_arg(o, take());
        else if (o == "--dx") { cdx = num_arg(o, take()); cdx_given = true; }
        else if (o == "--axis") axes.push_back(axis_arg(take(), "axis " + std::to_string(axes.size() + 1)));
        else usage_error("unknown option " + o);
    }
    // The output name is checked only after all options are parsed, so a missing -o is reported
    // after any option error.
    need(!out.empty(), "no output file (-o FILE)");
    // A size limit is a reason to say (File too large), not a death without one.
    std::signal(SIGXFSZ, SIG_IGN);
    // A run meant to outlive its terminal (nohup, "&" in a script) keeps them ignored.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        if (std::signal(sig, drop_and_die) == SIG_IGN) std::signal(sig, SIG_IGN);
    bool ok = false;
    std::string why;
    if (kind == "lf") {
        // The shape is final here, so its defaults fill every LF grid value that was not given.
        const ktgen::LfSpec d = ktgen::lf_defaults(shape);
        lf.shape = shape;
        if (!lf_dt) lf.dt = d.dt;
        if (!lf_dw) lf.dw = d.dw;
        if (!lf_nt) lf.nt = d.nt;
        if (!lf_rows) lf.nrow = d.nrow;
        need(lf.dt > 0 && lf.dw > 0, "--dt and --dw must be positive");
        need(lf.nt >= 2 && lf.nrow >= 2, "--nt and --rows must be at least 2");
        // The product is taken in long before comparing with the 10001 limit.
        need(long(lf.nt) * lf.nrow <= 10001, "rows * nt must not exceed 10001");
        ok = ktgen::write_lf_table(out, lf, &why);
    } else if (kind == "dyn") {
        const ktgen::DynSpec d = ktgen::dyn_defaults(shape, dyn_field);
        dyn.shape = shape;
        if (!(dyn_given & 2)) dyn.nslab = d.nslab;
        if (!(dyn_given & 4)) dyn.dq = d.dq;
        // The per-decade default follows the final slab count. --lf-slabs alone therefore gets the
        // field-axis default, just as --lf does.
        if (!(dyn_given & 1)) dyn.per_decade = ktgen::dyn_defaults(shape, dyn.nslab > 0).per_decade;
        need(dyn.dt1 > 0 && dyn.dt2 > 0 && dyn.t2 >= dyn.dt1 && dyn.tmax > dyn.t2,
             "need dt1, dt2 > 0 and dt1 <= t2 < tmax");
        need(dyn.hmin > 0 && dyn.hmax > dyn.hmin && dyn.per_decade >= 1,
             "need 0 < hmin < hmax and per-decade >= 1");
        need(dyn.fine >= 1 && dyn.dq > 0, "need fine >= 1 and lf-step > 0");
        // The fine step is dt1/fine. With the defaults, 0.1/(0.05/4) = 8 passes, while --dt2 0.11
        // gives 8.8 and is refused.
        need(std::fabs(dyn.dt2 / (dyn.dt1 / dyn.fine) - std::round(dyn.dt2 / (dyn.dt1 / dyn.fine))) < 1e-9,
             "dt2 must be a multiple of dt1/fine");
        // Only a note: a time axis shorter than 20 is still written, and the exit status stays 0.
        if (dyn.tmax < 20)
            std::fprintf(stderr,
                         "kavrin_tablegen: note: the time axis ends at tn = %g; past it the fitting program\n"
                         "  continues the decay of the last points, which is within 6.5e-4 from tn = 20 on\n",
                         dyn.tmax);
        ok = ktgen::write_dyn_table(out, dyn, &why);
    } else if (kind == "complex") {
        need(func == "gauss" || func == "exp" || func == "onesided", "unknown --func " + func);
        need(cn >= 2 && cn <= 2048 && cdx > 0, "need 2 <= n <= 2048 and dx > 0");
        // Past its last point the table reads 0; the one-sided function falls only as 1/x,
        // so its table ends on one of its zeros, at whole x.
        if (func == "onesided" && !cdx_given) cdx = std::ceil(0.01 * (cn - 1) - 1e-9) / (cn - 1);
        ok = ktgen::write_cmplx_table(out, cn, cdx, [&](double x) { return cmplx_func(func, x); }, &why);
    } else if (kind == "omni") {
        need(!axes.empty(), "an OMNI table needs its axes (--axis LO:HI:N)");
        // All values are computed first, and only then is the 200000 limit checked. A large table
        // is refused only after its curves are solved.
        const std::vector<float> v = omni_values(func, shape, axes);
        need(v.size() <= 200000, "the table would hold more than 200000 values");
        const char* names[] = {"Delta*t", "nu/Delta", "omega/Delta"};
        // For static-lf the second axis is field, not hop rate. Axes beyond the third keep their
        // "axis N" labels.
        if (func == "static-lf") names[1] = "omega/Delta";
        for (std::size_t k = 0; k < axes.size() && k < 3; ++k) axes[k].label = names[k];
        ok = ktgen::write_omni_table(out, "Kubo-Toyabe " + func, "polarization", axes, v, &why);
    } else {
        usage_error("unknown KIND " + kind);
    }
    // A failed write reports the writer's reason and exits with 1, apart from the usage errors
    // that exit with 2.
    if (!ok) {
        std::fprintf(stderr, "kavrin_tablegen: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
