// mgh_problems.h -- unconstrained least-squares test problems with their published standard
// starts and minima (More, Garbow and Hillstrom, ACM TOMS 7 (1981) 17-41), f = sum of the
// squares of the residuals r_i(x).
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace mgh {

using Vec = std::vector<double>;

// Each entry pairs a residual function with its starting point, and the length of start fixes how
// many parameters res reads; minima and singular only describe the problem and are not used by
// f_of.
struct Problem {
    std::string name;
    Vec start;
    Vec minima;     // known values of f at minima (the global first)
    bool singular;  // the Hessian at the minimum is singular (no errors to check)
    // Fills r with the residuals at x. Callers may hand in an empty vector, so every lambda sizes
    // r itself by resize, assign or a braced list. The count of residuals may exceed the count of
    // parameters: Bard has 15 for 3.
    std::function<void(const double* x, Vec& r)> res;
};

// Sums the squared residuals, building a fresh vector on each call. At the Rosenbrock start (-1.2,
// 1), r = {10 (1 - 1.44), 2.2} = {-4.4, 2.2}, so f = 19.36 + 4.84 = 24.2.
inline double f_of(const Problem& p, const double* x)
{
    Vec r;
    p.res(x, r);
    double f = 0;
    for (double v : r) f += v * v;
    return f;
}

// Builds the whole list anew on each call, in push_back order. The starts and data tables are
// fixed, so repeated calls give equal problems.
inline std::vector<Problem> problems()
{
    std::vector<Problem> p;
    p.push_back({"Rosenbrock", {-1.2, 1}, {0}, false, [](const double* x, Vec& r) {
                     r = {10 * (x[1] - x[0] * x[0]), 1 - x[0]};
                 }});
    p.push_back({"Freudenstein-Roth", {0.5, -2}, {0, 48.9842536792}, false,
                 [](const double* x, Vec& r) {
                     // The cubics are in nested form: ((5 - x1) x1 - 2) x1 = -x1^3 + 5 x1^2 - 2
                     // x1, and ((x1 + 1) x1 - 14) x1 = x1^3 + x1^2 - 14 x1.
                     r = {-13 + x[0] + ((5 - x[1]) * x[1] - 2) * x[1],
                          -29 + x[0] + ((x[1] + 1) * x[1] - 14) * x[1]};
                 }});
    p.push_back({"Beale", {1, 1}, {0}, false, [](const double* x, Vec& r) {
                     const double y[3] = {1.5, 2.25, 2.625};
                     r.resize(3);
                     // For i = 0, 1, 2 the powers of x1 are 1, 2 and 3.
                     for (int i = 0; i < 3; ++i) r[i] = y[i] - x[0] * (1 - std::pow(x[1], i + 1));
                 }});
    p.push_back({"Jennrich-Sampson", {0.3, 0.4}, {124.362182355}, false,
                 [](const double* x, Vec& r) {
                     r.resize(10);
                     for (int i = 1; i <= 10; ++i)
                         r[i - 1] = 2 + 2 * i - (std::exp(i * x[0]) + std::exp(i * x[1]));
                 }});
    p.push_back({"Helical valley", {-1, 0, 0}, {0}, false, [](const double* x, Vec& r) {
                     // atan of the ratio lies in (-pi/2, pi/2), so th falls in (-1/4, 1/4), and
                     // the shift puts the left half-plane in (1/4, 3/4). At the start (-1, 0, 0)
                     // the ratio is -0, so th = 0.5, r = {-50, 0, 0} and f = 2500. With x0 = 0 and
                     // x1 nonzero, atan(+-inf) gives +-pi/2.
                     double th = std::atan(x[1] / x[0]) / (2 * M_PI);
                     if (x[0] < 0) th += 0.5;
                     r = {10 * (x[2] - 10 * th), 10 * (std::sqrt(x[0] * x[0] + x[1] * x[1]) - 1),
                          x[2]};
                 }});
    p.push_back({"Bard", {1, 1, 1}, {8.21487730657e-3, 17.4286}, false,
                 [](const double* x, Vec& r) {
                     const double y[15] = {0.14, 0.18, 0.22, 0.25, 0.29, 0.32, 0.35, 0.39,
                                           0.37, 0.58, 0.73, 0.96, 1.34, 2.10, 4.39};
                     r.resize(15);
                     for (int i = 1; i <= 15; ++i) {
                         // u counts up and v counts down, and w is the smaller of the two: i = 1
                         // gives u = 1, v = 15, w = 1; i = 8 gives 8, 8, 8; i = 15 gives 15, 1, 1.
                         const double u = i, v = 16 - i, w = std::min(u, v);
                         r[i - 1] = y[i - 1] - (x[0] + u / (v * x[1] + w * x[2]));
                     }
                 }});
    p.push_back({"Gaussian", {0.4, 1, 0}, {1.12793276962e-8}, false,
                 [](const double* x, Vec& r) {
                     const double y[15] = {0.0009, 0.0044, 0.0175, 0.0540, 0.1295,
                                           0.2420, 0.3521, 0.3989, 0.3521, 0.2420,
                                           0.1295, 0.0540, 0.0175, 0.0044, 0.0009};
                     r.resize(15);
                     for (int i = 1; i <= 15; ++i) {
                         // t runs from 3.5 at i = 1 down to -3.5 at i = 15 in steps of 0.5, and x2
                         // shifts the peak centre.
                         const double t = (8.0 - i) / 2, d = t - x[2];
                         r[i - 1] = x[0] * std::exp(-x[1] * d * d / 2) - y[i - 1];
                     }
                 }});
    p.push_back({"Meyer", {0.02, 4000, 250}, {87.9458551718}, false,
                 [](const double* x, Vec& r) {
                     const double y[16] = {34780, 28610, 23650, 19630, 16370, 13720,
                                           11540, 9744,  8261,  7030,  6005,  5147,
                                           4427,  3820,  3307,  2872};
                     r.resize(16);
                     for (int i = 1; i <= 16; ++i)
                         r[i - 1] = x[0] * std::exp(x[1] / (45.0 + 5 * i + x[2])) - y[i - 1];
                 }});
    p.push_back({"Box 3D", {0, 10, 20}, {0}, false, [](const double* x, Vec& r) {
                     r.resize(10);
                     for (int i = 1; i <= 10; ++i) {
                         const double t = 0.1 * i;
                         // t takes 0.1 to 1.0. x2 scales a difference of exponentials that does
                         // not depend on x, so x0 = 1, x1 = 10, x2 = 1 gives r = 0.
                         r[i - 1] = std::exp(-t * x[0]) - std::exp(-t * x[1])
                                    - x[2] * (std::exp(-t) - std::exp(-10 * t));
                     }
                 }});
    // All four residuals vanish only at the origin. The last two are squares whose gradients are
    // zero there, so the Jacobian has rank 2 and the Hessian is singular, as the flag records.
    p.push_back({"Powell singular", {3, -1, 0, 1}, {0}, true, [](const double* x, Vec& r) {
                     r = {x[0] + 10 * x[1], std::sqrt(5.0) * (x[2] - x[3]),
                          (x[1] - 2 * x[2]) * (x[1] - 2 * x[2]),
                          std::sqrt(10.0) * (x[0] - x[3]) * (x[0] - x[3])};
                 }});
    p.push_back({"Wood", {-3, -1, -3, -1}, {0}, false, [](const double* x, Vec& r) {
                     // The square-root factors make the squared terms weigh 90, 10 and 1/10 in f.
                     r = {10 * (x[1] - x[0] * x[0]), 1 - x[0],
                          std::sqrt(90.0) * (x[3] - x[2] * x[2]), 1 - x[2],
                          std::sqrt(10.0) * (x[1] + x[3] - 2), (x[1] - x[3]) / std::sqrt(10.0)};
                 }});
    p.push_back({"Kowalik-Osborne", {0.25, 0.39, 0.415, 0.39}, {3.07505603849e-4, 1.02734e-3},
                 false, [](const double* x, Vec& r) {
                     const double y[11] = {0.1957, 0.1947, 0.1735, 0.1600, 0.0844, 0.0627,
                                           0.0456, 0.0342, 0.0323, 0.0235, 0.0246};
                     const double u[11] = {4, 2, 1, 0.5, 0.25, 0.167, 0.125, 0.1, 0.0833, 0.0714,
                                           0.0625};
                     r.resize(11);
                     for (int i = 0; i < 11; ++i)
                         r[i] = y[i] - x[0] * (u[i] * u[i] + u[i] * x[1])
                                           / (u[i] * u[i] + u[i] * x[2] + x[3]);
                 }});
    p.push_back({"Brown-Dennis", {25, 5, -5, -1}, {85822.2016263}, false,
                 [](const double* x, Vec& r) {
                     r.resize(20);
                     for (int i = 1; i <= 20; ++i) {
                         const double t = i / 5.0;
                         const double a = x[0] + t * x[1] - std::exp(t);
                         const double b = x[2] + x[3] * std::sin(t) - std::cos(t);
                         // Each residual is itself a sum of two squares, so f is quartic in a and
                         // b and its minimum stays well above zero.
                         r[i - 1] = a * a + b * b;
                     }
                 }});
    p.push_back({"Osborne 1", {0.5, 1.5, -1, 0.01, 0.02}, {5.46489469748e-5}, false,
                 [](const double* x, Vec& r) {
                     const double y[33] = {0.844, 0.908, 0.932, 0.936, 0.925, 0.908, 0.881,
                                           0.850, 0.818, 0.784, 0.751, 0.718, 0.685, 0.658,
                                           0.628, 0.603, 0.580, 0.558, 0.538, 0.522, 0.506,
                                           0.490, 0.478, 0.467, 0.457, 0.448, 0.438, 0.431,
                                           0.424, 0.420, 0.414, 0.411, 0.406};
                     r.resize(33);
                     for (int i = 0; i < 33; ++i) {
                         // The sample times are t = 0, 10, ..., 320. x3 and x4 set two decay
                         // rates, and x0 is a constant offset.
                         const double t = 10.0 * i;
                         r[i] = y[i] - (x[0] + x[1] * std::exp(-t * x[3])
                                        + x[2] * std::exp(-t * x[4]));
                     }
                 }});
    p.push_back({"Biggs EXP6", {1, 2, 1, 1, 1, 1}, {5.65565e-3, 0, 0.306}, false,
                 [](const double* x, Vec& r) {
                     r.resize(13);
                     for (int i = 1; i <= 13; ++i) {
                         const double t = 0.1 * i;
                         // The data come from the model's own form. x = (1, 10, 1, 5, 4, 3)
                         // reproduces y exactly, which is the 0 in the listed minima.
                         const double y = std::exp(-t) - 5 * std::exp(-10 * t)
                                          + 3 * std::exp(-4 * t);
                         r[i - 1] = x[2] * std::exp(-t * x[0]) - x[3] * std::exp(-t * x[1])
                                    + x[5] * std::exp(-t * x[4]) - y;
                     }
                 }});
    p.push_back({"Watson 6", Vec(6, 0.0), {2.28767005355e-3}, false,
                 [](const double* x, Vec& r) {
                     const int n = 6;
                     r.resize(31);
                     for (int i = 1; i <= 29; ++i) {
                         const double t = i / 29.0;
                         double s1 = 0, s2 = 0;
                         // s1 is the derivative of the polynomial s2 = sum x_j t^(j-1), so each
                         // residual is p'(t) - p(t)^2 - 1. At the all-zero start, the 29 residuals
                         // are -1, r[29] = 0 and r[30] = -1, so f = 30.
                         for (int j = 2; j <= n; ++j) s1 += (j - 1) * x[j - 1] * std::pow(t, j - 2);
                         for (int j = 1; j <= n; ++j) s2 += x[j - 1] * std::pow(t, j - 1);
                         r[i - 1] = s1 - s2 * s2 - 1;
                     }
                     r[29] = x[0];
                     r[30] = x[1] - x[0] * x[0] - 1;
                 }});
    // The start is 1, 2, ..., n. The minimum value is chosen by n == 4, and any other n gets the
    // second figure, so the list calls this only with 4 and 10. n is captured by value, so each
    // problem keeps its own size.
    auto penalty1 = [](int n) {
        Vec s(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j) s[j] = j + 1;
        return Problem{"Penalty I " + std::to_string(n), s,
                       {n == 4 ? 2.24997824843e-5 : 7.08765146709e-5}, false,
                       [n](const double* x, Vec& r) {
                           r.resize(static_cast<std::size_t>(n) + 1);
                           double q = 0;
                           for (int i = 0; i < n; ++i) {
                               r[i] = std::sqrt(1e-5) * (x[i] - 1);
                               q += x[i] * x[i];
                           }
                           r[n] = q - 0.25;
                       }};
    };
    p.push_back(penalty1(4));
    p.push_back(penalty1(10));
    auto penalty2 = [](int n) {
        return Problem{"Penalty II " + std::to_string(n), Vec(static_cast<std::size_t>(n), 0.5),
                       {n == 4 ? 9.37629300514e-6 : 2.93660499e-4}, false,
                       [n](const double* x, Vec& r) {
                           const double a = std::sqrt(1e-5);
                           // The 2n slots fill as follows: r[0] first, the first loop fills
                           // r[1..n-1], the second fills r[n..2n-2] from x[1..n-1], and the
                           // weighted norm takes r[2n-1]. For n = 4 that is 1 + 3 + 3 + 1 = 8.
                           r.assign(static_cast<std::size_t>(2 * n), 0.0);
                           r[0] = x[0] - 0.2;
                           for (int i = 2; i <= n; ++i) {
                               const double y = std::exp(i / 10.0) + std::exp((i - 1) / 10.0);
                               r[i - 1] = a * (std::exp(x[i - 1] / 10) + std::exp(x[i - 2] / 10) - y);
                           }
                           for (int i = n + 1; i < 2 * n; ++i)
                               r[i - 1] = a * (std::exp(x[i - n] / 10) - std::exp(-0.1));
                           double q = 0;
                           // The weights fall from n for x[0] down to 1 for x[n-1].
                           for (int j = 1; j <= n; ++j) q += (n - j + 1) * x[j - 1] * x[j - 1];
                           r[2 * n - 1] = q - 1;
                       }};
    };
    p.push_back(penalty2(4));
    p.push_back(penalty2(10));
    auto trig = [](int n) {
        return Problem{"Trigonometric " + std::to_string(n), Vec(static_cast<std::size_t>(n), 1.0 / n),
                       {0, 2.79506e-5}, false, [n](const double* x, Vec& r) {
                           double c = 0;
                           // Every residual shares the sum of cosines over all parameters, so each
                           // one depends on every x_j.
                           for (int j = 0; j < n; ++j) c += std::cos(x[j]);
                           r.resize(static_cast<std::size_t>(n));
                           for (int i = 1; i <= n; ++i)
                               r[i - 1] = n - c + i * (1 - std::cos(x[i - 1])) - std::sin(x[i - 1]);
                       }};
    };
    p.push_back(trig(10));
    // The start is x_j = 1 - j/6, so the third entry 0.5 is 1 - 3/6 and the last is 1 - 6/6 = 0.
    p.push_back({"Variably dimensioned 6", {1 - 1 / 6.0, 1 - 2 / 6.0, 0.5, 1 - 4 / 6.0,
                                             1 - 5 / 6.0, 0},
                 {0}, false, [](const double* x, Vec& r) {
                     const int n = 6;
                     double s = 0;
                     r.resize(n + 2);
                     for (int j = 1; j <= n; ++j) {
                         r[j - 1] = x[j - 1] - 1;
                         s += j * (x[j - 1] - 1);
                     }
                     // The two extra residuals add s^2 + s^4 to f, where s is the weighted sum of
                     // x_j - 1. All ones gives f = 0.
                     r[n] = s;
                     r[n + 1] = s * s;
                 }});
    p.push_back({"Brown almost-linear 5", Vec(5, 0.5), {0, 1}, false,
                 [](const double* x, Vec& r) {
                     const int n = 5;
                     double s = 0, pr = 1;
                     for (int j = 0; j < n; ++j) { s += x[j]; pr *= x[j]; }
                     r.resize(n);
                     // At all ones, s = 5 and each of the first four residuals is 1 + 5 - 6 = 0,
                     // and the product is 1, giving the minimum 0.
                     for (int i = 0; i < n - 1; ++i) r[i] = x[i] + s - (n + 1);
                     r[n - 1] = pr - 1;
                 }});
    // The empty start is replaced by the block below right after this push_back.
    p.push_back({"Discrete boundary value 8", {}, {0}, false, [](const double* x, Vec& r) {
                     const int n = 8;
                     const double h = 1.0 / (n + 1);
                     r.resize(n);
                     for (int i = 1; i <= n; ++i) {
                         // Neighbours past either end count as zero, which sets the boundary
                         // values of the discretised problem.
                         const double t = i * h, xl = i > 1 ? x[i - 2] : 0, xr = i < n ? x[i] : 0;
                         r[i - 1] = 2 * x[i - 1] - xl - xr
                                    + h * h * std::pow(x[i - 1] + t + 1, 3) / 2;
                     }
                 }});
    {
        Vec s(8);
        // s_i = t (t - 1) with t = i/9. For example, i = 1 gives (1/9)(-8/9) = -8/81.
        for (int i = 1; i <= 8; ++i) s[i - 1] = (i / 9.0) * (i / 9.0 - 1);
        // p.back() is the boundary problem only while this block follows its push_back directly.
        // Moving a push_back between them would overwrite the wrong start.
        p.back().start = s;
    }
    p.push_back({"Broyden tridiagonal 8", Vec(8, -1.0), {0}, false, [](const double* x, Vec& r) {
                     const int n = 8;
                     r.resize(n);
                     for (int i = 0; i < n; ++i) {
                         // As in the boundary problem, missing neighbours at the ends are zero.
                         // Note the 2 on the right neighbour only.
                         const double xl = i > 0 ? x[i - 1] : 0, xr = i < n - 1 ? x[i + 1] : 0;
                         r[i] = (3 - 2 * x[i]) * x[i] - xl - 2 * xr + 1;
                     }
                 }});
    p.push_back({"Linear full rank 5", Vec(5, 1.0), {5}, false, [](const double* x, Vec& r) {
                     const int n = 5, m = 10;
                     double s = 0;
                     for (int j = 0; j < n; ++j) s += x[j];
                     r.resize(m);
                     // Past the fifth residual only -2s/m - 1 remains. At the all-ones start, s =
                     // 5, so r = -1 five times and -2 five times, and f = 5 + 20 = 25, against a
                     // minimum of 5.
                     for (int i = 0; i < m; ++i) r[i] = (i < n ? x[i] : 0) - 2.0 * s / m - 1;
                 }});
    return p;
}

}  // namespace mgh
