// mnexcm.cpp -- the command language: the table of commands, one command word with its
// numbers run by the row it selects, and the SET/SHOW family.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "minuit_local.h"

namespace {

// Returns the k-th number of the current command. mnexcm stores plist[k-1] in slot k and clears
// every slot first, so slot 0 is unused and any number past llist reads as 0.
double word7(int k) { return mn7arg.word7[static_cast<std::size_t>(k)]; }
int iword7(int k) { return mn_int_arg(k); }  // truncated, as an integer field

// Prints the command number, the command word and its numbers. After every fourth number, when
// more remain, it starts a new line indented 11 spaces. Example: with six numbers, numbers 1 to 4
// go on the first line and 5 to 6 on the second.
void echo_command(std::string_view word, int llist)
{
    mnput(" **********");
    MnLine ln;
    ln.a(" **").i(mn7flg.icomnd, 5).a(" **").a(word);
    for (int k = 1; k <= llist; ++k) {
        ln.g(word7(k), 12, 4);
        if (k % 4 == 0 && k < llist) { mnput(ln); ln = MnLine(); ln.x(11); }
    }
    mnput(ln);
    mnput(" **********");
}

// Call limit and tolerance of a minimising command.
void set_limits_from_args()
{
    // The call limit comes from the first number only when it is at least 1; otherwise it is a
    // default for the current npar. The tolerance is the second number, or 0.1 when that is not
    // positive, scaled by up. Example: with up=1 and no numbers, epsi = apsi = 0.1.
    mn7cnv.nfcnmx = word7(1) >= 1 ? iword7(1) : mn_default_calls(mn7npr.npar);
    mn7min.epsi = (word7(2) > 0 ? word7(2) : 0.1) * mn7min.up;
    mn7min.apsi = mn7min.epsi;
}

int converged_code() { return mn_converged() ? mn_ok : mn_abnormal; }

int do_migrad(mnfcn fcn, std::string_view, int, void* futil)
{
    set_limits_from_args();
    mn_migrad(fcn, futil);
    return converged_code();
}

// MIGRAD, and when it does not converge SIMPLEX followed by MIGRAD again.
int do_minimize(mnfcn fcn, std::string_view, int, void* futil)
{
    set_limits_from_args();
    mn_migrad(fcn, futil);
    // Skips the SIMPLEX step when MIGRAD converged or there is no variable parameter. Otherwise it
    // runs SIMPLEX and then MIGRAD again, reusing the same limits.
    if (mn_converged() || mn7npr.npar < 1) return converged_code();
    mnsimp(fcn, futil);
    mn_migrad(fcn, futil);
    return converged_code();
}

int do_simplex(mnfcn fcn, std::string_view, int, void* futil)
{
    set_limits_from_args();
    mnsimp(fcn, futil);
    return converged_code();
}

int do_hesse(mnfcn fcn, std::string_view, int, void* futil)
{
    if (mn7npr.npar < 1) {
        mnput(" HESSE: NO VARIABLE PARAMETERS.");
        return mn_abnormal;
    }
    // A positive first number becomes the limit for this mnhess call only. It is reset to 0 right
    // after, so no later HESSE run inherits it.
    mn_hesse_limit = iword7(1) >= 1 ? iword7(1) : 0;
    mnhess(fcn, futil);
    mn_hesse_limit = 0;
    mnwerr();
    if (mn7flg.isw[isw_print] >= 0) mnprin(2, mn7min.amin);
    if (mn7flg.isw[isw_print] >= 1) mnmatu(1);
    // Succeeds only when the covariance status is at least cov_forced. The printing above depends
    // only on the print level, not on this status.
    return mn7flg.isw[isw_covariance] >= cov_forced ? mn_ok : mn_abnormal;
}

// MINOS [maxcalls] [parno ...]: every variable parameter when none is named.
int do_minos(mnfcn fcn, std::string_view, int llist, void* futil)
{
    // MINOS always uses a tolerance of 0.1 times up, whatever numbers were given. Only the first
    // number is read, as the call limit.
    mn7min.epsi = 0.1 * mn7min.up;
    mn7min.apsi = mn7min.epsi;
    const int maxcalls = iword7(1);
    // A 0 in the list (the loop passes the zeros before the last number) names no parameter.
    std::vector<int> parnos;
    // Parameter numbers start at the second number. Example: "MINOS 500 0 3" gives parnos {3}.
    // "MINOS 500" gives an empty list and a single mnmnos call with 0. A number given twice is run
    // twice.
    for (int k = 2; k <= llist; ++k)
        if (iword7(k) != 0) parnos.push_back(iword7(k));
    if (parnos.empty()) mnmnos(fcn, 0, maxcalls, futil);
    for (int k : parnos) mnmnos(fcn, k, maxcalls, futil);
    // mnexcm clears isw_abnormal before each handler runs, so a 1 here was set while this command
    // ran.
    return mn7flg.isw[isw_abnormal] == 1 ? mn_abnormal : mn_ok;
}

// MNCONTOUR par1 par2 [npts]: 20 points unless told.
int do_mncontour(mnfcn fcn, std::string_view, int llist, void* futil)
{
    // Takes the third number when it is given and positive, capped at maxcpt; otherwise 20.
    // Example: "MNC 1 2" gives 20 points, and "MNC 1 2 500" gives min(500, maxcpt).
    const int npts = llist >= 3 && iword7(3) > 0 ? std::min(iword7(3), maxcpt) : 20;
    std::vector<double> xp(static_cast<std::size_t>(npts)), yp(xp.size());
    int ierrf = 0;
    mn7min.epsi = 0.1 * mn7min.up;
    int ke1 = iword7(1), ke2 = iword7(2);
    // With no parameters named and exactly two variable ones, it uses the external numbers of
    // internal parameters 1 and 2.
    if (ke1 == 0 && ke2 == 0 && mn7npr.npar == 2) {  // the two variable ones need no naming
        ke1 = mn7inx.nexofi[1];
        ke2 = mn7inx.nexofi[2];
    }
    mncont(fcn, ke1, ke2, npts, xp.data(), yp.data(), ierrf, futil);
    // Succeeds only when ierrf comes back equal to the number of points requested.
    return ierrf == npts ? mn_ok : mn_abnormal;
}

int do_fix(mnfcn, std::string_view, int llist, void*)
{
    if (llist < 1) {
        mnput(" FIX: NO PARAMETER NUMBERS GIVEN.");
        return mn_abnormal;
    }
    int code = mn_ok;
    for (int k = 1; k <= llist; ++k) {
        const int ke = iword7(k);
        // niofex_of returns 0 when the external number is not a variable parameter. The loop then
        // reports it and carries on with the rest, but the command's code becomes abnormal.
        const int iint = niofex_of(ke);
        if (iint == 0) {
            mnput(MnLine().a(" PARAMETER").i(ke, 4).a(" NOT VARIABLE.  IGNORED."));
            code = mn_abnormal;
            continue;
        }
        int ierr = 0;
        mnfixp(iint, ierr);
        if (ierr != 0) code = mn_abnormal;
    }
    return code;
}

int do_release(mnfcn, std::string_view, int llist, void*)
{
    if (llist < 1) {
        mnput(" RELEASE: NO PARAMETER NUMBERS GIVEN.");
        return mn_abnormal;
    }
    for (int k = 1; k <= llist; ++k) {
        const int ke = iword7(k);
        // The range check comes before nvarl is indexed. A negative nvarl means the parameter is
        // undefined, and 0 means it is a constant. Both are skipped without changing the return
        // code, which stays mn_ok.
        if (ke < 1 || ke > mne || mn7inx.nvarl[ke] < 0) {
            mnput(MnLine().a(" PARAMETER").i(ke, 4).a(" NOT DEFINED.  IGNORED."));
            continue;
        }
        if (mn7inx.nvarl[ke] == 0) {
            mnput(MnLine().a(" PARAMETER").i(ke, 4).a(" IS CONSTANT.  IGNORED."));
            continue;
        }
        mnfree(ke);
    }
    return mn_ok;
}

int do_restore(mnfcn, std::string_view, int, void*)
{
    // A first number of 0, including no number at all, calls mnfree(-1), and 1 calls mnfree(0).
    // Any other value leaves the state unchanged.
    const int code = iword7(1);
    if (code == 0) mnfree(-1);
    else if (code == 1) mnfree(0);
    else {
        mnput(MnLine().a(" RESTORE: ARGUMENT").i(code, 4).a(" NOT 0 OR 1.  IGNORED."));
        return mn_abnormal;
    }
    return mn_ok;
}

// FCN with the flag given; its value is kept only when FCN set one. A flag above the first
// of the caller's own means the function itself may have changed: minimum, matrix and
// convergence are forgotten.
int do_call(mnfcn fcn, std::string_view, int, void* futil)
{
    const int iflag = iword7(1);
    mninex(mn7int.x.data());
    // Copies the external values before FCN runs, so that a change FCN makes to them can be
    // detected afterwards.
    const auto u0 = mn7ext.u;
    // Starts f at undefi, so an unchanged f means FCN set no value, and amin is then left as it
    // was.
    double f = mn7cns.undefi;
    fcn(mn7npr.npar, mn7der.gin.data(), f, mn7ext.u.data(), iflag, futil);
    ++mn7cnv.nfcn;
    if (mn7ext.u != u0) mn_drop_minos();  // FCN moved parameters: another point
    // Recomputes the internal coordinates from u, which FCN may have moved, so x and u stay
    // consistent.
    mnexin(mn7int.x.data());
    if (f != mn7cns.undefi) mn7min.amin = f;
    if (iflag == mn_flag_final) mn7min.fval3 = f;  // END, EXIT, STOP, RETURN need not repeat it
    // A flag above mn_flag_own triggers mnrset(1), which the comment above ties to forgetting the
    // minimum, matrix and convergence.
    if (iflag > mn_flag_own) mnrset(1);
    return mn_ok;
}

// END, EXIT, STOP, RETURN: the final call (flag 3) when the first number truncates to 0 and
// the minimum is not the value of the last final call.
void final_call(mnfcn fcn, void* futil)
{
    // Skips the call when the first number is nonzero, or when the last final call already gave
    // the present amin. fval3 is stored even when FCN leaves f at undefi.
    if (iword7(1) != 0 || mn7min.amin == mn7min.fval3) return;
    mninex(mn7int.x.data());
    double f = mn7cns.undefi;
    fcn(mn7npr.npar, mn7der.gin.data(), f, mn7ext.u.data(), mn_flag_final, futil);
    ++mn7cnv.nfcn;
    mn7min.fval3 = f;
}

std::string upper(std::string_view s)
{
    std::string u(s);
    // The unsigned char cast keeps std::toupper defined for negative char values.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// The other handlers in the table's shape.
int run_clear(mnfcn, std::string_view, int, void*)
{
    mncler();
    if (mn7flg.isw[isw_print] >= 1) mnput(" MINUIT MEMORY CLEARED. NO PARAMETERS NOW DEFINED.");
    return mn_ok;
}
// END, EXIT and STOP, RETURN: the final call, then the code that says which.
template <int code>
int run_final(mnfcn fcn, std::string_view, int, void* futil)
{
    final_call(fcn, futil);
    return code;
}
int run_save(mnfcn, std::string_view, int, void*)
{
    mnsave();
    return mn_ok;
}

using R = MnReport;
using M = MnMoves;
// In the order of the command list. QUIT is the caller's: it stops before the engine sees it.
constexpr MnCommand commands[] = {
    // name, key, handler, minimises, report, moves, simplex first, hesse after, help
    {"CALL", 3, do_call, false, R::none, M::never, false, false, ""},
    {"CLEAR", 3, run_clear, false, R::none, M::never, false, false,
     "CLEar     Reset all parameter names and values undefined"},
    {"CONTOUR", 3, mn_contour_map, false, R::none, M::never, false, false,
     "CONtour   Make contour map of the user function"},
    {"END", 3, run_final<mn_end>, false, R::none, M::never, false, false,
     "EXIT/END  Finish up and stop / start over"},
    {"EXIT", 3, run_final<mn_exit>, false, R::none, M::never, false, false, ""},
    {"FIX", 3, do_fix, false, R::none, M::never, false, false,
     "FIX       Cause parameter(s) to remain constant"},
    {"HESSE", 3, do_hesse, false, R::matrix, M::never, false, false,
     "HESse     Calculate the Hessian or error matrix."},
    {"IMPROVE", 3, mn_improve, true, R::new_minimum, M::always, false, false,
     "IMPROVE   Search for a new minimum around current minimum"},
    {"MIGRAD", 3, do_migrad, true, R::outcome, M::always, false, true,
     "MIGrad    Minimize by the method of Migrad"},
    {"MINIMIZE", 3, do_minimize, true, R::outcome, M::always, true, true,
     "MINImize  MIGRAD + SIMPLEX method if Migrad fails"},
    {"MINOS", 4, do_minos, true, R::new_minimum, M::when_lower, false, false,
     "MINOs     Exact (non-linear) parameter error analysis"},
    {"MNCONTOUR", 3, do_mncontour, true, R::new_minimum, M::when_lower, false, false,
     "MNContour Calculate one MINOS function contour"},
    {"QUIT", 4, nullptr, false, R::none, M::never, false, false,
     "QUIT      Stop abruptly"},
    {"RELEASE", 3, do_release, false, R::none, M::never, false, false,
     "RELease   Make previously FIXed parameters variable again"},
    {"RESTORE", 3, do_restore, false, R::none, M::never, false, false,
     "REStore   Release last parameter fixed"},
    {"RETURN", 3, run_final<mn_return>, false, R::none, M::never, false, false, ""},
    {"SAVE", 3, run_save, false, R::none, M::never, false, false,
     "SAVe      Save current parameter values on a file"},
    {"SCAN", 3, mn_scan, false, R::outcome, M::when_lower, false, false,
     "SCAn      Scan the user function by varying parameters"},
    {"SEEK", 3, mn_seek, true, R::outcome, M::when_lower, false, false,
     "SEEk      Minimize by the method of Monte Carlo"},
    {"SET", 3, mn_set_show, false, R::none, M::never, false, false,
     "SET/SHOw  Set(show) various MINUIT constants or conditions"},
    {"SHOW", 3, mn_set_show, false, R::printout, M::never, false, false, ""},
    {"SIMPLEX", 3, do_simplex, true, R::outcome, M::always, false, false,
     "SIMplex   Minimize by the method of Downhill Simplex"},
    {"STOP", 3, run_final<mn_exit>, false, R::none, M::never, false, false, ""},
};

}  // namespace

const MnCommand* mn_command(std::string_view word)
{
    // A row matches when the word starts with the first key characters of its name, and the row
    // with the longest key wins. The strict ">" keeps the earlier row on a tie. Example: "MINOS"
    // matches both MINIMIZE ("MIN") and MINOS ("MINO"), and MINOS wins with key 4.
    const MnCommand* best = nullptr;
    for (const MnCommand& c : commands)
        if (word.starts_with(c.name.substr(0, c.key)) && (best == nullptr || c.key > best->key))
            best = &c;
    return best;
}

std::span<const MnCommand> mn_commands() { return commands; }

void mnexcm(mnfcn fcn, std::string_view comand, const double plist[], int llist, int& ierflg,
            void* futil)
{
    // Upper-cases the word and trims blanks at both ends. A word that is only blanks becomes empty
    // and returns mn_blank.
    std::string word = upper(comand);
    const auto b = word.find_first_not_of(' ');
    word = b == std::string::npos ? std::string() : word.substr(b);
    while (!word.empty() && word.back() == ' ') word.pop_back();
    if (word.empty()) { ierflg = mn_blank; return; }
    // Rejects a number count outside 0 to maxp, and a word that does not begin with a letter,
    // before any state changes.
    if (llist < 0 || llist > maxp || !std::isalpha(static_cast<unsigned char>(word[0]))) {
        mnput(MnLine().a(" COMMAND CANNOT BE READ: ").a(word));
        ierflg = mn_unreadable;
        return;
    }
    mn7arg.word7 = {};
    for (int k = 1; k <= llist; ++k) mn7arg.word7[static_cast<std::size_t>(k)] = plist[k - 1];
    mn7tit.cword = word;
    // The counter is raised before the echo, so the echo shows this command's own number.
    ++mn7flg.icomnd;
    if (mn7flg.isw[isw_print] >= 0) echo_command(word, llist);
    mn7log.lphead = true;
    // Records the call count at the start of this command.
    mn7cnv.nfcnlc = mn7cnv.nfcn;
    mn7flg.isw[isw_abnormal] = 0;
    const MnCommand* c = mn_command(word);
    // A word matching no row, and the QUIT row with its null handler, both give mn_unknown.
    const int code =
        c != nullptr && c->run != nullptr ? c->run(fcn, word, llist, futil) : mn_unknown;
    if (code == mn_unknown) mnput(MnLine().a(" UNKNOWN COMMAND IGNORED:").a(word));
    // Rewrites the flag from the code the handler returned, so it ends up 1 only for mn_abnormal.
    // An unknown command leaves it 0.
    mn7flg.isw[isw_abnormal] = (code == mn_abnormal) ? 1 : 0;
    ierflg = code;
}

namespace {

// Indexed by strategy 0 to 2. SHOW STRATEGY clamps the index before reading it.
constexpr const char* strategy_text[3] = {
    "MINIMIZE THE NUMBER OF CALLS TO FUNCTION", "TRY TO BALANCE SPEED AGAINST RELIABILITY",
    "MAKE SURE MINIMUM TRUE, ERRORS CORRECT"};

// The SET/SHOW keywords, matched on three characters.
enum class Key { fcn, par, lim, cov, cor, pri, err, gra, nog, war, now, tit, str, eps, bat,
                 inte, ver, deb, nod, eig, min, none };
struct KeyName { const char* name; Key key; };
// Each name is three letters; "INT" maps to Key::inte. Lookup takes the first entry that matches.
constexpr KeyName keys[] = {
    {"FCN", Key::fcn}, {"PAR", Key::par}, {"LIM", Key::lim}, {"COV", Key::cov},
    {"COR", Key::cor}, {"PRI", Key::pri}, {"ERR", Key::err}, {"GRA", Key::gra},
    {"NOG", Key::nog}, {"WAR", Key::war}, {"NOW", Key::now}, {"TIT", Key::tit},
    {"STR", Key::str}, {"EPS", Key::eps}, {"BAT", Key::bat}, {"INT", Key::inte},
    {"VER", Key::ver}, {"DEB", Key::deb}, {"NOD", Key::nod}, {"EIG", Key::eig},
    {"MIN", Key::min},
};

// Skips leading blanks, then compares exactly the first three characters. Example: " STRAT" gives
// Key::str, while "ST" is too short and gives Key::none.
Key key_of(std::string_view rest)
{
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.size() < 3) return Key::none;
    for (const KeyName& k : keys)
        if (rest.substr(0, 3) == k.name) return k.key;
    return Key::none;
}

void show_eigenvalues()
{
    const int n = mn7npr.npar;
    if (mn7flg.isw[isw_covariance] < cov_approximate || n < 1) {
        // Prints the message for the present covariance status, with a negative status clamped to
        // index 0.
        mnput(MnLine().x(1).a(mn7tit.covmes[std::max(mn7flg.isw[isw_covariance], 0)].trimmed()));
        return;
    }
    // Builds the normalised matrix row by row into a flat array at index (i-1)*n+j-1. Each element
    // is divided by sqrt(diag_i*diag_j), or set to 0 when that root is not positive. Example: n=2,
    // element (2,1) lands at index 2.
    std::vector<double> a(static_cast<std::size_t>(n * n)), w(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            const double d = std::sqrt(vhmat_at(i, i) * vhmat_at(j, j));
            a[static_cast<std::size_t>((i - 1) * n + j - 1)] = d > 0 ? vhmat_at(i, j) / d : 0;
        }
    int ifault = 0;
    mneig(a.data(), n, n, 50, w.data(), 1e-6, ifault);
    mnput(" EIGENVALUES OF SECOND-DERIVATIVE MATRIX:");
    MnLine ln;
    ln.x(7);
    for (int k = 0; k < n; ++k) {
        ln.e(w[static_cast<std::size_t>(k)], 12, 4);
        // Prints six eigenvalues per line; each line after the first is indented 7 spaces.
        if ((k + 1) % 6 == 0 && k + 1 < n) { mnput(ln); ln = MnLine(); ln.x(7); }
    }
    mnput(ln);
}

// SET LIMITS: none given, all removed; one number, that parameter's; three, new limits.
int set_limits(int llist)
{
    const int k = iword7(1);
    auto change = [&](int ke) {
        const int i = niofex_of(ke);
        // Fixed, constant and undefined parameters are skipped. The message appears only when
        // numbers were given, so a bare "SET LIM" that sweeps every parameter stays quiet.
        if (mn7inx.nvarl[ke] <= 0 || i == 0) {
            if (llist >= 1) mnput(MnLine().a(" LIMITS NOT CHANGED FOR FIXED PARAMETER:").i(ke, 4));
            return;
        }
        // With fewer than three numbers, limits are removed only from parameters that have them
        // (nvarl 4). The sign of gstep follows the limits: it is made negative when limits are set
        // and positive again when they are removed.
        if (llist < 3) {
            if (mn7inx.nvarl[ke] == 4) {
                mnput(MnLine().a(" LIMITS REMOVED FROM PARAMETER").i(ke, 4));
                mn7inx.nvarl[ke] = 1;
                mn7ext.alim[ke] = mn7ext.blim[ke] = 0;
                if (mn7der.gstep[i] < 0) mn7der.gstep[i] = -mn7der.gstep[i];
            }
        } else {
            mn7inx.nvarl[ke] = 4;
            // min/max order the two bounds, so "SET LIM 2 5 1" gives lower 1 and upper 5.
            mn7ext.alim[ke] = std::min(word7(2), word7(3));
            mn7ext.blim[ke] = std::max(word7(2), word7(3));
            mnput(MnLine().a(" PARAMETER").i(ke, 3).a(" LIMITS SET TO").g(mn7ext.alim[ke], 15, 5)
                      .g(mn7ext.blim[ke], 15, 5));
            // Caps the step size at 0.5 while marking it negative.
            mn7der.gstep[i] = -std::min(std::fabs(mn7der.gstep[i]), 0.5);
        }
        // Maps the external value into the new internal coordinate, then writes back the external
        // value that this internal value stands for.
        mn7int.x[i] = mnpint(mn7ext.u[ke], i);
        mn7ext.u[ke] = mn_ext_of(i, mn7int.x[i]);
    };
    // Equal bounds are rejected before any parameter changes.
    if (llist >= 3 && word7(2) == word7(3)) {
        mnput(" INVALID LIMITS: LOWER AND UPPER EQUAL.  IGNORED.");
        return mn_abnormal;
    }
    // With no numbers, or a first number below 1, every one of the nu parameters is processed. So
    // "SET LIM 0 1 2" gives every variable parameter limits 1 and 2.
    if (llist == 0 || k < 1) {
        for (int ke = 1; ke <= mn7npr.nu; ++ke) change(ke);
    } else {
        if (k > mne || mn7inx.nvarl[k] < 0) {
            mnput(MnLine().a(" PARAMETER").i(k, 4).a(" NOT DEFINED.  IGNORED."));
            return mn_abnormal;
        }
        change(k);
    }
    // lnolim stays true only when no variable parameter has limits.
    mn7log.lnolim = true;
    for (int i = 1; i <= mn7npr.npar; ++i)
        if (mn7inx.nvarl[mn7inx.nexofi[i]] == 4) mn7log.lnolim = false;
    // Internal coordinates changed: the matrix and the MINOS errors no longer apply.
    mn7flg.isw[isw_covariance] = cov_none;
    mn_drop_minos();
    mn7min.dcovar = 1;
    mn7min.edm = mn7cns.bigedm;
    return mn_ok;
}

int set_parameter(int llist)
{
    const int k = iword7(1);
    // Needs both a parameter number and a value, and checks the bounds before indexing nvarl.
    if (llist < 2 || k < 1 || k > mne || mn7inx.nvarl[k] < 0) {
        mnput(" UNDEFINED PARAMETER NUMBER.  IGNORED.");
        return mn_abnormal;
    }
    mn7ext.u[k] = word7(2);
    const int i = niofex_of(k);
    // Only a variable parameter is mapped through its internal coordinate; a fixed or constant one
    // keeps the raw value.
    if (i > 0) {
        mn7int.x[i] = mnpint(mn7ext.u[k], i);
        mn7ext.u[k] = mn_ext_of(i, mn7int.x[i]);
    }
    mnrset(0);
    return mn_ok;
}

// FCN's own gradient against central differences at the present point; FCN's is used
// only when every component agrees (SET GRADIENT 1 accepts it unchecked).
void check_gradient(mnfcn fcn, void* futil)
{
    const int n = mn7npr.npar;
    if (n < 1) return;
    // Computes amin first when it is undefined, so the tolerance below has a function value to
    // use.
    if (mn7min.amin == mn7cns.undefi) mnamin(fcn, futil);
    mninex(mn7int.x.data());
    double f = 0;
    fcn(n, mn7der.gin.data(), f, mn7ext.u.data(), mn_flag_gradient, futil);
    ++mn7cnv.nfcn;
    std::vector<double> guser(static_cast<std::size_t>(n) + 1);
    // FCN's gradient is indexed by external number, so it is gathered into internal order to line
    // up with grd.
    for (int i = 1; i <= n; ++i) guser[static_cast<std::size_t>(i)] = mn7der.gin[mn7inx.nexofi[i]];
    // Cleared before the mnderi runs and set to 1 only when every component agrees, so a failed
    // check leaves it 0.
    mn7flg.isw[isw_gradient] = 0;
    // Twice: the spread of the derivatives is then that of two estimates at this point, not
    // the change from a gradient of some earlier point.
    mnderi(fcn, futil);
    mnderi(fcn, futil);
    bool good = true;
    mnput(" CHECK OF GRADIENT CALCULATION IN FCN");
    mnput("            PARAMETER      G(IN FCN)   G(MINUIT)  DG(MINUIT)   AGREEMENT");
    for (int i = 1; i <= n; ++i) {
        double dxdi = 1;
        mndxdi(mn7int.x[i], i, dxdi);
        // dxdi converts derivatives in internal coordinates to external ones. A zero is replaced
        // by 1 to avoid dividing by zero.
        if (dxdi == 0) dxdi = 1;
        const double gu = guser[static_cast<std::size_t>(i)];
        const double gm = mn7der.grd[i] / dxdi, dg = mn7der.dgrd[i] / dxdi;
        // The tolerance is the larger of twice the estimated error and 5% of the larger gradient,
        // plus a rounding term. Example: gm=10, gu=10.4, dg=0.1 gives max(0.2, 0.52)=0.52 plus a
        // small term, and |0.4| passes, so the row reads GOOD.
        const double tol = std::max(2.0 * dg, 0.05 * std::max(std::fabs(gm), std::fabs(gu)))
                           + mn7cns.epsma2 * (std::fabs(mn7min.amin) + mn7min.up);
        const bool agree = std::fabs(gu - gm) <= tol;
        // Every row is printed even after a disagreement; one bad component rejects FCN's
        // gradient.
        good = good && agree;
        const int k = mn7inx.nexofi[i];
        mnput(MnLine().x(7).i(k, 5).x(2).a(mn7nam.cpnam[k].full()).e(gu, 12, 4).e(gm, 12, 4)
                  .e(dg, 12, 4).x(4).a(agree ? "GOOD" : " BAD"));
    }
    if (good) {
        mn7flg.isw[isw_gradient] = 1;
        return;
    }
    mnput(" MINUIT DOES NOT ACCEPT DERIVATIVE CALCULATIONS BY FCN");
    mnput(" TO FORCE ACCEPTANCE, ENTER \"SET GRAD    1\"");
}

}  // namespace

// SET or SHOW with its keyword after the first three characters ("SETSTRAT", "SET STR",
// "SHOEPS", "SHOW EPS").
int mn_set_show(mnfcn fcn, std::string_view word, int llist, void* futil)
{
    // The first three letters choose SET, and anything else the table routes here is treated as
    // SHOW. The keyword is looked for in what follows those letters.
    const bool set = word.substr(0, 3) == "SET";
    std::string_view rest = word.substr(3);
    Key key = key_of(rest);
    // Only for SHOW, a failed lookup is retried without a leading 'W'. Example: "SHOWEPS" leaves
    // "WEPS", which misses on "WEP", then "EPS" matches.
    if (key == Key::none && !set && !rest.empty() && rest.front() == 'W') key = key_of(rest.substr(1));
    if (key == Key::none) {
        mnput(MnLine().a(set ? " UNKNOWN SET COMMAND: " : " UNKNOWN SHOW COMMAND: ").a(word));
        return mn_unknown;
    }
    if (set) {
        switch (key) {
        case Key::par: return set_parameter(llist);
        case Key::lim: return set_limits(llist);
        case Key::cov:
            mnput(" SET COVARIANCE: NO MATRIX CAN BE READ FROM THIS INPUT.  IGNORED.");
            return mn_unknown;
        // The print level is clamped to -1 to 3, matching the levels SHOW PRINT lists.
        case Key::pri: mn7flg.isw[isw_print] = std::clamp(iword7(1), -1, 3); return mn_ok;
        case Key::err:
            // A value that is not positive restores the default. MINOS errors are dropped because
            // they were computed for the old up.
            mn7min.up = word7(1) > 0 ? word7(1) : mn7cns.updflt;
            mn_drop_minos();
            mnwerr();
            return mn_ok;
        case Key::gra:
            // With no number, or any number other than 1, the check runs and may set the flag back
            // to 0. "SET GRA 1" accepts FCN's gradient unchecked.
            mn7flg.isw[isw_gradient] = 1;
            if (iword7(1) != 1) check_gradient(fcn, futil);
            return mn_ok;
        case Key::nog: mn7flg.isw[isw_gradient] = 0; return mn_ok;
        case Key::war: mn7log.lwarn = true; return mn_ok;
        case Key::now: mn7log.lwarn = false; return mn_ok;
        case Key::tit:
            mnput(" SET TITLE: THE TITLE IS GIVEN WITH EACH FIT.  IGNORED.");
            return mn_unknown;
        case Key::str: mn7cnv.istrat = std::clamp(iword7(1), 0, 2); return mn_ok;
        case Key::eps:
            if (word7(1) > 0) {
                mn7cns.epsmac = word7(1);
                // Only a positive value is taken. Example: epsmac 1e-16 gives epsma2 = 2e-8.
                mn7cns.epsma2 = 2.0 * std::sqrt(mn7cns.epsmac);
            }
            return mn_ok;
        case Key::bat: mn7flg.isw[isw_interactive] = 0; return mn_ok;
        case Key::inte: mn7flg.isw[isw_interactive] = 1; return mn_ok;
        case Key::deb:
        case Key::nod: {
            const int v = key == Key::deb ? 1 : 0;
            const int n = iword7(1);
            // With no number, every debug flag is set. Otherwise only index 0 to 10 is set, and
            // any other number is ignored.
            if (llist < 1) mn7flg.idbg.fill(v);
            else if (n >= 0 && n <= 10) mn7flg.idbg[static_cast<std::size_t>(n)] = v;
            return mn_ok;
        }
        // Reached by FCN, COR, VER, EIG and MIN, which can only be shown.
        default:
            mnput(MnLine().a(" THIS QUANTITY CANNOT BE SET: ").a(word));
            return mn_unknown;
        }
    }
    switch (key) {
    case Key::fcn:
        // Evaluates FCN first when no function value exists yet.
        if (mn7min.amin == mn7cns.undefi) mnamin(fcn, futil);
        mnprin(0, mn7min.amin);
        break;
    case Key::par:
    case Key::lim: mnprin(5, mn7min.amin); break;
    case Key::cov: mnmatu(1); break;
    case Key::cor: mnmatu(0); break;
    case Key::pri:
        mnput(" ALLOWED PRINT LEVELS ARE:");
        mnput("                           -1: NO OUTPUT EXCEPT FROM \"SHOW\"");
        mnput("                            0: REDUCED OUTPUT");
        mnput("                            1: NORMAL OUTPUT");
        mnput("                            2: EXTRA OUTPUT FOR PROBLEM CASES");
        mnput("                            3: MAXIMUM OUTPUT");
        mnput(MnLine().a(" CURRENT PRINTOUT LEVEL IS").i(mn7flg.isw[isw_print], 3));
        break;
    case Key::err: mnput(MnLine().a(" ERRORS CORRESPOND TO FUNCTION CHANGE OF").g(mn7min.up, 13, 5)); break;
    case Key::gra:
    case Key::nog:
        mnput(mn7flg.isw[isw_gradient] == 1
                  ? "      GRAD IS SET.  USER COMPUTES DERIVATIVES IN FCN."
                  : "    NOGRAD IS SET.  DERIVATIVES NOT COMPUTED IN FCN.");
        break;
    case Key::war:
    case Key::now: mn_show_messages(1); break;
    case Key::tit:
        mnput(" TITLE OF CURRENT TASK IS:");
        mnput(MnLine().x(1).a(mn7tit.ctitl.trimmed()));
        break;
    case Key::str: {
        // Only the text index is clamped; the raw strategy number is printed.
        const int s = std::clamp(mn7cnv.istrat, 0, 2);
        mnput(MnLine().a(" NOW USING STRATEGY").i(mn7cnv.istrat, 2).a(": ").a(strategy_text[s]));
        break;
    }
    case Key::eps: mnput(MnLine().a(" FLOATING-POINT NUMBERS ASSUMED ACCURATE TO").e(mn7cns.epsmac, 10, 3)); break;
    case Key::bat:
    case Key::inte:
        mnput(mn7flg.isw[isw_interactive] == 1 ? " INTERACTIVE MODE IS SET."
                                               : " BATCH MODE IS SET.");
        break;
    case Key::ver: mnput(MnLine().a(" THIS IS MINUIT VERSION:").a(mn7tit.cvrsn.trimmed())); break;
    case Key::deb:
    case Key::nod: mn_show_messages(2); break;
    case Key::eig: show_eigenvalues(); break;
    case Key::min: mnprin(4, mn7min.amin); break;
    case Key::none: break;
    }
    return mn_ok;
}
