// The command language: return codes, the final call of END/EXIT/STOP/RETURN, CALL,
// SET/SHOW as one word, parameter definitions and their messages.

#include <cmath>
#include <string_view>

#include "mn_test.h"

namespace {

// Shared by the objective functions below and reset by SetUp before each test: calls counts every
// FCN call, last_flag keeps the latest iflag, and flag3 counts the final calls made with iflag 3.
struct FcnLog {
    int calls = 0, last_flag = 0, flag3 = 0;
    bool set_value = true;
};
FcnLog lg;

// Minimum at x[1] = 1, x[2] = -1 with f = 0; from SetUp's start (0, 0) it gives f = 1 + 2 = 3.
// With set_value false, f is left untouched, so a test can see whether the engine keeps its stored
// value.
void quad(int, double[], double& f, double x[], int iflag, void*)
{
    ++lg.calls;
    lg.last_flag = iflag;
    if (iflag == 3) ++lg.flag3;
    if (lg.set_value) f = (x[1] - 1) * (x[1] - 1) + 2 * (x[2] + 1) * (x[2] + 1);
}

// The change dialog's way: a parameter redefined while FCN is running.
void redefine(int, double[], double& f, double x[], int iflag, void*)
{
    // Only CALL with flag 6 reaches this branch. It redefines p1 at 5 with step 0.5 and no limits,
    // and writes x[1] = 5 so that this same call returns f = 25.
    if (iflag == 6) {
        int ier;
        mnparm(1, "p1", 5.0, 0.5, 0, 0, ier);
        x[1] = 5.0;
    }
    f = x[1] * x[1];
}

// Its own gradient: exact, or all zero as the fitting program's objective function gives.
bool zero_gradient = false;
// Same function as quad. At (0, 0) the exact gradient is (-2, 4), which is the -0.2000E+01 that
// the gradient check prints for p1.
void quad_grad(int, double grad[], double& f, double x[], int iflag, void*)
{
    f = (x[1] - 1) * (x[1] - 1) + 2 * (x[2] + 1) * (x[2] + 1);
    if (iflag == 2) {
        grad[1] = zero_gradient ? 0 : 2 * (x[1] - 1);
        grad[2] = zero_gradient ? 0 : 4 * (x[2] + 1);
    }
}

}  // namespace

class Commands : public MnTest {
protected:
    void SetUp() override
    {
        MnTest::SetUp();
        // The log is reset before the parameters are defined, so no FCN call from an earlier test
        // leaks into the counts.
        lg = FcnLog();
        define(1, "p1", 0, 0.1);
        define(2, "p2", 0, 0.1);
    }
};

TEST_F(Commands, ReturnCodes)
{
    // Rows run in order against one engine state, so later rows see the fits left by earlier ones;
    // the expected codes are the ones each word gives here.
    struct Row { const char* word; std::vector<double> args; int code; };
    const Row rows[] = {
        {"", {}, 1}, {"   ", {}, 1}, {"1MIG", {}, 2}, {"MIGRAD", {5}, 4}, {"MIGRAT", {}, 0},
        {"QUI", {}, 3}, {"FOO", {}, 3}, {"SETFOO", {}, 3}, {"SHOFOO", {}, 3},
        {"SETTIT", {}, 3}, {"SETCOV", {2}, 3}, {"END", {1}, 10}, {"EXIT", {1}, 11}, {"STOP", {1}, 11},
        {"RETURN", {1}, 12}, {"migrad", {}, 0}, {"HESSE", {}, 0}, {"FIX", {7}, 4},
        {"MINO", {}, 0}, {"MIN", {}, 0}, {"MNC", {1, 2, 4}, 0}, {"SHOMIN", {}, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(command(quad, r.word, r.args), r.code) << r.word;
    EXPECT_TRUE(contains(out(), "\n UNKNOWN COMMAND IGNORED:FOO\n"));
    EXPECT_TRUE(contains(out(), " STATUS=SUCCESSFUL")) << out();   // MINO ran MINOS
    EXPECT_TRUE(contains(out(), "FROM MINOS")) << out();
    // The count skips the two blank rows and "1MIG": MIGRAD {5} echoes as command 1, and
    // lower-case "migrad" is the thirteenth counted word, echoed upper-cased.
    EXPECT_TRUE(contains(out(), "\n **   13 **MIGRAD\n"));   // echo with the command count
    EXPECT_TRUE(contains(out(), "\n **    1 **MIGRAD   5.000    \n"));
}

TEST_F(Commands, FinalCallOnlyWhenDueAndOnlyOnce)
{
    command(quad, "MIGRAD");
    // END after a fresh minimum calls FCN once with flag 3, so flag3 goes from 0 to 1.
    EXPECT_EQ(command(quad, "END"), 10);
    EXPECT_EQ(lg.flag3, 1);
    EXPECT_EQ(lg.last_flag, 3);
    EXPECT_EQ(command(quad, "RETURN"), 12);    // minimum unchanged since the last final call
    EXPECT_EQ(lg.flag3, 1);
    // Moving p1 to 3 makes the following MIGRAD find the minimum anew, which makes a final call
    // due again.
    command(quad, "SETPAR", {1, 3});
    command(quad, "MIGRAD");                    // a new minimum
    EXPECT_EQ(command(quad, "EXIT", {0.9}), 11);  // 0.9 truncates to 0
    EXPECT_EQ(lg.flag3, 2);
    command(quad, "CALL", {7});                 // forgets the minimum
    EXPECT_EQ(command(quad, "STOP", {2}), 11);    // first number 2: never a final call
    EXPECT_EQ(lg.flag3, 2);
    // With no number, STOP does make a final call here, and flag3 rises to 3.
    EXPECT_EQ(command(quad, "STOP"), 11);
    EXPECT_EQ(lg.flag3, 3);
}

TEST_F(Commands, CallKeepsValueOnlyWhenSetAndForgetsAboveFive)
{
    command(quad, "MIGRAD");
    double fmin, fedm, up;
    int npari, nparx, istat;
    // The flag is passed to FCN as given. Afterwards the status stays 3 and fmin stays at the
    // minimum.
    command(quad, "CALL", {5});
    mnstat(fmin, fedm, up, npari, nparx, istat);
    EXPECT_EQ(lg.last_flag, 5);
    EXPECT_EQ(istat, 3);
    EXPECT_NEAR(fmin, 0, 1e-12);
    lg.set_value = false;
    // AMIN is set by hand so the test can tell whether CALL overwrites it when FCN leaves f unset.
    mn7min.amin = 42;
    command(quad, "CALL", {4});
    EXPECT_EQ(mn7min.amin, 42);               // FCN set no value: AMIN kept
    lg.set_value = true;
    // Flags above five reset the minimum: fmin becomes exactly 0, the status 0, and convergence
    // undecided.
    for (double flag : {6.0, 7.0}) {
        command(quad, "MIGRAD");
        EXPECT_EQ(command(quad, "CALL", {flag}), 0);
        mnstat(fmin, fedm, up, npari, nparx, istat);
        EXPECT_EQ(fmin, 0) << flag;
        EXPECT_EQ(istat, 0) << flag;
        EXPECT_EQ(mn7flg.isw[isw_convergence], conv_undecided) << flag;
    }
}

TEST_F(Commands, ParameterRedefinedInsideFcn)
{
    command(redefine, "MIGRAD");
    EXPECT_EQ(command(redefine, "CALL", {6}), 0);
    std::string name;
    double v, e, lo, hi;
    int iint;
    mnpout(1, name, v, e, lo, hi, iint);
    // Names come back padded to ten characters.
    EXPECT_EQ(name, "p1        ");
    EXPECT_EQ(v, 5.0);
    EXPECT_EQ(e, 0.5);
    EXPECT_EQ(iint, 1);
    // The redefinition only happens on flag 6, so this MIGRAD moves p1 from 5 back to the minimum
    // of x^2 at 0.
    EXPECT_EQ(command(redefine, "MIGRAD"), 0);
    EXPECT_NEAR(value(1), 0, 1e-4);
}

TEST_F(Commands, SetAndShowAsOneWord)
{
    EXPECT_EQ(command(quad, "SETSTRAT", {2}), 0);
    EXPECT_EQ(mn7cnv.istrat, 2);
    // The two-word form "SET STR" reaches the same setting as "SETSTRAT".
    EXPECT_EQ(command(quad, "SET STR", {0}), 0);
    EXPECT_EQ(mn7cnv.istrat, 0);
    EXPECT_EQ(command(quad, "SETEPS", {9e-15}), 0);
    std::size_t m = out().size();
    EXPECT_EQ(command(quad, "SHOEPS"), 0);
    // 9e-15 is printed in the form 0.900E-14.
    EXPECT_TRUE(contains(out_from(m), "\n FLOATING-POINT NUMBERS ASSUMED ACCURATE TO 0.900E-14\n"));
    m = out().size();
    EXPECT_EQ(command(quad, "SHOWSTR"), 0);
    EXPECT_TRUE(contains(out_from(m),
                         "\n NOW USING STRATEGY 0: MINIMIZE THE NUMBER OF CALLS TO FUNCTION\n"));
    EXPECT_EQ(command(quad, "SETPRI"), 0);    // no number: level 0
    EXPECT_EQ(mn7flg.isw[isw_print], 0);
    EXPECT_EQ(command(quad, "SETERR", {0.5}), 0);
    EXPECT_EQ(mn7min.up, 0.5);
    EXPECT_EQ(command(quad, "SETERR"), 0);    // 0 or none: the default 1
    EXPECT_EQ(mn7min.up, 1.0);
    EXPECT_EQ(command(quad, "SETGRA", {1}), 0);
    EXPECT_EQ(mn7flg.isw[isw_gradient], 1);
    EXPECT_EQ(command(quad, "SETNOG"), 0);
    EXPECT_EQ(mn7flg.isw[isw_gradient], 0);
    EXPECT_EQ(command(quad, "SETNOW"), 0);
    EXPECT_FALSE(mn7log.lwarn);
    EXPECT_EQ(command(quad, "SETINT"), 0);
    EXPECT_EQ(mn7flg.isw[isw_interactive], 1);
    EXPECT_EQ(command(quad, "SETBAT"), 0);
    EXPECT_EQ(mn7flg.isw[isw_interactive], 0);
    mnseti("my fit");
    m = out().size();
    EXPECT_EQ(command(quad, "SHOTIT"), 0);
    // Everything from " TITLE" on is compared, so the title sits alone on the line after the
    // heading.
    EXPECT_EQ(out_from(m).substr(out_from(m).find(" TITLE")), " TITLE OF CURRENT TASK IS:\n my fit\n");
    EXPECT_EQ(command(quad, "MIGRAD"), 0);
    for (const char* w : {"SHOPAR", "SHOCOV", "SHOCOR", "SHOFCN", "SHOLIM", "SHOERR", "SHOPRI",
                          "SHOGRA", "SHOWAR", "SHOEIG", "SHOVER"})
        EXPECT_EQ(command(quad, w), 0) << w;
}

TEST_F(Commands, FixReleaseRestore)
{
    EXPECT_EQ(command(quad, "FIX", {2}), 0);
    // npar counts variable parameters: two, then one, then none after both are fixed.
    EXPECT_EQ(mn7npr.npar, 1);
    EXPECT_EQ(command(quad, "FIX", {1}), 0);
    EXPECT_EQ(mn7npr.npar, 0);
    EXPECT_EQ(command(quad, "RESTORE", {1}), 0);   // the last fixed only
    // niofex maps an external number to its internal index, and 0 marks p2 as still fixed.
    EXPECT_EQ(mn7inx.niofex[1], 1);
    EXPECT_EQ(mn7inx.niofex[2], 0);
    EXPECT_EQ(command(quad, "FIX", {1}), 0);
    EXPECT_EQ(command(quad, "RESTORE"), 0);        // all
    EXPECT_EQ(mn7npr.npar, 2);
    EXPECT_EQ(command(quad, "FIX", {2}), 0);
    EXPECT_EQ(command(quad, "RELEASE", {2}), 0);
    EXPECT_EQ(mn7npr.npar, 2);
    // After the release, internal index 2 maps back to external parameter 2.
    EXPECT_EQ(mn7inx.nexofi[2], 2);
    // Parameter 3 was never defined, so the restore fails with code 4.
    EXPECT_EQ(command(quad, "REST", {3}), 4);
    EXPECT_EQ(command(quad, "MIGRAD"), 0);
    EXPECT_NEAR(value(2), -1, 1e-5);
}

TEST_F(Commands, ParameterDefinitionsAndRefusals)
{
    int ier = 0;
    std::size_t m = out().size();
    // Parameter numbers must lie in 1..100, so both 101 and 0 are refused with ier 1.
    mnparm(101, "big", 1, 1, 0, 0, ier);
    EXPECT_EQ(ier, 1);
    EXPECT_EQ(out_from(m),
              " MINUIT USER ERROR.  PARAMETER NUMBER IS        101  ALLOWED RANGE IS ONE TO 100\n");
    mnparm(0, "zero", 1, 1, 0, 0, ier);
    EXPECT_EQ(ier, 1);
    // Equal lower and upper limits (2, 2) are refused.
    mnparm(3, "same", 1, 1, 2, 2, ier);
    EXPECT_EQ(ier, 1);
    m = out().size();
    mnparm(3, "asy", 0.2, 0.01, 0.3, 0, ier);   // limits in either order, with a warning
    EXPECT_EQ(ier, 0);
    // Limits given as 0.3 then 0 are stored as lower 0 and upper 0.3.
    EXPECT_EQ(mn7ext.alim[3], 0);
    EXPECT_EQ(mn7ext.blim[3], 0.3);
    // A step of 0 defines a constant, which is listed as "constant".
    mnparm(4, "phase", 10, 0, 0, 0, ier);
    EXPECT_EQ(out_from(m),
              " MINUIT WARNING IN PARAM DEF\n"
              " ============== PARAMETER LIMITS WERE REVERSED.\n"
              "     3 'asy       '   0.20000      0.10000E-01     0.0000      0.30000    \n"
              "     4 'phase     '    10.000      constant\n");
    // A start value outside its limits is brought inside, with a warning: strictly inside,
    // where the external value still moves with the internal one.
    m = out().size();
    // A start value of 2 lies above the upper limit 1.
    mnparm(5, "out", 2, 0.1, 0, 1, ier);
    EXPECT_EQ(ier, 0);
    EXPECT_TRUE(contains(out_from(m), " MINUIT WARNING IN PARAM DEF\n"
                                      " ============== VARIABLE   5 BROUGHT BACK INSIDE LIMITS.\n"))
        << out_from(m);
    EXPECT_LT(value(5), 0.999);
    EXPECT_GT(value(5), 0.99);
    double dxdi = 0;
    // mndxdi gives the derivative of the external value with respect to the internal one. Above
    // 0.01, p5 still moves when the internal variable moves.
    mndxdi(mn7int.x[mn7inx.niofex[5]], mn7inx.niofex[5], dxdi);
    EXPECT_GT(dxdi, 0.01);
    // More than 50 variable parameters are refused.
    for (int k = 6; k <= 50; ++k) mnparm(k, "v", 0, 1, 0, 0, ier);
    // Parameters 1, 2, 3 and 5 are variable (4 is a constant), and 6..50 add 45 more, giving 49.
    EXPECT_EQ(mn7npr.npar, 49);
    mnparm(51, "v", 0, 1, 0, 0, ier);
    EXPECT_EQ(ier, 0);
    // The 51st variable parameter is refused; ier is 1 and npar stays at 50.
    mnparm(52, "v", 0, 1, 0, 0, ier);
    EXPECT_EQ(ier, 1);
    EXPECT_EQ(mn7npr.npar, 50);
    std::string name;
    double v, e, lo, hi;
    int iint;
    // Parameter 60 was never defined: iint is -1 and the name is padded to ten characters.
    mnpout(60, name, v, e, lo, hi, iint);
    EXPECT_EQ(iint, -1);
    EXPECT_EQ(name, "undefined ");
}

TEST_F(Commands, GradientOfFcnCheckedBeforeUse)
{
    zero_gradient = false;
    std::size_t m = out().size();
    // SETGRA compares FCN's gradient with a numerical one at the current point (0, 0), where p1's
    // value is -2 both ways.
    EXPECT_EQ(command(quad_grad, "SETGRA"), 0);
    EXPECT_EQ(mn7flg.isw[isw_gradient], 1);
    std::string o = out_from(m);
    EXPECT_TRUE(contains(o, "\n CHECK OF GRADIENT CALCULATION IN FCN\n")) << o;
    EXPECT_TRUE(contains(o, "    1  p1         -0.2000E+01 -0.2000E+01")) << o;
    EXPECT_FALSE(contains(o, " BAD")) << o;
    EXPECT_EQ(command(quad_grad, "MIGRAD"), 0);
    EXPECT_NEAR(value(1), 1, 1e-6);
    zero_gradient = true;
    // p1 goes back to 0 so that its true gradient (-2) is nonzero and the all-zero report is
    // flagged BAD; the gradient flag then stays 0.
    command(quad_grad, "SETPAR", {1, 0});
    m = out().size();
    EXPECT_EQ(command(quad_grad, "SETGRA"), 0);
    o = out_from(m);
    EXPECT_EQ(mn7flg.isw[isw_gradient], 0);
    EXPECT_TRUE(contains(o, " BAD\n")) << o;
    EXPECT_TRUE(contains(o, "\n MINUIT DOES NOT ACCEPT DERIVATIVE CALCULATIONS BY FCN\n"
                            " TO FORCE ACCEPTANCE, ENTER \"SET GRAD    1\"\n")) << o;
}

TEST_F(Commands, SetLimitsOnOneOrAll)
{
    command(quad, "MIGRAD");
    std::size_t m = out().size();
    // Limits given as 0 then -3 are stored as -3..0. With both limits set, nvarl reads 4, and it
    // reads 1 once they are removed.
    EXPECT_EQ(command(quad, "SETLIM", {2, 0, -3}), 0);   // either order
    EXPECT_TRUE(contains(out_from(m), "\n PARAMETER  2 LIMITS SET TO    -3.0000         0.0000    \n"))
        << out_from(m);
    EXPECT_EQ(mn7inx.nvarl[2], 4);
    EXPECT_EQ(mn7ext.alim[2], -3);
    EXPECT_EQ(mn7flg.isw[isw_covariance], cov_none);  // the matrix no longer applies
    EXPECT_NEAR(value(2), -1, 1e-3);                      // value kept
    EXPECT_EQ(command(quad, "MIGRAD"), 0);
    EXPECT_NEAR(value(2), -1, 2e-3);
    m = out().size();
    EXPECT_EQ(command(quad, "SETLIM", {2}), 0);
    EXPECT_TRUE(contains(out_from(m), "\n LIMITS REMOVED FROM PARAMETER   2\n"));
    EXPECT_EQ(mn7inx.nvarl[2], 1);
    // Equal limits 0.5, 0.5 are refused with code 4.
    EXPECT_EQ(command(quad, "SETLIM", {1, 0.5, 0.5}), 4);
    EXPECT_EQ(command(quad, "SETLIM", {1, -5, 5}), 0);
    EXPECT_EQ(command(quad, "SETLIM", {2, -5, 5}), 0);
    // With no numbers, SETLIM removes the limits from every parameter and sets lnolim.
    EXPECT_EQ(command(quad, "SETLIM"), 0);               // all removed
    EXPECT_EQ(mn7inx.nvarl[1], 1);
    EXPECT_EQ(mn7inx.nvarl[2], 1);
    EXPECT_TRUE(mn7log.lnolim);
}

// Numbers past the integer range, infinite or NaN, wherever a command takes a count or a
// parameter number: each reads as a large count (up to 1e9) or an unknown parameter (the
// sanitizer build checks the conversions), and the minimisations still converge.
TEST_F(Commands, NumbersPastTheIntegerRange)
{
    const double inf = INFINITY, nan = NAN;
    const std::vector<std::vector<double>> numbers = {
        {1e10}, {-1e10}, {1e300, 1e300}, {inf}, {-inf, 1e10}, {nan, nan}, {1, 1e10, 1e10}};
    const char* words[] = {"MIGRAD", "MINIMIZE", "SIMPLEX", "HESSE", "IMPROVE", "SEEK", "SCAN",
                           "CONTOUR", "MNCONTOUR", "MINOS", "FIX", "RELEASE", "RESTORE",
                           "SETPRI", "SETSTR", "CALL", "SETPAR", "SETLIM"};
    for (const char* w : words)
        for (const std::vector<double>& n : numbers) {
            // SEEK and IMPROVE would spend the count they were given on the search
            const std::string_view word(w);
            // Counts above 1e9 would make SEEK and IMPROVE actually spend that many calls, so
            // those pairs are skipped.
            if ((word == "SEEK" || word == "IMPROVE") && n[0] > 1e9) continue;
            const int code = command(quad, w, n);
            // Only success (0) and a refused or failed command (4) are accepted.
            EXPECT_TRUE(code == 0 || code == 4) << w << " " << n[0] << ": " << code;
            // The state is put back each time so that every word-and-numbers pair starts from the
            // same point with the same settings.
            command(quad, "SETPAR", {1, 0});  // back to the start for the next command
            command(quad, "SETPAR", {2, 0});
            command(quad, "SETLIM");
            command(quad, "RESTORE");
            command(quad, "SETPRI", {0});
        }
    EXPECT_EQ(mn7npr.npar, 2);
    // A call count of 1e10 still lets MIGRAD converge, to p1 = 1 and p2 = -1.
    EXPECT_EQ(command(quad, "MIGRAD", {1e10, 1e10}), 0);
    EXPECT_NEAR(mn7ext.u[1], 1.0, 1e-3);
    EXPECT_EQ(command(quad, "MIGRAD", {1e10}), 0);
    EXPECT_NEAR(mn7ext.u[2], -1.0, 1e-3);
}
