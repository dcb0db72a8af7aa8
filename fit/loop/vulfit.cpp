// vulfit.cpp -- the main routine: start-up, the restart point of every fit and the
// "MINUIT> " loop with the program's own commands and MINUIT's outcome in words.

#include "vulfit.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>
#include <string_view>

#include "ask.h"
#include "dirade.h"
#include "fit_records.h"
#include "fit_reports.h"
#include "fit_setup.h"
#include "fit_spectra.h"
#include "fit_theory.h"
#include "mnmigr.h"

namespace {

constexpr std::string_view version_text = "Kavrin static  26-Jun-2003";
constexpr int lun_screen = 6;
constexpr int lun_log = 2;

// Physical constants known to every expression, in the order they are defined.
struct Constant {
    const char* name;
    double value;
};
constexpr Constant constants[] = {
    {"PI", 3.14159265358979},        {"GMU", 0.01355387908},     {"GMM", 1.3944703},
    {"C", 299792458},                {"HBAR", 6.582122e-22},     {"J_MEV", 1.6021892e-13},
    {"QE", 1.60217733e-19},          {"ALPHA", 0.007297353079644819},
    {"H_JS", 6.6260755e-34},         {"N0", 6.0221367e23},       {"KB_EV", 8.617385e-5},
    {"KB", 1.38066e-23},             {"ME", 0.51099906},         {"MP", 938.27231},
    {"MN", 939.56563},               {"MPI", 139.5669},          {"MPI0", 134.9626},
    {"MMU", 105.658389},             {"AMU", 931.49432},         {"KG", 5.6095860853e29},
    {"TN_S", 917},                   {"TPI", 26.03},             {"TPI0", 8.28e-8},
    {"TMU", static_cast<double>(2.19714f)},                      {"MU_BOHR", 5.78838263e-15},
    {"MU_NUCL", 3.15245166e-18},     {"HFMU", 4463.302},         {"FLUX", 2.06783461e-7},
    {"DT0BNC", 0.048828125},         {"BNC_BIN", 0.048828125},
};

bool screen_output = false;  // TOSC: MINUIT's printout on the screen; survives a restart
bool minimised = false;      // a minimisation of this fit has run; false at each restart
bool unconverged = false;    // the fit's last minimisation did not converge; reset per fit

// A batch fit that ends on a minimisation that did not converge has its results written all
// the same; the run says so at its end and exits with the status for it.
void note_unconverged()
{
    if (!unconverged || online != 0) return;
    const std::string title(mntitle.minuit_title.trimmed());
    ask_fail_at_end(" *** The last minimisation of the fit \"" + title + "\" did not converge",
                    ask_end_not_converged);
    unconverged = false;
}

void say(std::string_view line) { fio_write(lun_screen, "(A)", {line}); }
void say_minuit(std::string_view what) { fio_write(lun_screen, "(' MINUIT ',A,'.')", {what}); }

bool starts(std::string_view word, std::string_view head) { return word.starts_with(head); }

void run(mnfcn fcn, std::string_view word, const double* args, int n, int& code)
{
    mnexcm(fcn, word, args, n, code, nullptr);
}

void run_bare(mnfcn fcn, std::string_view word, int& code) { run(fcn, word, nullptr, 0, code); }

// The outcome of a HESSE by the matrix it left (istat, MINUIT's covariance status): the
// line for a forced matrix, and mn_abnormal when it failed. An accurate matrix is announced only
// after a HESSE of the user's own; after MIGRAD it goes without saying.
int hesse_outcome(int code, int istat, bool own)
{
    if (code == mn_abnormal) return code;
    if (istat == 3 && own) say(" Covariance matrix calculated.");
    else if (istat == 2) say(" Covariance matrix was forced positive-definite.");
    else if (istat <= 1) return mn_abnormal;
    return code;
}

// A plot looks at the fit and changes nothing of it, yet the engine forgets its minimum
// after every call of the program's own from CHange on. What the minimum left (its value,
// matrix status, convergence, MINOS errors) is kept over a plot and put back when the
// parameters stand where they stood; had they moved, the minimum would be another one.
struct KeptMinimum {
    Mn7min min;
    Mn7err err;
    std::array<int, 8> isw{};
    bool lnewmn = false;
    FText<10> cstatu;
    decltype(mn7ext.u) u{};
};

KeptMinimum keep_minimum()
{
    return {mn7min, mn7err, mn7flg.isw, mn7log.lnewmn, mn7tit.cstatu, mn7ext.u};
}

void restore_unmoved(const KeptMinimum& k)
{
    if (mn7ext.u != k.u) return;
    mn7min = k.min;
    mn7err = k.err;
    mn7flg.isw = k.isw;
    mn7log.lnewmn = k.lnewmn;
    mn7tit.cstatu = k.cstatu;
}

void program_help()
{
    fio_write(lun_screen,
              "(' Kavrin commands:',/,' PLot    Plot data and fits       ',"
              "'      CHARSet [0|1|2]  ascii,latin1,dos',/,"
              "' CHange  Change parameters or bins','      TOSCreen    Output to screen',/,"
              "' PEek    Check fit status         ','      TOLOg       To log file fit.prt')");
    say("");
    say(" List of MINUIT Interactive commands:");
    say("");
    for (const MnCommand& c : mn_commands())
        if (!c.help.empty()) say(" " + std::string(c.help));
    say("");
}

// A parameter that no slot or expression uses leaves the chi-square flat along it: MIGRAD
// cannot converge with it free, and its errors and the degrees of freedom come out wrong.
// It is said and held at its value (RELEASE frees it again).
void fix_unused(mnfcn fcn)
{
    if (i_fit_ctl.nspec <= 0 || fitpar.nsig <= 0) return;  // no model of spectra to judge by
    for (const int p : vul_unused()) {
        std::string name;
        double value = 0, err = 0, lower = 0, upper = 0;
        int internal = 0;
        mnpout(p, name, value, err, lower, upper, internal);
        if (internal <= 0) continue;  // undefined, or fixed already
        constexpr std::string_view layout =
            "(' *** Parameter',I4,' (',A,') enters no spectrum or signal: fixed at',1P,G14.6)";
        const FText<10> label(name);
        fio_write(lun_screen, layout, {p, label.trimmed(), value});
        fio_write(lun_log, layout, {p, label.trimmed(), value});
        const double number = p;
        int code = 0;
        run(fcn, "FIX", &number, 1, code);
    }
}

// A command line: the upper-case word and its numbers, n up to the last non-zero one.
struct Line {
    static constexpr int max_numbers = 22;
    std::string word;
    double args[max_numbers] = {};
    int n = 0;
};

// What the outcome of a command is judged against.
struct Before {
    int conv;       // MINUIT's convergence flag
    double fmin;    // the best chi-square
};

// Input is exhausted: finish as EXIT does, so nothing of the fit is lost. With no
// minimisation yet there is no fit: its start values written as a result would replace the
// files of an earlier one.
[[noreturn]] void end_of_input(mnfcn fcn)
{
    if (!minimised) {
        say(" *** Input ended before any minimisation: nothing written, "
            "the files of an earlier fit are kept");
        ask_stop(0);
    }
    int code = 0;
    run_bare(fcn, "EXIT", code);
    note_unconverged();
    ask_stop(0);
}

Line read_line(mnfcn fcn)
{
    Line line;
    FText<10> cmd;
    ask2("MINUIT> ", Val{"10W", cmd}, Val{"22D", line.args});
    for (int i = 0; i < Line::max_numbers; ++i)
        if (line.args[i] != 0) line.n = i + 1;
    if (ask_eof() && cmd.blank() && line.n == 0) end_of_input(fcn);
    case_upper(10, cmd.span());
    line.word = cmd.trimmed();
    return line;
}

// The program's own commands. True when the line is done with; false when it goes on to
// MINUIT, rewritten to CALL for the ones the objective function serves.
bool own_command(Line& line, bool& report)
{
    const std::string_view word = line.word;
    if (starts(word, "CHARS")) {
        set_characters(round_to_i4(line.args[0]));
        return true;
    }
    if (starts(word, "PL") || starts(word, "CH") || starts(word, "PE")) {
        double flag = flag_peek;
        if (starts(word, "PL")) {
            flag = flag_plot;
        } else if (starts(word, "CH")) {
            report = true;
            changeparn = round_to_i4(line.args[0]);
            flag = flag_change;
        }
        line.word = "CALL";
        line.args[0] = flag;
        line.n = 1;
        return false;
    }
    if (word == "SET" || word == "SHO" || word == "SHOW") {
        say(" Please omit the space from SET and SHOW commands");
        say(" For example: \"setstrat 1\"");
        ask_refused("no space after SET or SHOW");
        return true;
    }
    if (word == "QUIT") {
        note_unconverged();
        ask_stop(0);
    }
    if (starts(word, "?") || starts(word, "HELP")) {
        program_help();
        return true;
    }
    if (starts(word, "TOSC") || starts(word, "TOLO")) {
        screen_output = starts(word, "TOSC");
        say(screen_output ? " Minuit output directed to screen"
                          : " Minuit output directed to log file fit.prt");
        minsetout(screen_output ? lun_screen : lun_log);
        return true;
    }
    return false;
}

// SIMPLEX before MINIMIZE, with a looser tolerance than the one MINIMIZE gets.
void simplex_first(mnfcn fcn, Line& line)
{
    const double single_fifth = static_cast<double>(0.2f);
    line.args[1] = 2 * line.args[1] + single_fifth;
    int code = 0;
    run(fcn, "SIMP", line.args, line.n, code);
    line.args[1] = (line.args[1] - single_fifth) * 0.5;
}

// After MIGRAD or MINIMIZE: one retry when it failed, then the HESSE whose errors are shown.
// Returns the code of the retry, and whether that HESSE failed: a failed one is no
// converged fit.
int hesse_after(mnfcn fcn, int code, bool& hesse_failed)
{
    if (code >= mn_abnormal) {
        run_bare(fcn, "SIMPL", code);
        run_bare(fcn, "HESSE", code);
        run_bare(fcn, "MIGR", code);
    }
    int hesse_code = 0, npari = 0, nparx = 0, istat = 0;
    run_bare(fcn, "HESSE", hesse_code);
    double fmin = 0, fedm = 0, errdef = 0;
    mnstat(fmin, fedm, errdef, npari, nparx, istat);
    hesse_failed = hesse_outcome(hesse_code, istat, false) == mn_abnormal;
    return code;
}

// A minimisation's outcome in words. Failing where an earlier one converged, at the same
// minimum, leaves that convergence standing.
void say_outcome(int code, const Before& before, bool hesse_failed)
{
    if (code == mn_ok) {
        say_minuit(hesse_failed ? "admits failure" : "converged");
    } else if (code >= mn_abnormal) {
        if (bestfit.fmin == before.fmin && before.conv >= conv_converged) {
            mn7flg.isw[isw_convergence] = before.conv;
            say_minuit("failed to find improvement");
        } else {
            say_minuit("failed");
        }
    }
}

// The command itself; over a plot, what the minimum left is kept (above).
int run_keeping_minimum(mnfcn fcn, const Line& line)
{
    const bool plot = line.word == "CALL" && line.args[0] == double(flag_plot);
    const KeptMinimum kept = plot ? keep_minimum() : KeptMinimum{};
    int code = 0;
    run(fcn, line.word, line.args, line.n, code);
    if (plot) restore_unmoved(kept);
    return code;
}

void refuse(int code)
{
    const bool unreadable = code == mn_unreadable;
    say(unreadable ? " MINUIT cannot read your command.  Try again."
                   : " MINUIT cannot interpret your command.  Try again.");
    ask_refused(unreadable ? "MINUIT cannot read it" : "MINUIT cannot interpret it");
}

// SHOW's printout, which went to the log, once more on the screen.
void again_on_screen(mnfcn fcn, const Line& line)
{
    minsetout(lun_screen);
    int code = 0;
    run(fcn, line.word, line.args, line.n, code);
    minsetout(lun_log);
}

// One command through MINUIT, then its outcome in words and the fit's state when the
// command's row asks for them. Returns MINUIT's code (as the retry and HESSE left it).
int minuit_step(mnfcn fcn, Line& line, const Before& before, bool report)
{
    static constexpr MnCommand none{};
    const MnCommand* row = mn_command(line.word);
    const MnCommand& cmd = row != nullptr ? *row : none;
    if (cmd.simplex_first) simplex_first(fcn, line);
    int code = run_keeping_minimum(fcn, line);
    const bool refused = code == mn_unreadable || code == mn_unknown;
    minimised = minimised || (cmd.minimises && !refused);
    if (code == mn_exit) {
        note_unconverged();
        ask_stop(0);
    }
    if (code == mn_blank) return code;
    minstatus(0);
    if (refused) {
        refuse(code);
        return code;
    }
    if (cmd.report == MnReport::printout && code == mn_ok && !screen_output)
        again_on_screen(fcn, line);
    const bool lower = bestfit.fmin < before.fmin;
    bool new_minimum = false, hesse_failed = false;
    if (cmd.report == MnReport::matrix) code = hesse_outcome(code, bestfit.istat, true);
    if (cmd.report == MnReport::new_minimum && lower) {
        new_minimum = true;
        say_minuit("found a new minimum");
    }
    if (cmd.hesse_after) code = hesse_after(fcn, code, hesse_failed);
    if (cmd.report == MnReport::outcome || new_minimum) say_outcome(code, before, hesse_failed);
    else if (code == mn_abnormal) say_minuit("admits failure");
    // What the fit's results now rest on: a minimisation, or a search that moved them.
    if (cmd.moves == MnMoves::always || (cmd.moves == MnMoves::when_lower && lower))
        unconverged = !mn_converged() || hesse_failed;
    if (code > mn_abnormal) fio_write(lun_screen, "(' MINUIT returns code',I5,'.')", {code});
    report = report || (cmd.report != MnReport::none && cmd.report != MnReport::printout);
    if (report) minstatus(lun_screen);
    return code;
}


}  // namespace

void minsetout(int lun) { mn7iou.isyswr = lun; }

void vulfit_startup()
{
    // The character type from the environment, as readline sets it at its first prompt:
    // the screen's lines are converted for a UTF-8 terminal from the first one on.
    std::setlocale(LC_CTYPE, "");
    FText<64> version(version_text);
    fio_list(lun_screen, {version});
    for (const Constant& c : constants) evaldefine(FText<8>(c.name).full(), c.value);
    const bool batch = loc_batch();
    fit_records_startup(batch ? 0 : 1);
    set_characters(1);

    fio_note_input_fd(STDIN_FILENO, FioInput::commands);  // a script in a file is never written over
    fio_close(lun_log);
    const char* log_name = batch ? "stdout" : "fit.prt";
    // Another run in this folder that holds the log refuses this one before anything of
    // the log is cut (it is emptied only at the first write below).
    int err = fio_open(lun_log, log_name, FStatus::unknown);
    if (err == 0 && (err = fio_lock(lun_log)) != 0) fio_close(lun_log);
    if (err != 0) {
        const std::string line =
            err == EWOULDBLOCK
                ? fio_format1("(' *** Log file ',A,' is in use by another run')", {log_name})
                : fio_format1("(' *** Cannot open the log file ',A,': ',A)",
                              {log_name, std::strerror(err)});
        ask_fail(line);
    }
    fio_rewind(lun_log);
    fio_write(lun_log, "(/,/,/,/,20X,'M I N U I T   ---   K A V R I N',/,A,/)", {version});
    mn_set_migrad(mnmigr);
    mninit(5, lun_log, 7);
}

void vulfit_restart(mnfcn fcn)
{
    minimised = false;
    // The last fit's answer file is that fit's alone: a SAVE of this fit must not add to it.
    fio_close(fileio.lunans());
    midata();
    int code = 0;
    const double setup = mn_flag_setup, one = 1, eps = 9e-15;
    run(fcn, "CALL ", &setup, 1, code);
    fix_unused(fcn);
    run(fcn, "SETSTRAT", &one, 1, code);
    run_bare(fcn, "SHOEPS", code);
    run(fcn, "SETEPS", &eps, 1, code);
    run_bare(fcn, "SHOEPS", code);
    run(fcn, "SETPRI", &one, 1, code);
    unconverged = false;
    minstatus(0);
    set_ask_delims(",");
}

void vulfit_loop(mnfcn fcn)
{
    for (;;) {
        const Before before{mn7flg.isw[isw_convergence], bestfit.fmin};
        Line line = read_line(fcn);
        bool report = false;
        if (own_command(line, report)) continue;
        if (minuit_step(fcn, line, before, report) == mn_end) {
            note_unconverged();
            return;
        }
    }
}
