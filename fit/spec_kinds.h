// spec_kinds.h -- the spectrum kinds: what the stored code of a spectrum's type says, for
// the dialog that chooses it, the construction, the storing of fitted spectra, the theory
// and the reports.
//
// The code is what settings row 1 and i_fit(ifit_type) hold and answer files carry; the
// imaginary half of a complex spectrum is stored under its code negated. Code asks the row
// of a code, never the number.
#pragma once

#include <span>

// How the construction turns the slots' counts into the values it fits.
enum class SpecBuild : int {
    raw,         // packed counts as measured, no background
    single,      // one histogram's asymmetry about the lifetime decay
    difference,  // (F-B)/(F+B) of two histograms
    ratio,       // F/B of two histograms
    rotating,    // complex signal of up to four histograms in the rotating frame
};

struct SpecKind {
    int code;             // as stored; the rows are in code order from 0
    int slots;            // histogram slots the dialog and the construction use
    SpecBuild build;
    bool counts;          // fitted as counts: Norm and Bkgd slots, not Alpha and Beta
    bool renormalised;    // a rate N0 found over the range scales the values
    bool rotating;        // in the rotating frame: complex, slots after the first may be empty
    int halves;           // fitted spectra it stores: real and imaginary parts when complex
    const char* menu;     // its line in the type question (after "code: ")
    const char* label;    // its short name on the settings display
};

// Every kind, in code order.
std::span<const SpecKind> spec_kinds();

// Whether code names a kind (a setting outside is refused by the construction).
bool spec_code_known(int code);

// The kind of a stored code, either half. A code outside the table (a setting not yet
// refused, as no_previous_spectrum) reads as the row nearest to it: below the table as
// code 0's, above it as the last.
const SpecKind& spec_kind(int code);

// Whether the stored code is that of a complex spectrum's imaginary half.
bool spec_imaginary(int code);

// The stored code of one half of a spectrum of this code.
int spec_half_code(int code, bool imaginary);

// Fitted spectra from the one of this stored code to the next spectrum's first: both halves
// from a complex spectrum's real half, else one.
int spec_step(int code);
