// zog_types.cpp -- the section types: the factory and each type's handler, which
// encodes, decodes, sizes, frees and prints its body.

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <span>

#include "zog_local.h"

void ZOG_BYTES::reset()
{
    std::free(p);
    p = nullptr;
    cap = 0;
}

// Every call first calls reset(), so a failed alloc leaves cap at 0 rather than the old size. A
// request of 0 still gets one zeroed byte from calloc, so the pointer is non-null while cap stays
// 0. For example, alloc(0) yields one byte and cap 0, while alloc(12) yields twelve zeroed bytes
// and cap 12. It returns false for a negative size, for a size above zog_max_section, when
// zog_fails(zs_data) reports true, or when calloc fails.
bool ZOG_BYTES::alloc(std::int64_t n)
{
    reset();
    if (n < 0 || n > zog_max_section || zog_fails(zs_data)) return false;
    p = static_cast<std::uint8_t*>(std::calloc(n > 0 ? static_cast<std::size_t>(n) : 1, 1));
    if (p == nullptr) return false;
    cap = static_cast<std::uint32_t>(n);
    return true;
}

// Formats the 32-bit seconds value as local time in a fixed 64-byte buffer and hands the text to
// fmt, which must hold exactly one %s. If localtime_r fails, the text stays empty and fmt is still
// printed.
void zog_print_time(const char* fmt, std::uint32_t t)
{
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    char text[64] = "";
    if (localtime_r(&tt, &tm) != nullptr) std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &tm);
    std::printf(fmt, text);
}

namespace {

// Widens a 32-bit field to long to match the %ld conversions used by every printer here.
long L(std::uint32_t v) { return static_cast<long>(v); }

// A text line printed only when the field has a text.
void print_text(const char* fmt, const ZText& t)
{
    if (t) std::printf(fmt, t->c_str());
}

// A heads line: the label padded to the column where values begin.
void print_label(int width, const char* label, const ZText& t)
{
    if (t) std::printf("%-*s%s\n", width, label, t->c_str());
}

// For printf calls that must print something whether or not the text is present.
const char* text_or_empty(const ZText& t) { return t ? t->c_str() : ""; }

// Bodies' fixed heads, before their variable parts.
constexpr std::int64_t grp_head_bytes = 8;       // num, memSize
constexpr std::int64_t hist_dat_head_bytes = 4;  // nBytes
constexpr std::int64_t array_head_bytes = 20;    // num, elemSize, type, hasTime, nBytes

// A body of 4-byte integers, then VAX D reals, then texts; every typed body is
// such a list. Handles encode, decode, free and size; the printers are the types' own.
struct Fields {
    // The spans point into small pointer arrays that each handler builds on its stack, so a Fields
    // value must not outlive the handler call that made it.
    std::span<std::uint32_t* const> ints;
    std::span<double* const> reals;
    std::span<ZText* const> texts;
};

// The same list order drives encode and decode, so a record's field order in its pointer arrays is
// its wire layout. Encode and decode return 1 unless the cursor went bad, and free clears only the
// texts. Size is 4 per int, 8 per real, plus str_size for each text. For example, a comment body
// with four ints and three texts is 16 bytes plus the three text sizes.
std::int64_t body_op(int op, ZOG_CURSOR* c, const Fields& f)
{
    switch (op) {
    case zop_encode:
        for (std::uint32_t* v : f.ints) encode_4(c, *v);
        for (double* v : f.reals) encode_double(c, v);
        for (ZText* t : f.texts) encode_str(c, t);
        return !c->bad;
    case zop_decode:
        for (std::uint32_t* v : f.ints) *v = decode_4(c);
        for (double* v : f.reals) decode_double(c, v);
        for (ZText* t : f.texts) decode_str(c, t);
        return !c->bad;
    case zop_free:
        for (ZText* t : f.texts) t->reset();
        return 1;
    case zop_size: {
        std::int64_t n = 4 * static_cast<std::int64_t>(f.ints.size()) +
                         8 * static_cast<std::int64_t>(f.reals.size());
        for (ZText* t : f.texts) n += str_size(*t);
        return n;
    }
    // The show and heads codes never reach here, because each typed handler answers them itself
    // before falling through.
    default: return 1;  // nothing to do for other codes
    }
}

// Body-less types: the plain section, the end-of-file section, unknown types.
std::int64_t bodyless_proc(int op, const char* show_line)
{
    if (op == zop_show) std::printf("%s", show_line);
    return op == zop_size ? 0 : 1;
}

std::int64_t sec_proc(int op, ZOG_CURSOR*, ZOG_SEC*) { return bodyless_proc(op, "  ZOG_SEC: \n"); }
std::int64_t eof_proc(int op, ZOG_CURSOR*, ZOG_SEC*) { return bodyless_proc(op, "  ZOG_EOF: \n"); }
std::int64_t unknown_proc(int op, ZOG_CURSOR*, ZOG_SEC*)
{
    return bodyless_proc(op, "  UNKNOWN ZOG SECTION: [] \n");
}

// The body is the two 4-byte fields fileSize then formatID, so its size is 8. Show prints formatID
// in hex.
std::int64_t fixed_proc(int op, ZOG_CURSOR* c, ZOG_SEC* rec)
{
    auto* r = static_cast<ZOG_SEC_FIXED*>(rec);
    std::uint32_t* ints[] = {&r->fileSize, &r->formatID};
    switch (op) {
    case zop_show:
        std::printf("  ZOG_SEC_FIXED: fileSize=[%ld], formatID=[0x%08lX]\n", L(r->fileSize),
                    static_cast<unsigned long>(r->formatID));
        return 1;
    default: return body_op(op, c, {ints, {}, {}});
    }
}

// The body is num and memSize, then one fixed-size index entry per member, each coded by
// ZOG_INDEX_proc.
std::int64_t grp_proc(int op, ZOG_CURSOR* c, ZOG_SEC* rec)
{
    auto* g = static_cast<ZOG_SEC_GRP*>(rec);
    switch (op) {
    case zop_encode:
        // Returning here writes nothing to the cursor, so a mismatched group leaves the stream as
        // it was.
        if (g->num != g->index.size()) return 0;  // the index must stand for every member
        encode_4(c, g->num);
        encode_4(c, g->memSize);
        for (ZOG_INDEX& e : g->index) ZOG_INDEX_proc(zop_encode, c, &e);
        return !c->bad;
    case zop_decode: {
        g->num = decode_4(c);
        g->memSize = decode_4(c);
        // num comes straight from the stream, so the room for num entries is checked before
        // index.resize can reserve memory for a count the stream cannot hold.
        if (!cursor_room(c, zog_index_entry_bytes * g->num)) return 0;  // before reserving
        // A simulated allocation failure is reported as nomem, the same way a real one is in the
        // other decoders.
        if (zog_fails(zs_data)) { c->nomem = true; return 0; }
        g->index.resize(g->num);
        for (ZOG_INDEX& e : g->index) ZOG_INDEX_proc(zop_decode, c, &e);
        return !c->bad;
    }
    case zop_free:
        g->index.clear();
        // The index is cleared first, then ZOG_dropMembers is called on the group.
        ZOG_dropMembers(g);
        return 1;
    // Counts the entries actually held rather than num. For example, three entries give 8 plus
    // three entry sizes.
    case zop_size: return grp_head_bytes + zog_index_entry_bytes * static_cast<std::int64_t>(g->index.size());
    case zop_show:
        std::printf("  ZOG_SEC_GRP: num=[%ld], memSize=%ld\n", L(g->num), L(g->memSize));
        // Show never touches the cursor, so a null one is passed for each entry.
        for (ZOG_INDEX& e : g->index) ZOG_INDEX_proc(zop_show, nullptr, &e);
        return 1;
    default: return 1;
    }
}

// The wire order is number, prevReply, nextReply, time, then author, title, comment. Reordering
// either array changes the file layout.
std::int64_t cmt_proc(int op, ZOG_CURSOR* c, ZOG_SEC* rec)
{
    auto* r = static_cast<ZOG_SEC_CMT*>(rec);
    ZText* texts[] = {&r->author, &r->title, &r->comment};
    std::uint32_t* ints[] = {&r->number, &r->prevReply, &r->nextReply, &r->time};
    switch (op) {
    case zop_show:
        std::printf("  ZOG_SEC_CMT: \n");
        std::printf("    number:[%ld],  prevReply:[%ld],  nextReply:[%ld]\n", L(r->number),
                    L(r->prevReply), L(r->nextReply));
        zog_print_time("    time:[%s]\n", r->time);
        print_text("    author:\"%s\"\n", r->author);
        print_text("    title:\"%s\"\n", r->title);
        print_text("    comment:\"%s\"\n", r->comment);
        return 1;
    case zop_heads:
        std::printf("Comment number %ld.     ", L(r->number));
        // A zero reply number means there is no link, so that part of the line is omitted.
        if (r->prevReply != 0) std::printf("  Re: #%ld.    ", L(r->prevReply));
        if (r->nextReply != 0) std::printf("  Next: #%ld.", L(r->nextReply));
        std::printf("\n    author: %s,     time: ", text_or_empty(r->author));
        zog_print_time("%s\n", r->time);
        print_text("    title: %s\n", r->title);
        print_text("%s\n", r->comment);
        return 1;
    default: return body_op(op, c, {ints, {}, texts});
    }
}

// ---- run descriptions: the generic and the Fub TI one share their head fields

template <class R>
struct TextRow {
    const char* name;  // the field's name, the label of show
    // A pointer-to-member lets one table name the field in whichever record of type R it is
    // applied to.
    ZText R::*field;
};

using GenRow = TextRow<ZOG_SEC_GEN_RUN_DESC>;
using FubRow = TextRow<ZOG_SEC_FUB_TI_RUN_DESC>;
using GenD = ZOG_SEC_GEN_RUN_DESC;
using FubD = ZOG_SEC_FUB_TI_RUN_DESC;

// Texts in file order.
const GenRow gen_texts[] = {
    {"title", &GenD::title}, {"lab", &GenD::lab}, {"area", &GenD::area},
    {"method", &GenD::method}, {"apparatus", &GenD::apparatus}, {"insert", &GenD::insert},
    {"sample", &GenD::sample}, {"orient", &GenD::orient}, {"das", &GenD::das},
    {"experimenter", &GenD::experimenter}, {"temperature", &GenD::temperature},
    {"field", &GenD::field},
};
// The generic table has 12 texts and this one 14. Their order here is the encode and decode order,
// so inserting or moving a row changes the format.
const FubRow fub_texts[] = {
    {"title", &FubD::title}, {"lab", &FubD::lab}, {"area", &FubD::area},
    {"method", &FubD::method}, {"apparatus", &FubD::apparatus}, {"insert", &FubD::insert},
    {"sample", &FubD::sample}, {"orient", &FubD::orient}, {"das", &FubD::das},
    {"experimenter", &FubD::experimenter}, {"subtitle", &FubD::subtitle},
    {"comment1", &FubD::comment1}, {"comment2", &FubD::comment2},
    {"comment3", &FubD::comment3},
};
// Heads order after the title, with labels.
const GenRow gen_heads[] = {
    {"  sample:", &GenD::sample}, {"  orient:", &GenD::orient},
    {"  temperature:", &GenD::temperature}, {"  field:", &GenD::field},
    {"  lab:", &GenD::lab}, {"  area:", &GenD::area}, {"  das:", &GenD::das},
    {"  apparatus:", &GenD::apparatus}, {"  insert:", &GenD::insert},
};
// Title, method and experimenter are absent from both heads tables because run_desc_heads prints
// them itself, the experimenter under the "operator" label.
const FubRow fub_heads[] = {
    {"  sample:", &FubD::sample}, {"  orient:", &FubD::orient},
    {"  subtitle:", &FubD::subtitle}, {"  lab:", &FubD::lab}, {"  area:", &FubD::area},
    {"  das:", &FubD::das}, {"  apparatus:", &FubD::apparatus},
    {"  insert:", &FubD::insert}, {"  comment1:", &FubD::comment1},
    {"  comment2:", &FubD::comment2}, {"  comment3:", &FubD::comment3},
};

// The heads summary; width is the column where values begin (15 generic, 16 Fub TI).
template <class R, std::size_t N>
void run_desc_heads(R* r, int width, const TextRow<R> (&rows)[N])
{
    std::printf("%-*s%ld\n", width, "Run number:", L(r->runNumber));
    std::printf("%-*s%ld\n", width, "  exper num:", L(r->exptNumber));
    print_label(width, "  operator:", r->experimenter);
    print_label(width, "  method:", r->method);
    std::printf("%-*s", width, "  began:");
    zog_print_time("%s\n", r->timeBegin);
    std::printf("%-*s", width, "  ended:");
    zog_print_time("%s\n", r->timeEnd);
    const std::uint32_t s = r->elapsedSec;
    // Hours are not wrapped, while minutes and seconds are taken modulo 60. For example, s = 3725
    // prints 1:02:05 (3725 seconds).
    std::printf("%-*s%ld:%.2d:%.2d   (%ld seconds)\n", width, "  elapsed:", L(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60), L(s));
    if (r->title) {
        const std::size_t n = r->title->size();
        // Only generic descriptions (width 15) with a title of 64 to 79 characters get the title
        // on its own line. For example, a 70-character title prints below "  title:", and an
        // 80-character one stays on the label line.
        if (width == 15 && n >= 64 && n <= 79)
            std::printf("  title:\n%s\n", r->title->c_str());  // a long title on its own line
        else
            print_label(width, "  title:", r->title);
    }
    for (const TextRow<R>& row : rows) print_label(width, row.name, r->*row.field);
}

// The five ints come first on the wire, in the order exptNumber, runNumber, timeBegin, timeEnd,
// elapsedSec, then the texts in table order. The body size is therefore 20 plus each text's
// str_size.
template <class R, std::size_t N, std::size_t H>
std::int64_t run_desc_proc(int op, ZOG_CURSOR* c, R* r, const TextRow<R> (&texts)[N],
                           const char* heading, int width, const TextRow<R> (&heads)[H])
{
    std::uint32_t* ints[] = {&r->exptNumber, &r->runNumber, &r->timeBegin, &r->timeEnd,
                             &r->elapsedSec};
    ZText* fields[N];
    // The pointer array is built from the same table that show walks, so the printed and coded
    // orders cannot drift apart.
    for (std::size_t i = 0; i < N; ++i) fields[i] = &(r->*texts[i].field);
    switch (op) {
    case zop_show:
        std::printf("  %s: expt:[%ld], run:[%ld]\n", heading, L(r->exptNumber), L(r->runNumber));
        zog_print_time("    timeBegin:[%s]\n", r->timeBegin);
        zog_print_time("    timeEnd:[%s]\n", r->timeEnd);
        std::printf("    elapsedSec:[%ld]\n", L(r->elapsedSec));
        for (const TextRow<R>& t : texts)
            if (r->*t.field) std::printf("    %s:\"%s\"\n", t.name, (r->*t.field)->c_str());
        return 1;
    case zop_heads: run_desc_heads(r, width, heads); return 1;
    default: return body_op(op, c, {ints, {}, fields});
    }
}

// Passes width 15 and the generic tables. The Fub TI handler below passes width 16 and its own
// tables.
std::int64_t gen_run_desc_proc(int op, ZOG_CURSOR* c, ZOG_SEC* rec)
{
    return run_desc_proc(op, c, static_cast<GenD*>(rec), gen_texts, "ZOG_SEC_GEN_RUN_DESC", 15,
                         gen_heads);
}

std::int64_t fub_run_desc_proc(int op, ZOG_CURSOR* c, ZOG_SEC* rec)
{
    return run_desc_proc(op, c, static_cast<FubD*>(rec), fub_texts, "ZOG_SEC_FUB_TI_RUN_DESC", 16,
                         fub_heads);
}

// ---- histograms

void print_ns_per_bin(std::uint32_t code)
{
    // Codes 0-15 print with six decimals: with none, every width below half a
    // nanosecond would read as 0.
    if (code <= 15)
        std::printf("ns_per_Bin: %lf\n", 0.078125 * static_cast<double>(1U << code));
    else if (code <= 28)
        std::printf("ns_per_Bin: %.9lf\n", 0.048828125 * static_cast<double>(1U << (code - 16)));
    else
        std::printf("ns_per_Bin: %lf\n", code * 0.000001);
}

std::int64_t hist_hdr_proc(int op, ZOG_CURSOR* c, ZOG_SEC* rec)
{
    auto* r = static_cast<ZOG_SEC_GEN_HIST_HDR*>(rec);
    // Twelve ints and then the title, so the body is 48 bytes plus str_size(title).
    std::uint32_t* ints[] = {&r->histType, &r->nBytes,   &r->nBins,    &r->bytesPerBin,
                             &r->fsPerBin, &r->t0_ps,    &r->t0_bin,   &r->goodBin1,
                             &r->goodBin2, &r->bkgd1,    &r->bkgd2,    &r->nEvents};
    ZText* texts[] = {&r->title};
    switch (op) {
    case zop_show:
        std::printf("  ZOG_SEC_GEN_HIST_HDR: histType:[0x%08lX]\n",
                    static_cast<unsigned long>(r->histType));
        std::printf("    nBytes:[%ld], nBins:[%ld], nEvents:[%ld]\n", L(r->nBytes), L(r->nBins),
                    L(r->nEvents));
        std::printf("    bytesPerBin:[%ld], fsPerBin:[%ld], t0_ps:[%ld], t0_bin:[%ld]\n",
                    L(r->bytesPerBin), L(r->fsPerBin), L(r->t0_ps), L(r->t0_bin));
        std::printf("    goodBin1:[%ld], goodBin2:[%ld], bkgd1:[%ld], bkgd2:[%ld]\n",
                    L(r->goodBin1), L(r->goodBin2), L(r->bkgd1), L(r->bkgd2));
        print_text("    title:\"%s\"\n", r->title);
        return 1;
    case zop_heads:
        print_text("Hist title: %s\n", r->title);
        std::printf("  nBins: %ld,  nEvents: %ld,  ", L(r->nBins), L(r->nEvents));
        // fsPerBin is the code that print_ns_per_bin turns into a bin width.
        print_ns_per_bin(r->fsPerBin);
        std::printf("  t0_ps: %ld,  t0_bin: %ld\n", L(r->t0_ps), L(r->t0_bin));
        std::printf("  goodBin1: %ld,  goodBin2: %ld,  bkgd1: %ld,  bkgd2: %ld\n",
                    L(r->goodBin1), L(r->goodBin2), L(r->bkgd1), L(r->bkgd2));
        return 1;
    default: return body_op(op, c, {ints, {}, texts});
    }
}

std::int64_t hist_dat_proc(int op, ZOG_CURSOR* c, ZOG_SEC* rec)
{
    auto* r = static_cast<ZOG_SEC_GEN_HIST_DAT*>(rec);
    switch (op) {
    case zop_encode:
        // An nBytes above the buffer's capacity is refused before anything is written.
        if (r->nBytes > r->pData.cap) return 0;
        encode_4(c, r->nBytes);
        encode_bytes(c, r->pData.p, r->nBytes);
        return !c->bad;
    case zop_decode: {
        // The count is read from the stream and checked with cursor_room before any buffer is
        // allocated for it.
        const std::uint32_t n = decode_4(c);
        if (!cursor_room(c, n)) return 0;
        if (!r->pData.alloc(n)) { c->nomem = true; return 0; }
        decode_bytes(c, r->pData.p, n);
        // nBytes is set only after the bytes have been read into the new buffer.
        r->nBytes = n;
        return !c->bad;
    }
    case zop_free: r->pData.reset(); r->nBytes = 0; return 1;
    // The body is the 4-byte count plus the raw bytes. For example, 1000 data bytes give 1004.
    case zop_size: return hist_dat_head_bytes + static_cast<std::int64_t>(r->nBytes);
    case zop_show: std::printf("  ZOG_SEC_GEN_HIST_DAT: nBytes:[%ld]\n", L(r->nBytes)); return 1;
    default: return 1;
    }
}

std::int64_t scaler_proc(int op, ZOG_CURSOR* c, ZOG_SEC* rec)
{
    auto* r = static_cast<ZOG_SEC_GEN_SCALER*>(rec);
    // counts[0] is coded before counts[1], and heads labels them total and recent respectively.
    std::uint32_t* ints[] = {&r->counts[0], &r->counts[1]};
    ZText* texts[] = {&r->label};
    switch (op) {
    case zop_show:
        std::printf("  ZOG_SEC_GEN_SCALER: counts[1]:[%ld], counts[0]:[%ld]\n", L(r->counts[1]),
                    L(r->counts[0]));
        print_text("    label:\"%s\"\n", r->label);
        return 1;
    case zop_heads:
        std::printf("  Scaler ");
        if (r->label) std::printf("%8s", r->label->c_str());
        else std::printf("???     ");
        std::printf("  total: %11ld,  recent: %ld\n", L(r->counts[0]), L(r->counts[1]));
        return 1;
    default: return body_op(op, c, {ints, {}, texts});
    }
}

std::int64_t ind_var_proc(int op, ZOG_CURSOR* c, ZOG_SEC* rec)
{
    auto* r = static_cast<ZOG_SEC_GEN_IND_VAR*>(rec);
    // There are no ints, only five reals and three texts, so the body is 40 bytes plus the three
    // text sizes.
    double* reals[] = {&r->low, &r->high, &r->mean, &r->stddev, &r->skewness};
    ZText* texts[] = {&r->name, &r->description, &r->units};
    switch (op) {
    case zop_show:
        std::printf("  ZOG_SEC_GEN_IND_VAR: \n");
        std::printf("    mean:[%.10f], stddev:[%.10f], skewness:[%.10f]\n", r->mean, r->stddev,
                    r->skewness);
        std::printf("    low:[%.10f], high:[%.10f]\n", r->low, r->high);
        print_text("    name:\"%s\"\n", r->name);
        print_text("    description:\"%s\"\n", r->description);
        print_text("    units:\"%s\"\n", r->units);
        return 1;
    case zop_heads:
        print_text("Independent variable: %s\n", r->name);
        print_text("  description: %s\n", r->description);
        std::printf("  mean: %.9lf,  stddev: %.9lf,  skewness: %.9lf\n", r->mean, r->stddev,
                    r->skewness);
        std::printf("  low:  %.9lf,  high:   %.9lf,  ", r->low, r->high);
        std::printf("units: %s\n", text_or_empty(r->units));
        return 1;
    default: return body_op(op, c, {{}, reals, texts});
    }
}

// Whether an array's shape has a layout and its byte count is the one that
// layout gives; other types hold no data.
bool array_shape_ok(const ZOG_SEC_GEN_ARRAY* r)
{
    // This relies on the element codes from ZOG_ELEM_INT to ZOG_ELEM_BYTES forming one range.
    if (r->type < ZOG_ELEM_INT || r->type > ZOG_ELEM_BYTES) return r->nBytes == 0;
    if (!zog_array_layout(r->type, r->elemSize)) return false;
    const std::uint64_t want = static_cast<std::uint64_t>(r->num) * r->elemSize;  // no overflow: both below 2^32
    // Packed ints (elemSize 0) accept any byte count here, and zog_array_data_ok checks their
    // stream later. Otherwise the count must be exact. For example, INT with elemSize 2 and num 10
    // needs nBytes 20.
    return (r->type == ZOG_ELEM_INT && r->elemSize == 0) || r->nBytes == want;
}

std::int64_t array_proc(int op, ZOG_CURSOR* c, ZOG_SEC* rec)
{
    auto* r = static_cast<ZOG_SEC_GEN_ARRAY*>(rec);
    std::uint32_t* ints[] = {&r->num, &r->elemSize, &r->type, &r->hasTime, &r->nBytes};
    // This is computed from the fields as they stand on entry. For decode they are stale, which is
    // why that branch recomputes the value as nt after reading the head.
    const std::int64_t times = r->hasTime != 0 ? 4 * static_cast<std::int64_t>(r->num) : 0;
    switch (op) {
    case zop_encode:
        // Both checks run before the head is written, so a refused array leaves the cursor
        // untouched.
        if (!zog_array_data_ok(r) || !zog_array_times_ok(r)) return 0;
        for (std::uint32_t* v : ints) encode_4(c, *v);
        if (r->type == ZOG_ELEM_REAL) {
            // Reals are converted one element at a time through encode_float or encode_double.
            // memcpy reads each one without assuming the buffer is aligned. array_data_ok has
            // already fixed nBytes at num * elemSize, so index i stays inside the buffer.
            for (std::uint32_t i = 0; i < r->num; ++i) {
                if (r->elemSize == 4) {
                    float v;
                    std::memcpy(&v, r->pData.p + 4 * static_cast<std::size_t>(i), 4);
                    encode_float(c, &v);
                } else {
                    double v;
                    std::memcpy(&v, r->pData.p + 8 * static_cast<std::size_t>(i), 8);
                    encode_double(c, &v);
                }
            }
        } else if (r->type == ZOG_ELEM_INT || r->type == ZOG_ELEM_BYTES) {
            encode_bytes(c, r->pData.p, r->nBytes);
        }
        // The per-element times follow the data as plain 4-byte ints, one for each of the num
        // elements.
        for (std::int64_t i = 0; i < times / 4; ++i) {
            std::uint32_t t;
            std::memcpy(&t, r->pTimeData.p + 4 * i, 4);
            encode_4(c, t);
        }
        return !c->bad;
    case zop_decode: {
        for (std::uint32_t* v : ints) *v = decode_4(c);
        const std::int64_t nt = r->hasTime != 0 ? 4 * static_cast<std::int64_t>(r->num) : 0;
        // The shape check and the room for both data and times come before any allocation, so a
        // bad head never reserves memory.
        if (c->bad || !array_shape_ok(r) || !cursor_room(c, r->nBytes + nt)) return 0;
        if (!r->pData.alloc(r->nBytes)) { c->nomem = true; return 0; }
        if (r->type == ZOG_ELEM_REAL) {
            for (std::uint32_t i = 0; i < r->num; ++i) {
                if (r->elemSize == 4) {
                    float v = 0;
                    decode_float(c, &v);
                    std::memcpy(r->pData.p + 4 * static_cast<std::size_t>(i), &v, 4);
                } else {
                    double v = 0;
                    decode_double(c, &v);
                    std::memcpy(r->pData.p + 8 * static_cast<std::size_t>(i), &v, 8);
                }
            }
        } else if (r->type == ZOG_ELEM_INT || r->type == ZOG_ELEM_BYTES) {
            decode_bytes(c, r->pData.p, r->nBytes);
        }
        // Only packed int data can fail here, because the shape check already passed for the other
        // types.
        if (!zog_array_data_ok(r)) return 0;  // a packed stream that does not hold num elements
        if (nt > 0) {
            if (!r->pTimeData.alloc(nt)) { c->nomem = true; return 0; }
            for (std::int64_t i = 0; i < nt / 4; ++i) {
                const std::uint32_t t = decode_4(c);
                std::memcpy(r->pTimeData.p + 4 * i, &t, 4);
            }
        }
        return !c->bad;
    }
    case zop_free: r->pData.reset(); r->pTimeData.reset(); return 1;
    // The body is the 20-byte head plus the data plus 4 bytes per time. For example, INT with
    // elemSize 4, num 10 and hasTime set gives 20 + 40 + 40 = 100.
    case zop_size: return array_head_bytes + static_cast<std::int64_t>(r->nBytes) + times;
    case zop_show:
        std::printf("  ZOG_SEC_GEN_ARRAY: \n");
        std::printf("    num:[%ld], elemSize:[%ld], type:[%ld], hasTime:[%ld], nBytes:[%ld]\n",
                    L(r->num), L(r->elemSize), L(r->type), L(r->hasTime), L(r->nBytes));
        return 1;
    default: return 1;
    }
}

template <class R>
ZOG_SEC* make(ZOG_PROC proc)
{
    // R() value-initializes the record. An allocation failure returns null, which ZOG_new passes
    // on.
    R* r = new (std::nothrow) R();
    if (r == nullptr) return nullptr;
    r->recordSize = static_cast<std::int32_t>(sizeof(R));
    r->proc = proc;
    return r;
}

}  // namespace

// INT allows element sizes 0, 1, 2 or 4, REAL allows 4 or 8, and BYTES allows any size. Every
// other type has no layout.
bool zog_array_layout(std::uint32_t type, std::uint32_t elemSize)
{
    switch (type) {
    case ZOG_ELEM_INT: return elemSize == 0 || elemSize == 1 || elemSize == 2 || elemSize == 4;
    case ZOG_ELEM_REAL: return elemSize == 4 || elemSize == 8;
    case ZOG_ELEM_BYTES: return true;
    default: return false;
    }
}

// The shape must fit, the claimed bytes must lie within the buffer's capacity, and packed ints
// must also pass zog_stream_ok for num elements.
bool zog_array_data_ok(const ZOG_SEC_GEN_ARRAY* r)
{
    if (!array_shape_ok(r) || r->nBytes > r->pData.cap) return false;
    return r->type != ZOG_ELEM_INT || r->elemSize != 0 || zog_stream_ok(r->num, r->pData.p, r->nBytes);
}

bool zog_array_times_ok(const ZOG_SEC_GEN_ARRAY* r)
{
    // For example, num 10 with hasTime set needs a time buffer capacity of at least 40.
    return r->hasTime == 0 || 4 * static_cast<std::int64_t>(r->num) <= r->pTimeData.cap;
}

// A null record is reported as out of memory, since ZOG_new returns null when allocation fails.
// Otherwise the message starts with the section id in hex and the instance id.
std::string zog_refusal(const ZOG_SEC* rec)
{
    if (rec == nullptr) return "out of memory";
    char head[64];
    std::snprintf(head, sizeof head, "section 0x%08lX %lu: ", static_cast<unsigned long>(rec->secID),
                  static_cast<unsigned long>(rec->instanceID));
    std::string why;
    if (rec->damaged) {
        why = "it was read damaged";
    } else if (rec->secID == ZOG_ID_GEN_ARRAY) {
        const auto* a = static_cast<const ZOG_SEC_GEN_ARRAY*>(rec);
        char t[200];
        const auto u = [](std::uint32_t v) { return static_cast<unsigned long>(v); };
        // The checks go in this order: times, then buffer capacity, then packed data, then shape.
        // For example, num 10 with an empty time buffer gives "10 times need 40 bytes, 0 held".
        if (!zog_array_times_ok(a))
            std::snprintf(t, sizeof t, "%lu times need %lu bytes, %lu held", u(a->num), 4 * u(a->num),
                          u(a->pTimeData.cap));
        else if (a->nBytes > a->pData.cap)
            std::snprintf(t, sizeof t, "it claims %lu bytes of data, %lu held", u(a->nBytes), u(a->pData.cap));
        else if (a->type == ZOG_ELEM_INT && a->elemSize == 0)
            std::snprintf(t, sizeof t, "its %lu bytes of packed data do not hold %lu elements", u(a->nBytes), u(a->num));
        else
            std::snprintf(t, sizeof t, "%lu elements of type %lu and %lu bytes cannot be %lu bytes of data",
                          u(a->num), u(a->type), u(a->elemSize), u(a->nBytes));
        why = t;
    } else if (rec->secID == ZOG_ID_GRP) {
        why = "its index does not stand for its members";
    } else {
        why = "it cannot be encoded (a text beyond 65535 bytes, data beyond its buffer, or a file beyond 2 GiB)";
    }
    return head + why;
}

// Unknown ids still get a plain ZOG_SEC that keeps its secID, so it can be shown and sized as
// body-less. The plain section and the end-of-file section share the ZOG_SEC record and differ
// only in their handler. The result is null when zog_fails(zs_new_record) reports true or the
// allocation fails.
ZOG_SEC* ZOG_new(std::uint32_t secID, std::uint32_t instanceID)
{
    if (zog_fails(zs_new_record)) return nullptr;
    ZOG_SEC* r = nullptr;
    switch (secID) {
    case ZOG_ID_SEC: r = make<ZOG_SEC>(sec_proc); break;
    case ZOG_ID_FIXED: r = make<ZOG_SEC_FIXED>(fixed_proc); break;
    case ZOG_ID_GRP: r = make<ZOG_SEC_GRP>(grp_proc); break;
    case ZOG_ID_EOF: r = make<ZOG_SEC>(eof_proc); break;
    case ZOG_ID_CMT: r = make<ZOG_SEC_CMT>(cmt_proc); break;
    case ZOG_ID_GEN_RUN_DESC: r = make<ZOG_SEC_GEN_RUN_DESC>(gen_run_desc_proc); break;
    case ZOG_ID_GEN_HIST_HDR: r = make<ZOG_SEC_GEN_HIST_HDR>(hist_hdr_proc); break;
    case ZOG_ID_GEN_HIST_DAT: r = make<ZOG_SEC_GEN_HIST_DAT>(hist_dat_proc); break;
    case ZOG_ID_GEN_SCALER: r = make<ZOG_SEC_GEN_SCALER>(scaler_proc); break;
    case ZOG_ID_GEN_IND_VAR: r = make<ZOG_SEC_GEN_IND_VAR>(ind_var_proc); break;
    case ZOG_ID_GEN_ARRAY: r = make<ZOG_SEC_GEN_ARRAY>(array_proc); break;
    case ZOG_ID_FUB_TI_RUN_DESC: r = make<ZOG_SEC_FUB_TI_RUN_DESC>(fub_run_desc_proc); break;
    default: r = make<ZOG_SEC>(unknown_proc); break;
    }
    if (r != nullptr) {
        r->secID = secID;
        r->instanceID = instanceID;
    }
    return r;
}

// The core is the three 4-byte fields size, secID and instanceID, in that order. Size returns
// zog_core_bytes rather than adding the fields up, and free has nothing to release.
std::int64_t ZOG_CORE_proc(int op, ZOG_CURSOR* c, ZOG_SEC* core)
{
    switch (op) {
    case zop_encode:
        encode_4(c, core->size); encode_4(c, core->secID); encode_4(c, core->instanceID);
        return !c->bad;
    case zop_decode:
        core->size = decode_4(c); core->secID = decode_4(c); core->instanceID = decode_4(c);
        return !c->bad;
    case zop_size: return zog_core_bytes;
    case zop_show:
        std::printf("  CORE: size=[%ld], secID=[0x%08lX], instanceID=[0x%08lX]\n", L(core->size),
                    static_cast<unsigned long>(core->secID),
                    static_cast<unsigned long>(core->instanceID));
        return 1;
    default: return 1;
    }
}

// An entry is offset, secID and instanceID, in that order. Show ignores the cursor, which lets
// grp_proc pass null.
std::int64_t ZOG_INDEX_proc(int op, ZOG_CURSOR* c, ZOG_INDEX* e)
{
    switch (op) {
    case zop_encode:
        encode_4(c, e->offset); encode_4(c, e->secID); encode_4(c, e->instanceID);
        return !c->bad;
    case zop_decode:
        e->offset = decode_4(c); e->secID = decode_4(c); e->instanceID = decode_4(c);
        return !c->bad;
    case zop_size: return zog_index_entry_bytes;
    case zop_show:
        std::printf("  INDEX: offset=[%ld], secID=[0x%08lX], instanceID=[0x%08lX]\n", L(e->offset),
                    static_cast<unsigned long>(e->secID), static_cast<unsigned long>(e->instanceID));
        return 1;
    default: return 1;
    }
}
