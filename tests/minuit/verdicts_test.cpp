// The engine's verdicts against the truth: the published least-squares problems from their
// standard starts (CONVERGED only at a minimum with a positive-definite Hessian, never a
// failure at one, HESSE's errors those of a Richardson Hessian), SIMPLEX's claims, the cost of
// HESSE's mixed terms, and muSR-shaped fits with and without limits against second
// derivatives and profile crossings computed here.

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fd_truth.h"
#include "mgh_problems.h"
#include "mn_test.h"

namespace {

using fd::Fn;
using fd::Matrix;
using fd::Truth;
using fd::Vec;
using fd::cholesky;
using fd::inverse_pd;
using fd::truth_at;

const mgh::Problem* cur = nullptr;
void mgh_fcn(int, double[], double& f, double x[], int, void*) { f = mgh::f_of(*cur, x + 1); }

}  // namespace

class Verdicts : public MnTest {
protected:
    Vec point(int n)
    {
        Vec x(static_cast<std::size_t>(n));
        for (int k = 1; k <= n; ++k) x[static_cast<std::size_t>(k - 1)] = value(k);
        return x;
    }
    void define_problem(const mgh::Problem& p)
    {
        cur = &p;
        mninit(5, mn_test_unit, 7);
        for (std::size_t k = 0; k < p.start.size(); ++k) {
            const std::string name = "p" + std::to_string(k + 1);
            define(static_cast<int>(k) + 1, name.c_str(), p.start[k],
                   0.1 * std::max(std::fabs(p.start[k]), 1.0));
        }
    }
};

// Each problem from its standard start, by strategy 1 (default and tight tolerance) and 2:
// CONVERGED only where the test finds a positive-definite Hessian and an EDM within the
// tolerance; a failure never where it finds a minimum within the tolerance; after
// convergence HESSE's errors within 1% of the Richardson Hessian's where that is well
// conditioned. Before: CONVERGED at saddles (Wood 7.87, Biggs 0.247, Box 3D, Osborne 1,
// Trigonometric), FAILED at the minima of Penalty I and II, Trigonometric and
// Kowalik-Osborne with a tolerance of 0.001, HESSE errors up to 5 times off.
TEST_F(Verdicts, PublishedProblemsFromStandardStarts)
{
    struct Mode { int strategy; double tol; };
    const Mode modes[] = {{1, 0}, {1, 0.001}, {2, 0}};
    for (const Mode& mode : modes) {
        for (const mgh::Problem& p : mgh::problems()) {
            const std::string where = p.name + " strategy " + std::to_string(mode.strategy) +
                                      " tolerance " + std::to_string(mode.tol);
            define_problem(p);
            const int n = static_cast<int>(p.start.size());
            ASSERT_EQ(command(mgh_fcn, "SET STR", {double(mode.strategy)}), 0);
            const int code = mode.tol > 0 ? command(mgh_fcn, "MIGRAD", {0, mode.tol})
                                          : command(mgh_fcn, "MIGRAD");
            const double rhotol = 0.005 * (mode.tol > 0 ? mode.tol : 0.1);
            const Vec x = point(n);
            const Fn f = [&](const Vec& y) { return mgh::f_of(p, y.data()); };
            const Truth t = truth_at(f, x, fd::steps_for(x), 1.0);
            if (code == mn_ok) {
                EXPECT_TRUE(t.pd) << where << ": CONVERGED where the Hessian is not positive-definite";
                EXPECT_LT(t.edm, 2 * rhotol) << where << ": CONVERGED away from the minimum";
            } else {
                // (at a singular minimum any point near it may look like one)
                EXPECT_FALSE(!p.singular && t.pd && t.edm < 0.2 * rhotol)
                    << where << ": failed at a minimum";
            }
            if (code != mn_ok || !t.pd || p.singular || t.cond > 1e4) continue;
            ASSERT_EQ(command(mgh_fcn, "HESSE"), 0) << where;
            for (int k = 0; k < n; ++k) {
                const double want = std::sqrt(t.cov[std::size_t(k)][std::size_t(k)]);
                EXPECT_NEAR(error(k + 1), want, 0.01 * want) << where << " error " << k + 1;
            }
        }
    }
}

// The tight tolerance that ended FAILED at their minima.
TEST_F(Verdicts, TightToleranceConvergesWhereTheMinimumIsReached)
{
    for (const mgh::Problem& p : mgh::problems()) {
        if (p.name.rfind("Penalty", 0) != 0 && p.name != "Trigonometric 10" &&
            p.name != "Kowalik-Osborne")
            continue;
        define_problem(p);
        EXPECT_EQ(command(mgh_fcn, "MIGRAD", {0, 0.001}), mn_ok) << p.name;
        const double f = mgh::f_of(p, point(static_cast<int>(p.start.size())).data());
        double near = HUGE_VAL;
        for (double m : p.minima) near = std::min(near, std::fabs(f - m));
        EXPECT_LT(near, 5e-5) << p.name << " ends at " << f;
    }
}

// SIMPLEX claims convergence only at a minimum: a collapsed simplex in the Rosenbrock valley
// (f 4.01 after 19 calls) and 21 of the problems' stalls were called converged.
TEST_F(Verdicts, SimplexClaimsOnlyMinima)
{
    for (const mgh::Problem& p : mgh::problems()) {
        define_problem(p);
        const int n = static_cast<int>(p.start.size());
        const std::size_t mark = out().size();
        const int code = command(mgh_fcn, "SIMPLEX");
        const bool says = contains(out_from(mark), " SIMPLEX MINIMIZATION HAS CONVERGED.");
        EXPECT_EQ(says, code == mn_ok) << p.name;
        if (code != mn_ok) continue;
        const Vec x = point(n);
        const Fn f = [&](const Vec& y) { return mgh::f_of(p, y.data()); };
        const Truth t = truth_at(f, x, fd::steps_for(x), 1.0);
        EXPECT_TRUE(t.pd) << p.name;
        EXPECT_LT(t.edm, 0.2) << p.name;   // tolerance 0.1 UP
    }
    const auto all = mgh::problems();
    define_problem(all[0]);
    const std::size_t mark = out().size();
    EXPECT_EQ(command(mgh_fcn, "SIMPLEX", {60}), mn_abnormal);
    EXPECT_FALSE(contains(out_from(mark), "SIMPLEX MINIMIZATION HAS CONVERGED")) << out_from(mark);
}

// ---- HESSE's cost -------------------------------------------------------------------------
namespace {
// Six weakly coupled parameters and one strongly correlated pair (7, 8).
void coupled(int, double[], double& f, double x[], int, void*)
{
    f = 0;
    for (int k = 1; k <= 6; ++k) {
        const double d = (x[k] - k) / (0.1 * k);
        f += d * d + 0.1 * d * (x[k % 6 + 1] - (k % 6 + 1)) / (0.1 * (k % 6 + 1));
    }
    const double a = x[7] - 1, b = x[8] - 2;
    f += 100 * (a - b) * (a - b) + 0.01 * (a + b) * (a + b);
}
}  // namespace

// Once the steps are settled HESSE takes one value at the point, two per parameter and one
// per pair (two for a strongly correlated pair); it took two per pair.
TEST_F(Verdicts, HesseTakesOneValuePerPair)
{
    for (int k = 1; k <= 8; ++k) {
        const std::string name = "p" + std::to_string(k);
        define(k, name.c_str(), k <= 6 ? k + 0.05 : 0.5 * k, 0.1);
    }
    ASSERT_EQ(command(coupled, "MIGRAD"), mn_ok);
    ASSERT_EQ(command(coupled, "HESSE"), mn_ok);
    const int before = mn7cnv.nfcn;
    ASSERT_EQ(command(coupled, "HESSE"), mn_ok);
    EXPECT_EQ(mn7cnv.nfcn - before, 1 + 2 * 8 + 8 * 7 / 2 + 1);
}

// ---- muSR-shaped fits ---------------------------------------------------------------------
namespace {

// One histogram: N0 exp(-t/tau) (1 + A exp(-lambda t) cos(2 pi f t + phi)), Poisson counts.
constexpr int musr_bins = 1024;
constexpr double musr_dt = 0.01, musr_tau = 2.19714;
double musr_model(const double* p, double t)
{
    return p[0] * std::exp(-t / musr_tau)
           * (1 + p[1] * std::exp(-p[2] * t) * std::cos(2 * M_PI * p[3] * t + p[4]));
}
const std::vector<double>& musr_counts()
{
    static const std::vector<double> n = [] {
        const double truth[5] = {800, 0.25, 0.37, 1.5, 0.3};
        std::mt19937 gen(20261212);
        std::vector<double> v(musr_bins);
        for (int i = 0; i < musr_bins; ++i) {
            std::poisson_distribution<int> pd(musr_model(truth, (i + 0.5) * musr_dt));
            v[static_cast<std::size_t>(i)] = pd(gen);
        }
        return v;
    }();
    return n;
}
double musr_chisq(const double* p)
{
    const auto& n = musr_counts();
    double s = 0;
    for (int i = 0; i < musr_bins; ++i) {
        const double y = n[static_cast<std::size_t>(i)];
        const double r = y - musr_model(p, (i + 0.5) * musr_dt);
        s += r * r / std::max(y, 1.0);
    }
    return s;
}
void musr_fcn(int, double[], double& f, double x[], int, void*) { f = musr_chisq(x + 1); }

// The profile: the chi-square minimised over the others with parameter k held at v, by
// Gauss-Newton steps on the residuals (the test's own minimiser), from x.
double profile(int k, double v, Vec x)
{
    x[std::size_t(k)] = v;
    const auto& n = musr_counts();
    double fprev = musr_chisq(x.data());
    for (int it = 0; it < 50; ++it) {
        Matrix jtj(5, Vec(5, 0.0));
        Vec jtr(5, 0.0);
        for (int i = 0; i < musr_bins; ++i) {
            const double t = (i + 0.5) * musr_dt, w = 1 / std::sqrt(std::max(n[std::size_t(i)], 1.0));
            const double m0 = musr_model(x.data(), t);
            double d[5] = {};
            for (int j = 0; j < 5; ++j) {
                if (j == k) continue;
                Vec y = x;
                const double h = 1e-7 * std::max(std::fabs(x[std::size_t(j)]), 1e-3);
                y[std::size_t(j)] += h;
                d[j] = w * (musr_model(y.data(), t) - m0) / h;
            }
            const double r = w * (n[std::size_t(i)] - m0);
            for (int a = 0; a < 5; ++a) {
                jtr[std::size_t(a)] += d[a] * r;
                for (int b = 0; b < 5; ++b) jtj[std::size_t(a)][std::size_t(b)] += d[a] * d[b];
            }
        }
        jtj[std::size_t(k)][std::size_t(k)] = 1;
        Matrix l;
        if (!cholesky(jtj, l)) break;
        const Matrix inv = inverse_pd(l);
        Vec step(5, 0.0);
        for (int a = 0; a < 5; ++a)
            for (int b = 0; b < 5; ++b) step[std::size_t(a)] += inv[std::size_t(a)][std::size_t(b)] * jtr[std::size_t(b)];
        for (int a = 0; a < 5; ++a) x[std::size_t(a)] += step[std::size_t(a)];
        const double f = musr_chisq(x.data());
        if (std::fabs(fprev - f) < 1e-10) return f;
        fprev = f;
    }
    return fprev;
}

// Where the profile of k rises by 1 on the side sign, by the Illinois false position method
// from a bracket [0.5 e, 2 e] around the minimum xm.
double crossing(int k, int sign, const Vec& xm, double fmin, double e)
{
    const double c = xm[std::size_t(k)];
    auto g = [&](double d) { return profile(k, c + sign * d, xm) - fmin - 1; };
    double a = 0.5 * e, b = 2 * e, ga = g(a), gb = g(b);
    int side = 0;
    for (int it = 0; it < 60 && std::fabs(b - a) > 1e-7 * e; ++it) {
        const double m = (a * gb - b * ga) / (gb - ga), gm = g(m);
        if ((gm < 0) == (ga < 0)) {
            a = m; ga = gm;
            if (side == -1) gb *= 0.5;
            side = -1;
        } else {
            b = m; gb = gm;
            if (side == 1) ga *= 0.5;
            side = 1;
        }
    }
    return sign * 0.5 * (a + b);
}

}  // namespace

// Without and with limits (the rate started below its lower limit, whose value was parked on
// the limit, CONVERGED 5.7 above the minimum): MIGRAD converges at the free minimum, HESSE's
// errors are those of the Richardson Hessian within 1%, every MINOS end is within 1% of the
// profile crossing.
TEST_F(Verdicts, MusrFitsAgainstHessianAndProfile)
{
    const char* names[5] = {"N0", "Asym", "Rate", "Freq", "Phase"};
    const double start[5] = {780, 0.22, 0.3, 1.49, 0.25};
    const double step[5] = {10, 0.01, 0.02, 0.01, 0.05};
    double free_min = 0;
    Vec free_x;
    for (const bool limits : {false, true}) {
        mninit(5, mn_test_unit, 7);
        for (int k = 0; k < 5; ++k) {
            const bool lim = limits && k == 2;
            define(k + 1, names[k], start[k], step[k], lim ? 0.345 : 0, lim ? 5 : 0);
        }
        ASSERT_EQ(command(musr_fcn, "SETEPS", {9e-15}), 0);
        const std::string where = limits ? "with limits" : "free";
        ASSERT_EQ(command(musr_fcn, "MIGRAD"), mn_ok) << where;
        ASSERT_EQ(command(musr_fcn, "HESSE"), mn_ok) << where;
        const Vec x = point(5);
        const double fmin = musr_chisq(x.data());
        if (!limits) {
            free_min = fmin;
            free_x = x;
        } else {
            EXPECT_NEAR(fmin, free_min, 1e-3) << "the limited fit stopped short of the minimum";
            EXPECT_GT(x[2], 0.35);
        }
        const Fn f = [](const Vec& y) { return musr_chisq(y.data()); };
        Vec h(5);
        for (int k = 0; k < 5; ++k) h[std::size_t(k)] = 0.3 * error(k + 1);
        const Truth t = truth_at(f, x, h, 1.0);
        ASSERT_TRUE(t.pd) << where;
        EXPECT_LT(t.edm, 1e-3) << where;
        for (int k = 0; k < 5; ++k) {
            const double want = std::sqrt(t.cov[std::size_t(k)][std::size_t(k)]);
            EXPECT_NEAR(error(k + 1), want, 0.01 * want) << where << ' ' << names[k];
        }
        ASSERT_EQ(command(musr_fcn, "MINOS"), mn_ok) << where;
        for (int k = 0; k < 5; ++k) {
            double ep, em, eparab, gcc;
            mnerrs(k + 1, ep, em, eparab, gcc);
            const double up = crossing(k, 1, x, fmin, error(k + 1));
            const double down = crossing(k, -1, x, fmin, error(k + 1));
            EXPECT_NEAR(ep, up, 0.01 * up) << where << ' ' << names[k] << " +";
            EXPECT_NEAR(em, down, 0.01 * std::fabs(down)) << where << ' ' << names[k] << " -";
        }
    }
}

// A replay starts from the previous errors as steps: the errors of replay after replay stay
// within 0.1% of the first replay's (they wandered 0.6% over ten), also for a
// saturating curve a (1 - exp(-b t)) over 15 points, whose two parameters are correlated
// 0.999 (one replay changed an error from 0.0404 to 0.0170): its errors stay within 1% of the
// test's own Richardson Hessian at each replay's minimum.
namespace {
constexpr int sat_n = 15;
double sat_y(int i)
{
    const double t = 0.1 * (i + 1);
    return 2 * (1 - std::exp(-0.3 * t)) + 0.01 * std::sin(1.7 * i);
}
double sat_chisq(const double* x)
{
    double f = 0;
    for (int i = 0; i < sat_n; ++i) {
        const double r = (sat_y(i) - x[0] * (1 - std::exp(-x[1] * 0.1 * (i + 1)))) / 0.01;
        f += r * r;
    }
    return f;
}
void sat_fcn(int, double[], double& f, double x[], int, void*) { f = sat_chisq(x + 1); }
}  // namespace

TEST_F(Verdicts, ReplayOfAReplayKeepsTheErrors)
{
    struct Fit { mnfcn fcn; int n; Vec x, e; };
    Fit fits[] = {{musr_fcn, 5, {780, 0.22, 0.4, 1.49, 0.25}, {10, 0.01, 0.02, 0.01, 0.05}},
                  {sat_fcn, 2, {1.5, 0.5}, {0.1, 0.05}}};
    for (Fit& fit : fits) {
        Vec first;
        for (int gen = 0; gen < 10; ++gen) {
            mninit(5, mn_test_unit, 7);
            for (int k = 0; k < fit.n; ++k) {
                const std::string name = "p" + std::to_string(k + 1);
                define(k + 1, name.c_str(), fit.x[std::size_t(k)], fit.e[std::size_t(k)]);
            }
            ASSERT_EQ(command(fit.fcn, "SETEPS", {9e-15}), 0);
            ASSERT_EQ(command(fit.fcn, "MIGRAD"), mn_ok);
            ASSERT_EQ(command(fit.fcn, "HESSE"), mn_ok);
            fit.x = point(fit.n);
            for (int k = 0; k < fit.n; ++k) fit.e[std::size_t(k)] = error(k + 1);
            if (gen == 0) continue;   // the fit itself; its replays are compared
            if (gen == 1) first = fit.e;
            // Along the valley of the correlated pair each replay's minimum lies elsewhere
            // within the tolerance, and its errors with it: they are checked against the
            // second derivatives where that replay stopped.
            if (fit.fcn == sat_fcn) {
                const Fn f = [](const Vec& y) { return sat_chisq(y.data()); };
                const Truth t = truth_at(f, fit.x, {1e-3 * fit.x[0], 1e-3 * fit.x[1]}, 1.0);
                ASSERT_TRUE(t.pd);
                EXPECT_GT(std::fabs(t.cov[0][1]) / std::sqrt(t.cov[0][0] * t.cov[1][1]), 0.99);
                for (int k = 0; k < 2; ++k) {
                    const double want = std::sqrt(t.cov[std::size_t(k)][std::size_t(k)]);
                    EXPECT_NEAR(fit.e[std::size_t(k)], want, 0.01 * want) << "replay " << gen;
                }
                continue;
            }
            for (int k = 0; k < fit.n; ++k)
                EXPECT_NEAR(fit.e[std::size_t(k)], first[std::size_t(k)], 1e-3 * first[std::size_t(k)])
                    << "generation " << gen << " parameter " << k + 1;
        }
    }
}
