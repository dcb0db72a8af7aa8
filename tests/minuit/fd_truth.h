// fd_truth.h -- what finite differences of the function alone say about a point: a
// Richardson Hessian, a central gradient, and from them whether the point is a minimum, its
// EDM, condition and 2 UP H^-1. The reference the engine's verdicts and errors are held to,
// in the tests and the bench alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

namespace fd {

using Vec = std::vector<double>;
using Matrix = std::vector<Vec>;
using Fn = std::function<double(const Vec&)>;

// Central second differences at steps h and h/2, extrapolated (Richardson).
inline Matrix richardson_hessian(const Fn& f, const Vec& x0, const Vec& h)
{
    const std::size_t n = x0.size();
    auto second = [&](std::size_t i, std::size_t j, double s) {
        auto at = [&](double si, double sj) {
            Vec y = x0;
            y[i] += si * s * h[i];
            y[j] += sj * s * h[j];
            return f(y);
        };
        if (i == j) return (at(1, 0) - 2 * f(x0) + at(-1, 0)) / (s * s * h[i] * h[i]);
        return (at(1, 1) - at(1, -1) - at(-1, 1) + at(-1, -1)) / (4 * s * s * h[i] * h[j]);
    };
    Matrix m(n, Vec(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j <= i; ++j)
            m[i][j] = m[j][i] = (4 * second(i, j, 0.5) - second(i, j, 1)) / 3;
    return m;
}

inline Vec central_gradient(const Fn& f, const Vec& x0, const Vec& h)
{
    Vec g(x0.size());
    for (std::size_t i = 0; i < x0.size(); ++i) {
        Vec a = x0, b = x0;
        a[i] += h[i];
        b[i] -= h[i];
        g[i] = (f(a) - f(b)) / (2 * h[i]);
    }
    return g;
}

// Cholesky factor; false when the matrix is not positive-definite.
inline bool cholesky(const Matrix& a, Matrix& l)
{
    const std::size_t n = a.size();
    l.assign(n, Vec(n, 0.0));
    for (std::size_t j = 0; j < n; ++j) {
        double d = a[j][j];
        for (std::size_t k = 0; k < j; ++k) d -= l[j][k] * l[j][k];
        if (!(d > 0)) return false;
        l[j][j] = std::sqrt(d);
        for (std::size_t i = j + 1; i < n; ++i) {
            double s = a[i][j];
            for (std::size_t k = 0; k < j; ++k) s -= l[i][k] * l[j][k];
            l[i][j] = s / l[j][j];
        }
    }
    return true;
}

// a^-1 from its Cholesky factor.
inline Matrix inverse_pd(const Matrix& l)
{
    const std::size_t n = l.size();
    Matrix inv(n, Vec(n));
    for (std::size_t c = 0; c < n; ++c) {
        Vec y(n);
        for (std::size_t i = 0; i < n; ++i) {
            double s = i == c ? 1.0 : 0.0;
            for (std::size_t k = 0; k < i; ++k) s -= l[i][k] * y[k];
            y[i] = s / l[i][i];
        }
        for (std::size_t i = n; i-- > 0;) {
            double s = y[i];
            for (std::size_t k = i + 1; k < n; ++k) s -= l[k][i] * inv[k][c];
            inv[i][c] = s / l[i][i];
        }
    }
    return inv;
}

// Largest eigenvalue of a positive-definite matrix, by power iteration.
inline double top_eigenvalue(const Matrix& a)
{
    Vec v(a.size(), 1.0);
    double lam = 0;
    for (int it = 0; it < 500; ++it) {
        Vec w(a.size(), 0.0);
        for (std::size_t i = 0; i < a.size(); ++i)
            for (std::size_t j = 0; j < a.size(); ++j) w[i] += a[i][j] * v[j];
        double norm = 0;
        for (double c : w) norm += c * c;
        norm = std::sqrt(norm);
        lam = norm;
        for (std::size_t i = 0; i < a.size(); ++i) v[i] = w[i] / norm;
    }
    return lam;
}

// Steps of a thousandth of each value (of 1e-5 near zero) for richardson_hessian.
inline Vec steps_for(const Vec& x)
{
    Vec h(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) h[i] = 1e-3 * std::max(std::fabs(x[i]), 1e-2);
    return h;
}

// What the differences find at a point x: positive-definite or not, the EDM (gradient steps
// a hundredth of h), the condition number and 2 UP H^-1; the Hessian itself.
struct Truth {
    bool pd = false;
    double edm = 0, cond = 0;
    Matrix cov, hessian;
    Vec grad;
};
inline Truth truth_at(const Fn& f, const Vec& x, const Vec& h, double up)
{
    Truth t;
    t.hessian = richardson_hessian(f, x, h);
    Vec hg(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) hg[i] = 1e-2 * h[i];
    t.grad = central_gradient(f, x, hg);
    Matrix l;
    t.pd = cholesky(t.hessian, l);
    if (!t.pd) return t;
    const Matrix inv = inverse_pd(l);
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t j = 0; j < x.size(); ++j) t.edm += 0.5 * t.grad[i] * inv[i][j] * t.grad[j];
    t.cond = top_eigenvalue(t.hessian) * top_eigenvalue(inv);
    t.cov = inv;
    for (auto& row : t.cov)
        for (double& v : row) v *= 2 * up;
    return t;
}

}  // namespace fd
