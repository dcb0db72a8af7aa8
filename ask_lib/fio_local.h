// fio_local.h -- the unit table behind fio.h, shared by fio.cpp (units, layouts) and
// fio_whole.cpp (whole-file rewrites); no file outside ask_lib includes it.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "fio.h"

namespace fio_detail {

enum class Last : unsigned char { none, read, write };

struct Unit {
    std::FILE* f = nullptr;
    std::string name;           // path as opened; empty for the standard streams
    bool owned = false;         // we opened it and must close it
    bool writable = false;
    bool readable = false;
    bool rewrite = false;       // next write cuts the file at the current position
    Last last = Last::none;     // a stdio stream needs a seek between reading and writing
    int err = 0;                // errno of the first failed write; 0 while all went well
    bool whole = false;         // an uncommitted whole-file rewrite (fio_whole.cpp owns it)
    bool writes = false;        // opened to be written, or written since: replacing its file
                                // would send the unit's lines nowhere
    int ro_why = 0;             // why a file opened OLD was opened for reading only (the
                                // errno of the write open); a write then fails with it
    bool input = false;         // an input of the run while open (fio_guard): never written over
    bool replay = false;        // an answer file replayed (fio_guard_replay): only the run's
                                // own answer file may renew it
};

// The connected unit, nullptr when it is closed or outside 0..99.
Unit* unit_of(int unit);
// The table entry of a unit in 0..99, connected or not.
Unit& unit_slot(int unit);
// Flushes the unit's stream and gives its first write error as its errno, kept on the unit
// (a later write would not know the reason); 0 while the stream is sound.
int flush_error(Unit& u);
// The name of the file a unit is opened on: path without the blanks and NULs that pad a
// text field.
std::string unit_path(std::string_view path);
// Whether writing the file st describes would spoil what the run is doing with it: another
// unit writes it (the log), it is data the run read (fio_note_input), commands it reads
// (the script, an indirect file open: fio_guard).
enum InUse : unsigned { by_writers = 1, by_data = 2, by_commands = 4, by_replay = 8 };
bool in_use(const struct stat& st, unsigned which);
// Opens a file (flags O_RDONLY or O_WRONLY) without waiting for a FIFO's other end: a
// reader opens at once, a writer gets ENXIO when nobody reads; the descriptor then blocks
// as usual. -1 with errno.
int open_now(const std::string& path, int flags);
// A FIFO as a stream, one way: nullptr with ENXIO when nobody is at the other end.
std::FILE* open_fifo(const std::string& path, bool write);
// Ends an uncommitted whole-file rewrite: the unit is closed, its temporary removed and the
// file left as it was.
void whole_drop(int unit);

}  // namespace fio_detail
