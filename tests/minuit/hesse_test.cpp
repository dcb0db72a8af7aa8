// HESSE's second derivatives against analytic Hessians: the problems of the iminuit
// comparison (bench/mn_problems.h), at the point MIGRAD reaches and at a fixed point of the
// strongly correlated Rosenbrock valley.

#include <cmath>
#include <string>
#include <vector>

#include "../../bench/mn_problems.h"
#include "fit_loop.h"
#include "mn_test.h"

namespace {

using Matrix = std::vector<std::vector<double>>;

// Gauss-Jordan inverse with partial pivoting (the reference's own, not the engine's).
Matrix inverse(Matrix a)
{
    const std::size_t n = a.size();
    Matrix b(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) b[i][i] = 1;
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        std::swap(a[c], a[p]);
        std::swap(b[c], b[p]);
        const double d = a[c][c];
        for (std::size_t k = 0; k < n; ++k) a[c][k] /= d, b[c][k] /= d;
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            const double m = a[r][c];
            for (std::size_t k = 0; k < n; ++k) a[r][k] -= m * a[c][k], b[r][k] -= m * b[c][k];
        }
    }
    return b;
}

// ---- analytic second derivatives of the comparison problems at x ---------------------------

Matrix line_hessian(const double*)
{
    Matrix h(2, std::vector<double>(2, 0.0));
    for (int i = 0; i < 20; ++i) {
        const double d[2] = {1.0, static_cast<double>(i)};
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) h[j][k] += 2 * d[j] * d[k] / (0.2 * 0.2);
    }
    return h;
}

Matrix gauss_nll_hessian(const double* x)
{
    const double mu = x[0], sg = x[1];
    double s1 = 0, s2 = 0;
    for (int i = 0; i < 50; ++i) {
        const double d = 5.0 + 2.0 * mnp::wiggle(i) - mu;
        s1 += d;
        s2 += d * d;
    }
    return {{50 / (sg * sg), 2 * s1 / (sg * sg * sg)},
            {2 * s1 / (sg * sg * sg), 3 * s2 / std::pow(sg, 4) - 50 / (sg * sg)}};
}

Matrix rosenbrock_hessian(const double* x)
{
    return {{1200 * x[0] * x[0] - 400 * x[1] + 2, -400 * x[0]}, {-400 * x[0], 200}};
}

// Chi-square of A exp(-l t) cos(2 pi nu t + phi) + B: 2 sum (m_a m_b - r m_ab) / s^2.
Matrix musr_hessian(const double* x)
{
    const double truth[5] = {0.22, 0.35, 1.36, 0.3, 0.02};
    const double a = x[0], l = x[1], nu = x[2], phi = x[3];
    Matrix h(5, std::vector<double>(5, 0.0));
    for (int i = 0; i < 200; ++i) {
        const double t = 0.05 * i, sg = 0.01 * std::exp(0.05 * t);
        const double y = mnp::musr_model(truth, t) + sg * mnp::wiggle(i);
        const double w = 2 * M_PI * t, e = std::exp(-l * t);
        const double c = std::cos(w * nu + phi), s = std::sin(w * nu + phi);
        const double r = y - mnp::musr_model(x, t);
        const double d1[5] = {e * c, -t * a * e * c, -w * a * e * s, -a * e * s, 1};
        double d2[5][5] = {};
        d2[0][1] = -t * e * c;
        d2[0][2] = -w * e * s;
        d2[0][3] = -e * s;
        d2[1][1] = t * t * a * e * c;
        d2[1][2] = t * w * a * e * s;
        d2[1][3] = t * a * e * s;
        d2[2][2] = -w * w * a * e * c;
        d2[2][3] = -w * a * e * c;
        d2[3][3] = -a * e * c;
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 5; ++k) {
                const double m2 = j <= k ? d2[j][k] : d2[k][j];
                h[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] +=
                    2 * (d1[j] * d1[k] - r * m2) / (sg * sg);
            }
    }
    return h;
}

struct Reference {
    const char* name;
    Matrix (*hessian)(const double* x);
};
constexpr Reference references[] = {
    {"line", line_hessian},
    {"gauss_nll", gauss_nll_hessian},
    {"rosenbrock", rosenbrock_hessian},
    {"musr", musr_hessian},
};

const MnProblem* current = nullptr;
void problem_fcn(int, double[], double& f, double x[], int, void*) { f = current->f(x + 1); }

}  // namespace

class Hesse : public MnTest {
protected:
    // The engine's covariance of the variable parameters 1..n against 2 UP H^-1 at the
    // engine's point, H analytic: errors within rel, every element within rel of
    // sqrt(c_ii c_jj).
    void expect_covariance(const char* where, const Reference& ref, int n, double up, double rel)
    {
        std::vector<double> x(static_cast<std::size_t>(n));
        for (int k = 1; k <= n; ++k) x[static_cast<std::size_t>(k - 1)] = value(k);
        Matrix want = inverse(ref.hessian(x.data()));
        for (auto& row : want)
            for (double& v : row) v *= 2 * up;
        std::vector<double> got(static_cast<std::size_t>(n * n));
        mnemat(got.data(), n);
        for (int i = 0; i < n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            EXPECT_NEAR(error(i + 1), std::sqrt(want[ii][ii]), rel * std::sqrt(want[ii][ii]))
                << where << ' ' << ref.name << " parameter " << i + 1;
            for (int j = 0; j <= i; ++j) {
                const auto jj = static_cast<std::size_t>(j);
                EXPECT_NEAR(got[ii * static_cast<std::size_t>(n) + jj], want[ii][jj],
                            rel * std::sqrt(want[ii][ii] * want[jj][jj]))
                    << where << ' ' << ref.name << " element " << i + 1 << ',' << j + 1;
            }
        }
    }
};

// At the point where MIGRAD stops in the Rosenbrock valley a one-sided mixed difference gave
// errors of 1.196 and 2.389 where 2 H^-1 gives 0.994 and 1.986.
TEST_F(Hesse, RosenbrockValleyPoint)
{
    define(1, "x", 0.99711257, 0.1);
    define(2, "y", 0.99417929, 0.1);
    current = &mnp::problems()[2];
    ASSERT_EQ(std::string(current->name), "rosenbrock");
    ASSERT_EQ(command(problem_fcn, "HESSE"), 0);
    EXPECT_EQ(mn7flg.isw[isw_covariance], cov_accurate);
    const double x[2] = {0.99711257, 0.99417929};
    const Matrix c = inverse(rosenbrock_hessian(x));
    EXPECT_NEAR(std::sqrt(2 * c[0][0]), 0.994, 0.001);  // the analytic figures themselves
    EXPECT_NEAR(std::sqrt(2 * c[1][1]), 1.986, 0.001);
    expect_covariance("HESSE", references[2], 2, 1.0, 0.005);
}

// Every problem of the iminuit comparison: MIGRAD alone (its closing verification is a full
// HESSE), then HESSE, each against the analytic matrix at the point reached.
TEST_F(Hesse, ComparisonProblemsMatchAnalyticMatrices)
{
    for (const Reference& ref : references) {
        const MnProblem* p = nullptr;
        for (const MnProblem& q : mnp::problems())
            if (std::string(q.name) == ref.name) p = &q;
        ASSERT_NE(p, nullptr) << ref.name;
        current = p;
        mninit(5, mn_test_unit, 7);
        const int n = static_cast<int>(p->start.size());
        for (int k = 0; k < n; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            define(k + 1, p->names[kk], p->start[kk], p->step[kk], p->lo[kk], p->hi[kk]);
        }
        ASSERT_EQ(command(problem_fcn, "SETERR", {p->up}), 0);
        ASSERT_EQ(command(problem_fcn, "MIGRAD"), 0) << ref.name;
        expect_covariance("MIGRAD", ref, n, p->up, 0.01);
        ASSERT_EQ(command(problem_fcn, "HESSE"), 0) << ref.name;
        EXPECT_EQ(mn7flg.isw[isw_covariance], cov_accurate) << ref.name;
        expect_covariance("HESSE", ref, n, p->up, 0.005);
    }
}

// x^2 + y^2 + x y + (x y)^2: at the origin 2 H^-1 = 2 [[2, 1], [1, 2]]^-1, while the mixed
// difference over steps h reads 1 + h^2. Steps of 1000 make the first guess of the second
// derivatives 2e-6: a second derivative that agrees with the one before must not end the
// cycles while the step still shrinks towards its aim.
namespace {
void coupled_quartic(int, double[], double& f, double x[], int, void*)
{
    const double a = x[1], b = x[2];
    f = a * a + b * b + a * b + a * a * b * b;
}
}  // namespace

TEST_F(Hesse, StepsSettleBeforeTheMixedTerms)
{
    define(1, "a", 0, 1000);
    define(2, "b", 0, 1000);
    ASSERT_EQ(command(coupled_quartic, "HESSE"), 0);
    const Matrix want = inverse({{2, 1}, {1, 2}});
    std::vector<double> got(4);
    mnemat(got.data(), 2);
    for (std::size_t i = 0; i < 2; ++i)
        for (std::size_t j = 0; j < 2; ++j)
            EXPECT_NEAR(got[i * 2 + j], 2 * want[i][j], 0.01 * 2 * want[0][0]) << i << ',' << j;
}

// ---- MIGRAD started at a minimum ------------------------------------------------------------
// A MIGRAD from the minimum HESSE has just verified may take a step of rounding noise; an
// update from that step spoiled the accurate matrix while keeping its status (errors up to
// 2.5 times too small on the linear problem). Now the matrix it returns is HESSE's within
// 1e-3, or its status no longer claims accuracy.
namespace {

// Linear least squares in 20 parameters: 60 points y_i = sum_j a_ij x_j + noise, a_ij
// overlapping bumps, so the parameters are correlated.
constexpr int lin_n = 20, lin_m = 60;
double lin_a(int i, int j)
{
    const double d = (i / 3.0 - j) / 1.5;
    return std::exp(-d * d) + 0.1 * mnp::wiggle(i * lin_n + j);
}
double lin_y(int i) { return 1.0 + 0.5 * std::sin(0.3 * i) + 0.05 * mnp::wiggle(7 * i + 3); }
constexpr double lin_sigma = 0.05;
double linear20(const double* x)
{
    double f = 0;
    for (int i = 0; i < lin_m; ++i) {
        double m = 0;
        for (int j = 0; j < lin_n; ++j) m += lin_a(i, j) * x[j];
        const double r = (lin_y(i) - m) / lin_sigma;
        f += r * r;
    }
    return f;
}
Matrix linear20_hessian(const double*)
{
    Matrix h(lin_n, std::vector<double>(lin_n, 0.0));
    for (int i = 0; i < lin_m; ++i)
        for (int j = 0; j < lin_n; ++j)
            for (int k = 0; k < lin_n; ++k)
                h[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] +=
                    2 * lin_a(i, j) * lin_a(i, k) / (lin_sigma * lin_sigma);
    return h;
}

// A Gaussian peak A exp(-(t - mu)^2 / (2 s^2)) on a flat background B, 80 points.
double peak_model(const double* x, double t)
{
    const double u = (t - x[1]) / x[2];
    return x[0] * std::exp(-0.5 * u * u) + x[3];
}
double peak_y(int i)
{
    const double truth[4] = {10, 4.2, 0.8, 1};
    const double t = 0.1 * i;
    return peak_model(truth, t) + 0.3 * mnp::wiggle(i);
}
double peak(const double* x)
{
    double f = 0;
    for (int i = 0; i < 80; ++i) {
        const double r = (peak_y(i) - peak_model(x, 0.1 * i)) / 0.3;
        f += r * r;
    }
    return f;
}
// 2 sum (m_a m_b - r m_ab) / s^2 with the model's derivatives written out.
Matrix peak_hessian(const double* x)
{
    const double a = x[0], mu = x[1], s = x[2];
    Matrix h(4, std::vector<double>(4, 0.0));
    for (int i = 0; i < 80; ++i) {
        const double t = 0.1 * i, u = (t - mu) / s, g = std::exp(-0.5 * u * u);
        const double r = peak_y(i) - peak_model(x, t);
        const double d1[4] = {g, a * g * u / s, a * g * u * u / s, 1};
        double d2[4][4] = {};
        d2[0][1] = g * u / s;
        d2[0][2] = g * u * u / s;
        d2[1][1] = a * g * (u * u - 1) / (s * s);
        d2[1][2] = a * g * u * (u * u - 2) / (s * s);
        d2[2][2] = a * g * u * u * (u * u - 3) / (s * s);
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) {
                const double m2 = j <= k ? d2[j][k] : d2[k][j];
                h[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] +=
                    2 * (d1[j] * d1[k] - r * m2) / (0.3 * 0.3);
            }
    }
    return h;
}

struct AtMinimum {
    const char* name;
    int n;
    double (*f)(const double* x);
    Matrix (*hessian)(const double* x);
    std::vector<double> start;
};
const AtMinimum at_minimum[] = {
    {"linear20", lin_n, linear20, linear20_hessian, std::vector<double>(lin_n, 0.5)},
    {"peak", 4, peak, peak_hessian, {8, 4, 1, 0.5}},
    {"musr", 5, mnp::musr, musr_hessian, {0.2, 0.5, 1.3, 0.0, 0.0}},
};
const AtMinimum* at_current = nullptr;
void at_minimum_fcn(int, double[], double& f, double x[], int, void*) { f = at_current->f(x + 1); }

}  // namespace

TEST_F(Hesse, MigradFromTheMinimumKeepsOrDisownsTheMatrix)
{
    for (const AtMinimum& p : at_minimum) {
        at_current = &p;
        mninit(5, mn_test_unit, 7);
        const int n = p.n;
        for (int k = 1; k <= n; ++k) {
            const std::string name = "p" + std::to_string(k);
            define(k, name.c_str(), p.start[static_cast<std::size_t>(k - 1)], 0.1);
        }
        const Reference ref{p.name, p.hessian};
        ASSERT_EQ(command(at_minimum_fcn, "SETEPS", {9e-15}), 0);  // the program's precision
        ASSERT_EQ(command(at_minimum_fcn, "MIGRAD"), 0) << p.name;
        ASSERT_EQ(command(at_minimum_fcn, "HESSE"), 0) << p.name;
        ASSERT_EQ(mn7flg.isw[isw_covariance], cov_accurate) << p.name;
        expect_covariance("HESSE", ref, n, 1.0, 1e-3);
        // Twice as the command, then as MINOS and IMPROVE minimise (no verification).
        for (int again = 1; again <= 3; ++again) {
            if (again < 3) {
                ASSERT_EQ(command(at_minimum_fcn, "MIGRAD"), 0) << p.name;
            } else {
                mn7cnv.itaur = 1;
                mnmigr(at_minimum_fcn, nullptr);
                mn7cnv.itaur = 0;
                ASSERT_EQ(mn7flg.isw[isw_convergence], conv_converged) << p.name;
            }
            if (mn7flg.isw[isw_covariance] < cov_accurate) continue;   // no claim of accuracy
            const std::string where = "MIGRAD " + std::to_string(again);
            expect_covariance(where.c_str(), ref, n, 1.0, 1e-3);
        }
    }
}

namespace {
// Nearly flat in both parameters: the sag HESSE aims at would need steps far beyond the
// quarter turn of a limited parameter's sine.
void flat_well(int, double[], double& f, double x[], int, void*)
{
    f = 1e-10 * ((x[1] - 5) * (x[1] - 5) + (x[2] - 1) * (x[2] - 1));
}
// Exactly flat within 2.3 of the middle of the limits (a quarter turn of 0.478), so the
// steps grow until they see a sag; the largest distance from the middle is recorded.
double widest = 0;
void flat_core(int, double[], double& f, double x[], int, void*)
{
    const double d = std::max(std::fabs(x[1] - 5) - 2.3, 0.0);
    widest = std::max(widest, std::fabs(x[1] - 5));
    f = 1e-10 * d * d + (x[2] - 1) * (x[2] - 1);
}
}  // namespace

// A limited parameter's internal value is an angle: HESSE's step in it stays at 0.5 at
// most, whatever the curvature asks, so its points never fold back over the sine; a free
// parameter's step is not held.
TEST_F(Hesse, LimitedStepCapped)
{
    define(1, "a", 5, 0.1, 0, 10);
    define(2, "b", 1, 0.1);
    command(flat_well, "HESSE");
    const double limited = std::fabs(mn7der.gstep[1]), free = std::fabs(mn7der.gstep[2]);
    EXPECT_LT(mn7der.gstep[1], 0.0);      // marked as a limited parameter's step
    EXPECT_LE(limited, 0.5);
    EXPECT_GE(limited, 0.4);              // the cap, not the curvature, chose it
    EXPECT_LE(std::fabs(mn7int.dirin[1]), 0.5);
    EXPECT_GT(free, 0.5);

    // a step grown to find any sag at all is held too: no point beyond a quarter turn of 0.5
    define(1, "a", 5, 0.1, 0, 10);
    widest = 0;
    command(flat_core, "HESSE");
    EXPECT_LE(std::fabs(mn7der.gstep[1]), 0.5);
    EXPECT_GT(widest, 2.3);
    EXPECT_LE(widest, 5 * std::sin(0.5) * (1 + 1e-12));
    // and so is the first step of a HESSE that starts from the curvature of the last
    widest = 0;
    command(flat_core, "HESSE");
    EXPECT_GT(widest, 2.3);
    EXPECT_LE(widest, 5 * std::sin(0.5) * (1 + 1e-12));
}
