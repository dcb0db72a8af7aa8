// mnprin.cpp -- the engine's reports: parameter table, error and correlation matrices,
// warnings. Layouts are MINUIT's; every line goes through mnput.

#include <algorithm>
#include <cmath>
#include <vector>

#include "minuit_local.h"

namespace {

// Keeps the last maxmes messages of each kind in a ring. icirc[ity] holds the slot written last
// (1..maxmes), and nwrmes counts every message ever stored, so it can exceed maxmes. nfcwar keeps
// the FCN call count at the time of the message.
void store_message(int ity, std::string_view corg, std::string_view cmes)
{
    ++mn7cnv.nwrmes[ity];
    // With maxmes 10, icirc 0 gives slot 1 and icirc 10 gives slot 1 again, which overwrites the
    // oldest entry.
    const int ic = mn7wri.icirc[ity] % maxmes + 1;
    mn7wri.icirc[ity] = ic;
    mn7wrc.origin[ic][ity] = corg;
    mn7wrc.warmes[ic][ity] = cmes;
    mn7wri.nfcwar[ic][ity] = mn7cnv.nfcn;
}

// Right ends of the four value columns of the parameter table sit at 28, 42, 56, 70.
MnLine table_head(std::string_view lead, std::string_view c1, std::string_view c2,
                  std::string_view c3, std::string_view c4)
{
    MnLine ln;
    // The lead's length is taken out of c1's width so that c1 ends at column 28. Each later column
    // then adds 4 + 10, giving 42, 56 and 70. For example, "  EXT PARAMETER " is 16 characters, so
    // c1 gets width 12.
    ln.a(lead).aw(c1, 28 - static_cast<int>(lead.size())).x(4).aw(c2, 10).x(4).aw(c3, 10)
        .x(4).aw(c4, 10);
    while (!ln.s.empty() && ln.s.back() == ' ') ln.s.pop_back();
    return ln;
}

}  // namespace

void mnwarn(std::string_view copt, std::string_view corg, std::string_view cmes)
{
    // Any option not starting with "W" is treated as a debug message.
    const bool warning = copt.substr(0, 1) == "W";
    const int ity = warning ? 1 : 2;
    if (warning ? mn7log.lwarn : mn7flg.idbg[0] >= 1) {
        mnput(MnLine().a(warning ? " MINUIT WARNING IN " : " MINUIT DEBUG FOR  ").a(corg));
        mnput(MnLine().a(" ============== ").a(cmes));
    }
    // The message is stored whether or not it was printed.
    store_message(ity, corg, cmes);
}

// The stored warnings (ity 1) or debug messages (2), oldest first.
void mn_show_messages(int ity)
{
    // Messages older than maxmes have been overwritten, so at most maxmes are listed.
    const int n = std::min(mn7cnv.nwrmes[ity], maxmes);
    if (n == 0) {
        mnput(ity == 1 ? " NO WARNING MESSAGES." : " NO DEBUG MESSAGES.");
        return;
    }
    mnput(MnLine().a(ity == 1 ? " LAST" : " LAST").i(n, 3)
              .a(ity == 1 ? " WARNING MESSAGES:" : " DEBUG MESSAGES:"));
    mnput("   CALLS  ORIGIN         MESSAGE");
    for (int j = 1; j <= n; ++j) {
        // This steps from the oldest kept slot to the newest. With icirc 3, n 10 and maxmes 10, j
        // = 1 gives slot 4 and j = 10 gives slot 3, the newest.
        const int ic = (mn7wri.icirc[ity] - n + j - 1 + maxmes) % maxmes + 1;
        mnput(MnLine().i(mn7wri.nfcwar[ic][ity], 8).x(2).a(mn7wrc.origin[ic][ity].full())
                  .x(5).a(mn7wrc.warmes[ic][ity].trimmed()));
    }
}

// inkode 0 heading only, 1 values and errors, 2 with internal step and value, 3 with step
// and first derivative, 4 with MINOS errors, 5 as 1..3 chosen by ISW(2).
void mnprin(int inkode, double fval)
{
    if (mn7npr.nu == 0) {
        mnput(" THERE ARE CURRENTLY NO PARAMETERS DEFINED");
        return;
    }
    int ikode = inkode;
    // Covariance status 0, 1, 2 and 3 gives layouts 1, 2, 3 and 3.
    if (inkode == 5) ikode = std::min(mn7flg.isw[isw_covariance] + 1, 3);
    MnLine l1;
    l1.a(" FCN=");
    if (fval == mn7cns.undefi) l1.a("       unknown");
    else l1.g(fval, 18, 10);
    // The first count is the calls made since the command named in CFROM began, nfcn - nfcnfr.
    l1.a(" FROM ").a(mn7tit.cfrom.full()).a("  STATUS=").a(mn7tit.cstatu.full())
        .i(mn7cnv.nfcn - mn7cnv.nfcnfr, 6).a(" CALLS").i(mn7cnv.nfcn, 9).a(" TOTAL");
    mnput("");
    mnput(l1);
    MnLine l2;
    l2.x(21).a("EDM=");
    if (mn7min.edm == mn7cns.bigedm) l2.a("  unknown ");
    else l2.e(mn7min.edm, 10, 2);
    // The status is clamped so that it always indexes one of the four covmes entries.
    const int cov = std::clamp(mn7flg.isw[isw_covariance], 0, 3);
    l2.a("    STRATEGY=").i(mn7cnv.istrat, 2).x(6).a(mn7tit.covmes[cov].trimmed());
    mnput(l2);
    if (ikode == 0) return;

    // Both tables are indexed by ikode 1..4. Row 0 is never read because ikode 0 has already
    // returned.
    static constexpr std::string_view up1[5][4] = {
        {}, {"", "", "", ""}, {"", "", "INTERNAL", "INTERNAL"}, {"", "", "STEP", "FIRST"},
        {"", "PARABOLIC", "", ""}};
    static constexpr std::string_view lo1[5][4] = {
        {}, {"VALUE", "ERROR", "", ""}, {"VALUE", "ERROR", "STEP SIZE", "VALUE"},
        {"VALUE", "ERROR", "SIZE", "DERIVATIVE"}, {"VALUE", "ERROR", "NEGATIVE", "POSITIVE"}};
    MnLine h1 = table_head("  EXT PARAMETER ", up1[ikode][0], up1[ikode][1], up1[ikode][2],
                           up1[ikode][3]);
    if (ikode == 4) h1.x(11).a("MINOS ERRORS");  // over both MINOS columns
    mnput(h1);
    mnput(table_head("  NO.   NAME", lo1[ikode][0], lo1[ikode][1], lo1[ikode][2],
                     lo1[ikode][3]));
    for (int k = 1; k <= mn7npr.nu; ++k) {
        // Undefined numbers are skipped, but the printed numbers keep their gaps.
        if (mn7inx.nvarl[k] < 0) continue;
        MnLine ln;
        ln.i(k, 4).x(2).a(mn7nam.cpnam[k].full()).x(2).g(mn7ext.u[k], 14, 6);
        const int i = mn7inx.niofex[k];
        // niofex 0 means the parameter is not variable: nvarl 0 is a constant, and any other value
        // means it was fixed.
        if (i == 0) {
            ln.a(mn7inx.nvarl[k] == 0 ? "     constant" : "        fixed");
        } else {
            ln.g(mn7err.werr[i], 14, 5);
            if (ikode == 2) ln.g(mn7int.dirin[i], 14, 5).g(mn7int.x[i], 14, 5);
            if (ikode == 3) ln.g(mn7int.dirin[i], 14, 5).g(mn7der.grd[i], 14, 5);
            if (ikode == 4) {
                // A MINOS error of 0 means it was not computed. A blank 14-column field keeps the
                // positive error under its own heading.
                if (mn7err.ern[i] != 0) ln.g(mn7err.ern[i], 14, 5); else ln.x(14);
                if (mn7err.erp[i] != 0) ln.g(mn7err.erp[i], 14, 5);
            }
        }
        while (!ln.s.empty() && ln.s.back() == ' ') ln.s.pop_back();
        mnput(ln);
    }
    // ERR DEF is shown only when UP differs from its default.
    if (mn7min.up != mn7cns.updflt)
        mnput(MnLine().x(31).a("ERR DEF=").g(mn7min.up, 10, 4));
}

// kode 1: the external error matrix, then (always) the global and individual correlations.
void mnmatu(int kode)
{
    const int npar = mn7npr.npar;
    // Below cov_approximate there is no usable matrix, so only the status text is printed.
    if (mn7flg.isw[isw_covariance] < cov_approximate) {
        mnput(MnLine().x(1).a(mn7tit.covmes[std::max(mn7flg.isw[isw_covariance], 0)].trimmed()));
        return;
    }
    if (npar == 0) {
        mnput(" MNMATU: NPAR=0");
        return;
    }
    // mnemat fills e row by row as npar × npar. The at lambda reads it with 1-based indices.
    std::vector<double> e(static_cast<std::size_t>(npar * npar));
    mnemat(e.data(), npar);
    auto at = [&](int i, int j) { return e[static_cast<std::size_t>((i - 1) * npar + j - 1)]; };
    constexpr int per_line = 10;
    if (kode == 1) {
        mnput("");
        mnput(MnLine().a(" EXTERNAL ERROR MATRIX.    NDIM=").i(mne, 4).a("    NPAR=").i(npar, 3)
                  .a("    ERR DEF=").g(mn7min.up, 10, 3));
        for (int i = 1; i <= npar; ++i) {
            MnLine ln;
            ln.x(1);
            for (int j = 1; j <= npar; ++j) {
                ln.x(1).e(at(i, j), 10, 3);
                // Rows wrap after every 10 values, and continuation lines start with one blank.
                if (j % per_line == 0 && j < npar) { mnput(ln); ln = MnLine(); ln.x(1); }
            }
            mnput(ln);
        }
    }
    mnput(" PARAMETER  CORRELATION COEFFICIENTS");
    MnLine h;
    h.a("       NO.  GLOBAL ");
    // Column headings show external numbers, while the loops run over internal numbers.
    for (int j = 1; j <= npar; ++j) h.i(mn7inx.nexofi[j], 8);
    mnput(h);
    for (int i = 1; i <= npar; ++i) {
        MnLine ln;
        ln.x(6).i(mn7inx.nexofi[i], 4).x(2).f(mn7err.globcc[i], 7, 5);
        for (int j = 1; j <= npar; ++j) {
            // The coefficient is e_ij / sqrt(e_ii e_jj); for example e11 4, e22 9 and e12 3 give
            // 0.5. A non-positive product prints 0 instead of dividing by zero.
            const double d = at(i, i) * at(j, j);
            ln.x(1).f(d > 0 ? at(i, j) / std::sqrt(d) : 0.0, 7, 3);
            // A continuation line is indented 19 columns, the width of x(6) + 4 + x(2) + 7, so its
            // values line up under the first coefficient.
            if (j % per_line == 0 && j < npar) { mnput(ln); ln = MnLine(); ln.x(19); }
        }
        mnput(ln);
    }
}
