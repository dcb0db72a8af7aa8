// mnmatrix.cpp -- the covariance matrix: inversion, eigenvalues, forcing positive-definite,
// errors and global correlations from it, and the external error matrix handed out.

#include <algorithm>
#include <cmath>
#include <vector>

#include <Eigen/Dense>

#include "minuit_local.h"

namespace {

using Mat = Eigen::MatrixXd;

// VHMAT of the NPAR variable parameters as a full matrix.
Mat vh_full()
{
    // Mirrors each stored lower-triangle element from vhmat_at into both halves, so Eigen gets a
    // symmetric n x n matrix with indices shifted from 1-based to 0-based.
    const int n = mn7npr.npar;
    Mat m(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) m(i - 1, j - 1) = m(j - 1, i - 1) = vhmat_at(i, j);
    return m;
}


}  // namespace

// Scaled to unit diagonal first, so that ill-scaled parameters do not spoil the inverse.
void mnvert(double a[], int l, int m, int n, int& ifail)
{
    ifail = 0;
    if (n < 1 || n > l || n > m) { ifail = 1; return; }
    // a is read as n rows of stride m, so only its leading n x n block is inverted in place; l is
    // only used in the bound check above.
    Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>,
               0, Eigen::OuterStride<>> am(a, n, n, Eigen::OuterStride<>(m));
    Eigen::VectorXd s(n);
    for (int i = 0; i < n; ++i) {
        // A zero, negative or NaN diagonal fails before scaling. For a diagonal of 4, s is 0.5 and
        // the scaled diagonal is 1.
        if (!(am(i, i) > 0)) { ifail = 1; return; }
        s(i) = 1.0 / std::sqrt(am(i, i));
    }
    Mat sc = s.asDiagonal() * Mat(am) * s.asDiagonal();
    Eigen::LDLT<Mat> ldlt(sc);
    // On any failure, ifail is 1 and a is left as it was, because am is written only at the end.
    if (ldlt.info() != Eigen::Success || !ldlt.isPositive()) { ifail = 1; return; }
    Mat inv = ldlt.solve(Mat::Identity(n, n));
    if (!inv.allFinite()) { ifail = 1; return; }
    // The inverse of S A S is S^-1 A^-1 S^-1, so scaling the inverse by S again on both sides
    // gives A^-1.
    am = s.asDiagonal() * inv * s.asDiagonal();
}

void mneig(double a[], int ndima, int n, int /*mits*/, double work[], double /*precis*/,
           int& ifault)
{
    ifault = 0;
    Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>,
               0, Eigen::OuterStride<>> am(a, n, n, Eigen::OuterStride<>(ndima));
    // Only eigenvalues are computed, in ascending order; mits and precis play no part, and a is
    // not overwritten.
    Eigen::SelfAdjointEigenSolver<Mat> es(Mat(am), Eigen::EigenvaluesOnly);
    if (es.info() != Eigen::Success) { ifault = 1; return; }
    for (int i = 0; i < n; ++i) work[i] = es.eigenvalues()(i);
}

// Negative or zero diagonal elements are made small and positive; then, when the smallest
// eigenvalue of the correlation form is not clearly positive, the diagonal is raised.
void mnpsdf()
{
    const int n = mn7npr.npar;
    if (n < 1) return;
    const double epsmin = 1.0e-6;
    const double epspdf = std::max(epsmin, mn7cns.epsma2);
    // Starts from the first diagonal element, so dgmin ends as the smallest one.
    double dgmin = vhmat_at(1, 1);
    for (int i = 1; i <= n; ++i) {
        const double d = vhmat_at(i, i);
        if (d <= 0) {
            mnwarn("W", mn7tit.cfrom.trimmed(),
                   MnLine().a("Negative diagonal element").i(i, 3).a(" in Error Matrix").s);
        }
        dgmin = std::min(dgmin, d);
    }
    if (dgmin <= 0) {
        // With dgmin = -0.5, dg is 1.5 + epspdf, which lifts that element to 1 + epspdf and keeps
        // every other diagonal positive for the square roots below.
        const double dg = 1.0 + epspdf - dgmin;
        mnwarn("W", mn7tit.cfrom.trimmed(),
               MnLine().e(dg, 11, 2).a(" added to diagonal of error matrix").s);
        for (int i = 1; i <= n; ++i) vhmat_at(i, i) += dg;
    }
    Mat m = vh_full();
    Eigen::VectorXd s(n);
    for (int i = 0; i < n; ++i) s(i) = 1.0 / std::sqrt(m(i, i));
    Mat c = s.asDiagonal() * m * s.asDiagonal();
    Eigen::SelfAdjointEigenSolver<Mat> es(c, Eigen::EigenvaluesOnly);
    // Eigenvalues are ascending, so index 0 is the smallest and n - 1 the largest.
    const double pmin = es.eigenvalues()(0), pmax = es.eigenvalues()(n - 1);
    if (pmin > epspdf * std::max(std::fabs(pmax), 1.0)) return;
    const double padd = 1.0e-3 * std::max(std::fabs(pmax), 1.0) - pmin;
    // Scaling the diagonal by 1 + padd adds padd to every eigenvalue of the unit-diagonal form.
    // With pmin = -0.2 and pmax = 1.9, padd is 0.2019 and the new smallest eigenvalue is 0.0019.
    for (int i = 1; i <= n; ++i) vhmat_at(i, i) *= 1.0 + padd;
    mn7tit.cstatu = "NOT POSDEF";
    mnwarn("W", mn7tit.cfrom.trimmed(),
           MnLine().a("MATRIX FORCED POS-DEF BY ADDING").g(padd, 12, 4).a(" TO DIAGONAL.").s);
    // Lowers the status to cov_forced only when it was at or above it.
    if (mn7flg.isw[isw_covariance] >= cov_forced) mn7flg.isw[isw_covariance] = cov_forced;
}

// Parabolic errors in external units, through the limit transform (half the width of the
// image of +-1 internal sigma), and global correlations from the inverse matrix.
void mnwerr()
{
    const int n = mn7npr.npar;
    // Without at least an approximate matrix, werr and globcc keep their old values.
    if (mn7flg.isw[isw_covariance] < cov_approximate) return;
    for (int i = 1; i <= n; ++i) {
        const int k = mn7inx.nexofi[i];
        const double dx = std::sqrt(std::fabs(vhmat_at(i, i) * mn7min.up));
        if (mn7inx.nvarl[k] != 4) {
            mn7err.werr[i] = dx;
            continue;
        }
        const double u0 = mn_ext_of(i, mn7int.x[i]);
        double du1 = mn_ext_of(i, mn7int.x[i] + dx) - u0;
        const double du2 = mn_ext_of(i, mn7int.x[i] - dx) - u0;
        // Example: limits 0 and 10, x = 0, dx = 0.5 gives u0 = 5 and du1 = -du2 = 2.397, so werr
        // is 2.397. Only above dx = 1 is du1 replaced by the full width.
        if (dx > 1.0) du1 = mn7ext.blim[k] - mn7ext.alim[k];
        mn7err.werr[i] = 0.5 * (std::fabs(du1) + std::fabs(du2));
    }
    Mat m = vh_full();
    Eigen::LDLT<Mat> ldlt(m);
    const bool ok = ldlt.info() == Eigen::Success && ldlt.isPositive();
    const Mat inv = ok ? Mat(ldlt.solve(Mat::Identity(n, n))) : Mat();
    for (int i = 1; i <= n; ++i) {
        mn7err.globcc[i] = 0;
        if (!ok) continue;
        // Example: V_ii = 2 and inverse_ii = 1 give denom 2 and globcc = 0.707. When the LDLT
        // fails, every globcc stays 0 and inv is never indexed.
        const double denom = m(i - 1, i - 1) * inv(i - 1, i - 1);
        if (denom >= 1.0) mn7err.globcc[i] = std::sqrt(1.0 - 1.0 / denom);
    }
}

void mnemat(double emat[], int ndim)
{
    // emat is left untouched when there is no matrix.
    if (mn7flg.isw[isw_covariance] < cov_approximate) return;
    int n = mn7npr.npar;
    if (ndim < n) {
        mnput(" USER-DIMENSIONED  ARRAY EMAT NOT BIG ENOUGH. REDUCED MATRIX CALCULATED.");
        n = ndim;
    }
    std::vector<double> d(static_cast<std::size_t>(n) + 1);
    // d holds dx/dint at the current internal values, 1-based. Each element becomes d_i V_ij d_j
    // UP, stored row-major with row stride ndim.
    for (int i = 1; i <= n; ++i) mndxdi(mn7int.x[i], i, d[static_cast<std::size_t>(i)]);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            emat[(i - 1) * ndim + (j - 1)] = d[static_cast<std::size_t>(i)] * vhmat_at(i, j)
                                             * d[static_cast<std::size_t>(j)] * mn7min.up;
}

double mn_edm_of(const double grd[])
{
    double edm = 0;
    for (int i = 1; i <= mn7npr.npar; ++i) {
        double s = 0;
        // Off-diagonal terms are counted once and diagonal terms are halved, so edm sums to 0.5 gT
        // V g.
        for (int j = 1; j < i; ++j) s += grd[i] * vhmat_at(i, j) * grd[j];
        edm += s + 0.5 * grd[i] * grd[i] * vhmat_at(i, i);
    }
    // Example: one parameter with g = 2, V = 1 and dcovar = 1 gives 2 * 2 = 4, which is gT V g.
    // With dcovar = 0 the result is a quarter of that.
    return edm * 0.5 * (1.0 + 3.0 * mn7min.dcovar);
}

bool mn_saddle_escape(mnfcn fcn, void* futil)
{
    const int n = mn7npr.npar;
    // The Hessian must be exactly n * n, read column-major; otherwise no escape is tried.
    if (n < 1 || mn_hess_raw.size() != static_cast<std::size_t>(n * n)) return false;
    const Mat h = Eigen::Map<const Mat>(mn_hess_raw.data(), n, n);
    Eigen::SelfAdjointEigenSolver<Mat> es(h);
    if (es.info() != Eigen::Success) return false;
    const double lam = es.eigenvalues()(0);
    // Returns false when there is no negative curvature, or when lam is NaN.
    if (!(lam < 0)) return false;
    Eigen::VectorXd dir = es.eigenvectors().col(0);
    double slope = 0;
    for (int i = 1; i <= n; ++i) slope += dir(i - 1) * mn7der.grd[i];
    // The direction is turned so the gradient along it is not uphill.
    if (slope > 0) {
        dir = -dir;
        slope = -slope;
    }
    // Out to where the quadratic model has fallen by UP.
    const double len = std::sqrt(2.0 * mn7min.up / -lam);
    // Example: lam = -2 and UP = 1 give len = 1. Both arrays are 1-based, with size n + 1.
    std::vector<double> start(static_cast<std::size_t>(n) + 1), step(start.size());
    for (int i = 1; i <= n; ++i) {
        start[static_cast<std::size_t>(i)] = mn7int.x[i];
        step[static_cast<std::size_t>(i)] = len * dir(i - 1);
    }
    const double fs = mn7min.amin;
    mnline(fcn, start.data(), fs, step.data(), len * slope, 0.05, futil);
    // Success means only that mnline left amin below the minimum held before the search.
    return mn7min.amin < fs;
}
