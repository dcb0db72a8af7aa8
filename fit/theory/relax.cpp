// relax.cpp -- Kubo-Toyabe relaxation functions: static in zero field, the
// generalised power form, the dynamic closed approximation and the static LF table.

#include "relax.h"

#include <cmath>

#include "relax_local.h"

using namespace relax_detail;

double gzf(double t, double delta)
{
    const double x = delta * t;
    const double x2 = x * x;
    return kt_static(x2, std::exp(-x2 / 2));
}

double gen_zf(double t, double lam, double p)
{
    const double y = std::pow(std::fabs(lam) * t, p);   // even in the rate, as gzf is
    return kt_static(y, std::exp(-y / p));
}

double kt_abragam(double sigma2, double h, double t)
{
    return std::exp(-sigma2 * t * t * abragam_phi(h * t));
}

// Gamma = 2 delta^2 Re[(z - 1 + e^-z) / s^2] with s = nu - i omega and z = s t.
// Written out it divides by (omega^2 + nu^2)^2, which loses every digit as
// |z| falls; there the series t^2 sum (-z)^k / (k+2)! takes over.
double gzz(double t, double delta, double nu, double f)
{
    const double omega = two_pi_sp * f;
    const double w2 = omega * omega, n2 = nu * nu;
    double gam;
    if (std::hypot(nu, omega) * std::fabs(t) < 0.1) {
        const std::complex<double> z(nu * t, -omega * t);
        std::complex<double> sum = 0, term = 0.5;
        for (int k = 0; k < 10; ++k) {
            sum += term;
            term *= -z / double(k + 3);
        }
        gam = 2 * delta * delta * t * t * sum.real();
    } else {
        const double e = std::exp(-nu * t);
        const double s2 = w2 + n2;
        gam = 2 * delta * delta / (s2 * s2) *
              gzz_bracket(s2, w2 - n2, nu, omega, t, e, std::cos(omega * t), std::sin(omega * t));
    }
    return std::exp(-gam);
}

namespace {

// T(i, r): time point i of field row r.
inline double lf_at(int nt, int i, int r) { return lftbl_dat((r - 1) * nt + i); }

// The rows of the table at the normalised field on (below its high-field limit).
LfRows lf_rows(double on)
{
    LfRows w;
    w.nt = lftbl_pai(2);
    const int nrow = lftbl_pai(3);
    const double b = on / lftbl_par(3);
    const int i0 = trunc_in(b, 0, nrow - 2);
    w.af = std::fmin(b - i0, 1.0);       // rows end: hold the last row
    w.r = i0 + 1;
    w.step = lftbl_ctl(2) != 0 ? lftbl_par(1) / (1 + on / 2) : double(lftbl_par(1));
    return w;
}

double lf_table_at(const LfRows& w, double tn)
{
    const int nt = w.nt, r = w.r;
    const double c = tn / w.step;
    const int ci = trunc_in(c, 0, nt);
    const double at = c - ci;
    const int it = ci + 1 > nt ? nt : ci + 1;
    if (it < nt) {
        const double v = lf_at(nt, it, r);
        return v + at * (lf_at(nt, it + 1, r) - v) + w.af * (lf_at(nt, it, r + 1) - v);
    }
    return w.af * lf_at(nt, nt, r + 1) + (1 - w.af) * lf_at(nt, nt, r);
}

// The Gaussian high-field form's non-oscillating weight.
double gauss_a(double on)
{
    const double q = 1 / (on * on);
    return 2 * q - 2 * q * q;
}

// The Gaussian high-field form at field on (amplitude a), or the Lorentzian one, sol.
double lf_high(bool gauss, double a, double on, const FieldSolution& sol, double tn)
{
    if (!gauss) return sol.at(tn);
    return a * std::exp(-tn * tn / 2) * std::cos(on * tn) + (1 - a);
}

}  // namespace

// The Lorentzian's closed high-field form a e^-tn W + 1 - a is 2.9e-3 off where a table of
// 10001 values can end and within 1e-3 only from on = 68: above the table the static
// function is solved for the call instead, within 1e-4 at any field.
LfpolPlan lfpol_plan(double delta, double f)
{
    LfpolPlan p;
    if (!tbl_loaded.lf) {
        relax_notice(tbl_loaded.told_lf,
                     "*** LFPOL: no longitudinal-field table has been read; G = 1 used");
        return p;
    }
    p.ok = true;
    p.delta = std::fabs(delta);   // even in the width and in the field
    const double omega = 6.28318530718 * std::fabs(f);
    const double on = omega / p.delta;
    p.on = on;
    p.gauss = lftbl_ctl(1) != 0;
    const double on_e = lftbl_par(4), band = lftbl_par(3);
    if (!(on >= on_e)) {
        p.in = lf_rows(on);
        return p;
    }
    p.high = true;
    if (p.gauss) p.a = gauss_a(on);
    else p.lor = lorentz_field(on, 0);
    const double x = band > 0 ? (on - on_e) / band : 1;
    if (x < 1 && on_e > 0) {
        p.fade = (1 - x) * (1 - x) * (1 + 2 * x);
        p.on_e = on_e;
        p.edge = lf_rows(on_e);
        if (p.gauss) p.a_e = gauss_a(on_e);
        else p.lor_e = lorentz_field(on_e, 0);
    }
    return p;
}

double lfpol_at(const LfpolPlan& p, double t)
{
    const double tn = p.delta * t;
    if (!(tn > 0)) return std::isnan(tn) ? tn : 1.0;
    if (!p.ok) return 1;
    if (!p.high) return lf_table_at(p.in, tn);
    double g = lf_high(p.gauss, p.a, p.on, p.lor, tn);
    if (p.fade > 0)
        g += p.fade * (lf_table_at(p.edge, tn) - lf_high(p.gauss, p.a_e, p.on_e, p.lor_e, tn));
    return g;
}

void lfpol(double t, double delta, double f, double& g, double& d1, double& d2)
{
    d1 = 0;
    d2 = 0;
    g = 1;
    const double tn = std::fabs(delta) * t;
    if (!(tn > 0)) {
        if (std::isnan(tn)) g = tn;
        return;
    }
    g = lfpol_at(lfpol_plan(delta, f), t);
}
