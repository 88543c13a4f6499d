#pragma once

// The signals as the process found them at its start, for the programs it starts (the editor):
// a signal that whoever started qel ignored (`trap '' INT`, a background job, nohup) stays
// ignored in them, as system() leaves it, and the others start at their defaults, whatever qel
// does with them itself.

#include <signal.h>

namespace qel::cli {

// The signals whose handling qel changes for the editor: SIGPIPE and SIGXFSZ for the whole run;
// SIGINT and SIGQUIT, ignored while it runs; SIGHUP and SIGTERM, handled (as the other signals
// that end the run, which a program's start resets anyway) while a temporary name exists
// (codecs/src/temporary_names.h).
inline constexpr int k_changed_signals[] = {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGHUP, SIGTERM};

// At process start, before any initialiser: records which of k_changed_signals are ignored, then
// ignores SIGPIPE and SIGXFSZ, so that a write to a closed pipe or past the file-size limit is a
// failed write, reported with its status, not a signal that ends the run. SIGCHLD goes to its
// default whatever qel found: ignored, it makes the system reap the editor as it ends, and qel's
// wait for it fail (ECHILD). The editor starts with that default too, as a program it starts
// needs the same to wait for its own. It asks the kernel directly: the sanitizers' interceptors
// of these calls may not be set up yet.
void take_signals_at_start();

// Whether `number`, one of k_changed_signals, was ignored when the process started; false for
// every signal when take_signals_at_start has not run (a test binary).
bool was_ignored_at_start(int number);

}  // namespace qel::cli
