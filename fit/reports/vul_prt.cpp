// vul_prt.cpp -- the fit report: heading, slot mapping, fit quality, spectra and signals
// as parameter lines, expressions; and vul_prt, the report's and dialogs' one entry.
#include "vul_prt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "chars.h"
#include "dispar.h"
#include "fio.h"
#include "fit_spectra.h"
#include "fit_theory.h"
#include "spec_kinds.h"
#include "vul_ini.h"
#include "vul_pri.h"

namespace {

// A blank line is a record holding one blank ("(1X)" alone would write an empty record).
constexpr std::string_view blank_line = "(' ')";

// One row of a label table: which parameter, its label and description, and what it is
// combined with (joiner and modifier number, 0 for none).
struct ParLine {
    // A number of 0 turns the row off: put_lines writes nothing for it, so each conditional row
    // below picks either its slot or 0.
    int number;
    const char* name;
    std::string description;
    const char* joiner;
    int modifier;
};

// Rows go out in list order, each through dispar with the shared value and error arrays, so a
// row's place in the list is its place in the report.
void put_lines(int lun, int npx, const ParVals& v, std::initializer_list<ParLine> rows)
{
    for (const ParLine& r : rows)
        if (r.number != 0)
            dispar(lun, npx, v.xx.data(), v.dx.data(), r.number, r.name, r.description, r.joiner,
                   r.modifier);
}

// Puts the special micro character between the two pieces, as in "Muon Lifetime (" + micro + "s)
// ".
std::string micro_text(std::string_view before, std::string_view after)
{
    return std::string(before) + spchars.micro + std::string(after);
}

// Lines of the spectrum just mapped, of the given kind (both halves of a complex spectrum
// take the same rows).
void spectrum_lines(int lun, int npx, const ParVals& v, const SpecKind& kind)
{
    const Vulmapi& m = vulmapi;
    const bool counts = kind.counts;
    // Of the Bkgd and Beta pairs only the one this mapping set is current.
    const int bkgd = counts && m.firstraw != 0 ? m.jbkgd : 0;
    const int beta = !counts && m.firstraw == 0 ? m.jbeta : 0;
    // The sign of klt0 decides how slot jlt0 reads: above 0 it is the lifetime, below 0 a shift of
    // t=0. For knorm, asymmetry spectra show Alp; counts spectra show N when knorm > 0 or the slot
    // is firstraw's own. Otherwise, with knorm < 0, they show RN joined by "*" to firstraw. For
    // example, knorm = -1, jnorm = 7 and firstraw = 3 give only the RN row, as slot 7 times slot
    // 3.
    put_lines(lun, npx, v, {
        {m.klt0 > 0 ? m.jlt0 : 0, "Tau", micro_text("Muon Lifetime (", "s) "), " ", 0},
        {m.klt0 < 0 ? m.jlt0 : 0, "dT0", "Shift of t=0 (microsec)", " ", 0},
        {m.knorm != 0 && !counts ? m.jnorm : 0, "Alp", "Alpha (rel N for Asy)", " ", 0},
        {m.knorm != 0 && counts && (m.knorm > 0 || m.jnorm == m.firstraw) ? m.jnorm : 0, "N",
         "Norm;  Counts/ns at t=0", " ", 0},
        {m.knorm < 0 && counts && m.jnorm != m.firstraw ? m.jnorm : 0, "RN",
         "Relative Normalization", "*", m.firstraw},
        {bkgd, "B", "Fractional background", " ", 0},
        {beta, "RA", "Beta (Asy ratio in Spec)", " ", 0},
        {m.jrpha, "TH", "Phase offset (degrees)", " ", 0},
        {m.jrasy, "R", "Asym scaling factor", " ", 0},
    });
}

// Line of a set slot by its form's label (none for a null label).
ParLine slot_line(const SigLabel* l, int number, int jrpha)
{
    // A null label yields number 0, which put_lines skips.
    if (l == nullptr) return {0, "", "", " ", 0};
    std::string text = l->after_micro != nullptr ? micro_text(l->text, l->after_micro) : l->text;
    // A phase-type slot is printed as added ("+") to the spectrum's relative phase slot jrpha.
    if (l->phase_offset) return {number, l->name, std::move(text), "+", jrpha};
    return {number, l->name, std::move(text), " ", 0};
}

// Lines of signal s under the spectrum just mapped.
void signal_lines(int lun, int npx, const ParVals& v, int s)
{
    const Vulmapi& m = vulmapi;
    // The form, and with it which of the phase, frequency, relaxation and hop labels exist,
    // follows from the signal's five kind codes.
    const SigForm& f = sig_form({m.kph(s), m.kfr(s), m.krl(s), m.khp(s), m.n_omni(s)});
    // The asymmetry row appears only when the signal has its own asymmetry (kas nonzero), scaled
    // by the spectrum's jrasy.
    put_lines(lun, npx, v, {
        slot_line(f.pha, m.jph(s), m.jrpha),
        {m.kas(s) != 0 ? m.jas(s) : 0, "A", "Asymmetry at t=0 ", "*", m.jrasy},
        slot_line(f.frq, m.jfr(s), m.jrpha),
        slot_line(f.rlx, m.jrl(s), m.jrpha),
        slot_line(f.hop, m.jhp(s), m.jrpha),
    });
    // At most five Omni table parameters are listed even if the signal uses more; a count of 0 or
    // less lists none.
    const int n = std::min(m.n_omni(s), 5);
    for (int k = 1; k <= n; ++k) {
        const std::string name = "Om" + std::to_string(k);
        dispar(lun, npx, v.xx.data(), v.dx.data(), m.k_omni(k, s), name, "Omni Table param",
               " ", 0);
    }
}

// Heading: title, answer file, date, and the slot numbers of every spectrum and signal.
void heading(int lun)
{
    fio_write(lun, "(/,/,/,/)");
    fio_write(lun, blank_line);
    fio_write(lun, "(1X,72('='))");
    const std::string_view title = mntitle.minuit_title.full();
    const std::string_view out = filenames.nameout.full();
    // Both texts are cut at their last non-blank character, so trailing padding is not printed.
    fio_write(lun, "(1X,A,' <-- ',A)",
              {title.substr(0, static_cast<std::size_t>(chtrim(title))),
               out.substr(0, static_cast<std::size_t>(chtrim(out)))});
    fio_write(lun, "(1X,72('='))");
    FText<28> date;
    cdate(date.span());
    fio_write(lun, "(16X,A)", {date});
    fio_write(lun, blank_line);

    fio_write(lun, "(5X,I2,'  Spectra containing',I4,' \"Signals\":','   Mapping is',/)",
              {i_fit_ctl.nspec, fitpar.nsig});
    fio_write(lun, "(5X,'  NML BKG RPH RAS L/T0...[indir addr]... ','= Spectrum [signal] parameters:')");
    // Writes one slot column of ten integers per line.
    auto slots = [lun](const int* col) {
        fio_write(lun, "(5X,10I4)", {col[0], col[1], col[2], col[3], col[4], col[5], col[6],
                                     col[7], col[8], col[9]});
    };
    // Spectrum slots come first, then, after their own heading, the signal slots.
    for (int j = 1; j <= used_spectra(); ++j) slots(fitpar.ifitsp.col(j));
    fio_write(lun, "(/,5X,'  PHA ASY FRQ RLX HOP ...[OMNI Table]...','= Signal parameters:')");
    for (int s = 1; s <= used_signals(); ++s) slots(fitpar.ifitsg.col(s));
    fio_write(lun, blank_line);
}

// The form of the fit and its chi-square against the degrees of freedom.
void quality(int lun, int npar)
{
    vul_fit_form(lun);
    const double chi2 = bestfit.fmin;
    // The degrees of freedom are the weighted bins summed over spectra minus npar; for example
    // 1200 points and npar 15 give 1185.
    const int ndf = vul_fitted_points() - npar;
    fio_write(lun, "(/)");
    fio_write(lun,
              "(/,' Chisquared  =',F11.1,/,' Deg Freedom = ',I8,/,/,' Difference  =',F12.2,"
              "'  Standard Deviations.')",
              {chi2, ndf, vul_deviations(chi2, ndf)});
}

constexpr const char* spectrum_head =
    "(/,' SPECTRUM',I3,':',:,'  Chisq =',F10.1,' for',I5,' bins',' (',I4,' to',I5,')')";
// A spectrum none of whose bins carries weight shows no range of fitted bins.
constexpr const char* spectrum_head_none =
    "(/,' SPECTRUM',I3,':  Chisq =',F10.1,' for',I5,' bins (none has an error)')";
constexpr const char* spectrum_ranges =
    "(15X,'out of',I6,'  available',F12.4,'-ns bins',/,15X,'from T1 =',F8.4,'  to T2 =',F8.4,"
    "' microsec.',/,7X,'\"t < 0  background\" in raw bins',I6,' through',I6)";

void spectra_part(int lun, int mode, int npx, const ParVals& v)
{
    for (int j = 1; j <= used_spectra(); ++j) {
        // Mapping spectrum j first makes vulmapi describe it for the lines written below.
        vul_map(j, v.xx.data());
        if (mode == prt_results) {
            int first, last;
            const int n = vul_spectrum_span(j, first, last);
            const Arr2<int, n_ifit, max_spectra_arrays>& f = i_fit_ctl.i_fit;
            const Arr2<float, n_rfit, max_spectra_arrays>& r = r_fit_ctl.r_fit;
            // With no weighted bin there is no first or last bin to show, so the second heading is
            // used. In guess mode only j is passed, and the ':' in spectrum_head ends the record
            // after the spectrum number.
            if (n > 0) fio_write(lun, spectrum_head, {j, bestfit.fbest_sp(j), n, first, last});
            else fio_write(lun, spectrum_head_none, {j, bestfit.fbest_sp(j), n});
            fio_write(lun, spectrum_ranges,
                      {f(ifit_nbins, j), r(rfit_tbin, j) * 1000.0f, r(rfit_t1, j), r(rfit_t2, j),
                       i_fit_ctl.bkgd_bins(1, j), i_fit_ctl.bkgd_bins(2, j)});
            fio_write(lun, blank_line);
        } else {
            fio_write(lun, spectrum_head, {j});
        }
        spectrum_lines(lun, npx, v, spec_kind(i_fit_ctl.i_fit(ifit_type, j)));
    }
}

// Signals under every spectrum (imaginary halves skipped) when spectra differ in what the
// signals see; else once.
void signals_part(int lun, int npx, const ParVals& v, bool anyrel)
{
    fio_write(lun, "(/,' Signals:')");
    // The " Signals:" heading is written even when there is nothing to list under it.
    if (used_signals() < 1 || used_spectra() < 1) return;
    for (int j = 1; j <= used_spectra();) {
        vul_map(j, v.xx.data());
        // The test is made after each mapping, because nindirect belongs to the spectrum just
        // mapped.
        const bool each = anyrel || vulmapi.nindirect > 0;
        if (each) fio_write(lun, "(/,1X,'Spectrum',I3,':')", {j});
        for (int s = 1; s <= used_signals(); ++s) {
            // Signal 1 starts the sum. A later signal without its own asymmetry multiplies what
            // came before; one with an asymmetry is added.
            if (s == 1)
                fio_write(lun, "(' Signal',I3,':')", {s});
            else if (vulmapi.kas(s) == 0)
                fio_write(lun, "(' Multiplied by Signal',I3,':')", {s});
            else
                fio_write(lun, "(' Plus Signal',I3,':')", {s});
            signal_lines(lun, npx, v, s);
            fio_write(lun, blank_line);
        }
        if (!each) break;
        // spec_step advances past both halves of a complex spectrum, so imaginary halves get no
        // block of their own.
        j += spec_step(i_fit_ctl.i_fit(ifit_type, j));
    }
}

void expressions_part(int lun)
{
    if (used_expressions() < 1) return;
    fio_write(lun, "(/,' Expressions:')");
    for (int e = 1; e <= used_expressions(); ++e) {
        // The length printed is kept within 1..80, so a stored length of 0 still prints one
        // character and a longer one is cut to 80.
        const int n = std::clamp(expressions.nchexpr(e), 1, 80);
        // A failed line is dropped; the next one is still written.
        fio_write(lun, "(I3,'. (',I3,') ',A)",
                  {e, expressions.jexpr(e),
                   expressions.sexpr(e).full().substr(0, static_cast<std::size_t>(n))});
    }
}

}  // namespace

void vul_fit_form(int lun)
{
    fio_write(lun,
              "(8X,' Fit of',I3,' Spectra to the form',/,/,15X,' F(t) = SIGNAL or',/,/,5X,"
              "' F(t) = N(B + EXP(-t/TMU) (1 + SIGNAL)),',/,/,' where \"SIGNAL\" is a sum of "
              "up to 32 terms ','including',/,' Zero field (Exponential, Gaussian, or','  "
              "Tabulated function),',/,' Static Gaussian or Lorentzian Longitudinal Field,',/,"
              "' or Transverse-field with Exponential or Abragam',' relaxation')",
              {i_fit_ctl.nspec});
}

double vul_deviations(double chi2, int ndf)
{
    if (chi2 > 0 && ndf > 0)
        return std::sqrt(2 * chi2) - static_cast<float>(std::sqrt(2.0 * ndf - 1));
    return 99999.99f;
}

void vul_spectrum_lines(int lun, int npx, const ParVals& v, int code)
{
    spectrum_lines(lun, npx, v, spec_kind(code));
}
void vul_signal_lines(int lun, int npx, const ParVals& v, int s) { signal_lines(lun, npx, v, s); }
void vul_expressions(int lun) { expressions_part(lun); }

int vul_spectrum_span(int j, int& first, int& last)
{
    // Both outputs are zeroed first, so every early return and every spectrum without weighted
    // bins leaves them 0.
    first = last = 0;
    if (j < 1 || j > used_spectra()) return 0;
    // off is where spectrum j's points start in fitdata.
    const int off = i_fit_ctl.i_loc_0(j - 1);
    const int lo = std::max(fitbins.jj_bin(1, j), 1);
    // Capping hi keeps off + k within max_fit_points whatever the bin range says.
    const int hi = std::min(fitbins.jj_bin(2, j), max_fit_points - off);
    int n = 0;
    for (int k = lo; k <= hi; ++k) {
        if (weightless(fitdata.err(off + k))) continue;
        // Only the first weighted bin sets first; last follows every weighted bin.
        if (n++ == 0) first = k;
        last = k;
    }
    return n;
}

int vul_spectrum_points(int j)
{
    int first, last;
    return vul_spectrum_span(j, first, last);
}

int vul_fitted_points()
{
    int n = 0;
    for (int j = 1; j <= used_spectra(); ++j) n += vul_spectrum_points(j);
    return n;
}

// Clamping keeps every loop over parameter numbers inside ParVals, whose arrays hold
// max_minuit_par + 1 entries.
int vul_npx() { return std::clamp(bestfit.nparx, 0, max_minuit_par); }

bool vul_anyrel()
{
    for (int j = 1; j <= used_spectra(); ++j)
        if (fitpar.ifitsp(sp_rpha, j) != 0 || fitpar.ifitsp(sp_rasy, j) != 0) return true;
    return false;
}

void vul_prep_values(const double* x, ParVals& v)
{
    const int npx = vul_npx();
    Bestfit& b = bestfit;
    for (int i = 1; i <= npx; ++i) {
        // These replacements are written into bestfit itself, so later reports and dialogs see
        // them too.
        if (b.xerrp(i) == 0) b.xerrp(i) = b.xerr(i);
        if (b.xerrm(i) == 0) b.xerrm(i) = b.xerr(i);
        // For example, xerr 0.1, xerrm -0.12 and xerrp 0.16 give a mean of 0.14, which is larger
        // than 0.1, so dx is 0.14.
        v.dx[i] = std::max(b.xerr(i), (std::fabs(b.xerrm(i)) + std::fabs(b.xerrp(i))) / 2);
        v.xx[i] = x[i];
    }
    auto reduce = [&v, npx](int j) {
        // A slot number of 0 or less means no phase is assigned.
        if (j <= 0 || j >= npx) return;  // npx itself is left as it is
        double p = std::fmod(v.xx[j], 360.0);
        // fmod keeps the sign of its input, so -100 becomes 260, 400 becomes 40, and -80 stays as
        // it is; the result lies in -90..360.
        if (p < -90) p += 360;
        v.xx[j] = p;
        v.dx[j] = std::fabs(v.dx[j]);
    };
    for (int s = 1; s <= used_signals(); ++s) reduce(fitpar.ifitsg(sg_pha, s));
    for (int j = 1; j <= used_spectra(); ++j) reduce(fitpar.ifitsp(sp_rpha, j));
    // The values are mapped only after the phases are reduced, so the mapping sees the reduced
    // values.
    vul_premap(v.xx.data());
}

void vul_prb(int mode, int npar, const double* x)
{
    const int lun = fileio.lunprt();
    const int npx = vul_npx();
    ParVals v;
    vul_prep_values(x, v);
    heading(lun);
    if (mode == prt_guess) fio_write(lun, "(10X,'***  I N I T I A L   G U E S S  ***')");
    const bool anyrel = vul_anyrel();
    // Chi-square and degrees of freedom exist only after the fit, so the guess report leaves them
    // out.
    if (mode == prt_results) quality(lun, npar);
    fio_write(lun, blank_line);
    spectra_part(lun, mode, npx, v);
    signals_part(lun, npx, v, anyrel);
    expressions_part(lun);
    fio_write(lun, "(/,/,/,/)");
}

void vul_prt(int mode, int npar, double* x)
{
    // Only the guess and results modes produce the log report; the higher modes go straight to the
    // dialogs.
    if (mode <= prt_results) vul_prb(mode, npar, x);
    if (online != 0) vul_pri(mode, npar, x);  // CHANGE> writes into MINUIT's own x
}
