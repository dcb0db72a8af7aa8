// mgh_verdicts.cpp -- the engine's verdicts on the published least-squares test problems
// (tests/minuit/mgh_problems.h): per problem and strategy the verdict, f against the known
// minima, the true EDM and the lowest eigenvalue from a Richardson Hessian at the end point,
// and the largest relative difference of HESSE's errors from that Hessian's.
//
//   build/release/bench/mgh_verdicts [strategy] [tolerance] [command, MIGRAD unless told]
#include <unistd.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../tests/minuit/fd_truth.h"
#include "../tests/minuit/mgh_problems.h"
#include "fio.h"
#include "fit_mnmigr.h"
#include "minuit.h"

namespace {

// cur points at the problem being fitted; fcn reads only it, so it must be set before any engine
// call for that problem.
const mgh::Problem* cur = nullptr;
// The objective is read from x + 1, so parameter k is x[k] and x[0] is never read.
void fcn(int, double[], double& f, double x[], int, void*) { f = mgh::f_of(*cur, x + 1); }

}  // namespace

int main(int argc, char** argv)
{
    // Without arguments, strategy 1 and tolerance 0; a tolerance of 0 later sends MIGRAD no
    // arguments at all.
    const int strat = argc > 1 ? std::atoi(argv[1]) : 1;
    const double tol = argc > 2 ? std::atof(argv[2]) : 0;
    const std::string scratch = (std::filesystem::temp_directory_path() /
                                 ("kavrin_mgh_" + std::to_string(::getpid()) + ".out")).string();
    // mninit(5, 30, 7) makes unit 30 the engine's output, so its printout lands in this scratch
    // file, which is removed at the end.
    fio_open(30, scratch, FStatus::unknown);
    mn_set_migrad(mnmigr);
    for (const mgh::Problem& p : mgh::problems()) {
        cur = &p;
        mninit(5, 30, 7);
        const int n = static_cast<int>(p.start.size());
        int ier = 0;
        for (int k = 0; k < n; ++k) {
            // Step is a tenth of |start|, at least 0.1: start -1.2 gives 0.12, start 0 gives 0.1.
            const double s = 0.1 * std::max(std::fabs(p.start[k]), 1.0);
            mnparm(k + 1, "p" + std::to_string(k + 1), p.start[k], s, 0, 0, ier);
        }
        double args[2] = {static_cast<double>(strat), 0};
        mnexcm(fcn, "SET STR", args, 1, ier, nullptr);
        args[0] = 0;
        args[1] = tol;
        // nfcn keeps counting across commands, so the calls are the difference around this one
        // command.
        const int nf0 = mn7cnv.nfcn;
        mnexcm(fcn, argc > 3 ? argv[3] : "MIGRAD", args, tol > 0 ? 2 : 0, ier, nullptr);
        const int calls = mn7cnv.nfcn - nf0;
        const bool conv = ier == 0;
        mgh::Vec x(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) {
            std::string nm;
            double e, lo, hi;
            int iint;
            mnpout(k + 1, nm, x[k], e, lo, hi, iint);
        }
        const double f = mgh::f_of(p, x.data());
        // Distance to the nearest listed minimum; it stays 1e300 when the problem lists none.
        double near = 1e300;
        for (double m : p.minima) near = std::min(near, std::fabs(f - m));
        const fd::Fn fx = [&](const fd::Vec& y) { return mgh::f_of(p, y.data()); };
        const fd::Truth t = fd::truth_at(fx, x, fd::steps_for(x), 1.0);
        Eigen::MatrixXd h(n, n);
        Eigen::VectorXd g(n);
        for (int i = 0; i < n; ++i) {
            g(i) = t.grad[static_cast<std::size_t>(i)];
            for (int j = 0; j < n; ++j)
                h(i, j) = t.hessian[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
        }
        Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(h);
        // the true EDM, also where the Hessian is not positive-definite
        const double edm = 0.5 * g.dot(h.ldlt().solve(g));
        mnexcm(fcn, "HESSE", nullptr, 0, ier, nullptr);
        double worst = 0;
        // Errors are compared only when the lowest eigenvalue is positive; otherwise worst stays
        // 0.
        if (es.eigenvalues()(0) > 0) {
            // For error definition 1, the covariance is 2H⁻¹: f = x² gives H = 2, so c = 1 and the
            // error is 1.
            const Eigen::MatrixXd c = 2 * h.inverse();
            for (int k = 0; k < n; ++k) {
                std::string nm;
                double v, e, lo, hi;
                int iint;
                mnpout(k + 1, nm, v, e, lo, hi, iint);
                worst = std::max(worst, std::fabs(e / std::sqrt(c(k, k)) - 1));
            }
        }
        // The eigenvalues come out ascending, so cond is the largest over the lowest; the status
        // text stands in the verdict column when ier is not 0.
        std::printf("%-26s %-10s %5d f=%-12.6g dfmin=%-9.2g edm=%-9.2g eig=%-10.3g cond=%-9.2g hesse_err=%.3g\n",
                    p.name.c_str(), conv ? "CONVERGED" : std::string(mn7tit.cstatu.trimmed()).c_str(), calls, f,
                    near, edm, es.eigenvalues()(0), es.eigenvalues()(n - 1) / es.eigenvalues()(0), worst);
    }
    fio_close(30);
    std::remove(scratch.c_str());
}
