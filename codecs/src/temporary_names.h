#pragma once

// The guard of every temporary name this process makes (a new file's hidden name, new_file.h;
// the editor's file): a signal that ends the run while one exists removes it, whichever thread
// takes the signal, and the process then ends as the signal would, at its default. The signals
// are all those whose default ends the process and that a process can catch, but the ones that
// report a fault of the program itself: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
// SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR, SIGSTKFLT, SIGPOLL, and the real-time signals
// from SIGRTMIN to SIGRTMAX (those the C library leaves to programs). SIGPIPE and SIGXFSZ, which
// qel ignores, and SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP and SIGSYS, which stay with
// their defaults and the sanitizers, are left out. A signal that the process ignores, or that
// something else handles, is left as it is. Only SIGKILL, which no process can meet, can leave a
// temporary name behind.
//
// A name is made and recorded, or removed and unrecorded, in a `NamingStep`. The handlers are
// in place from the start of the step that makes the first name until the step that removes the
// last one ends, so no name ever exists without them.

#include <signal.h>

#include <string_view>

namespace qel {

// A stretch of one thread in which temporary names are made and recorded, or removed and
// unrecorded; one at a time in the process. The ending signals are blocked in this thread
// meanwhile; one that another thread takes is kept, and ends the process with the step, once the
// records say what exists. A step that starts after a signal has begun to end the process waits
// for that end, so that no name is made that the ending would not remove.
class NamingStep {
 public:
  NamingStep();
  ~NamingStep();
  NamingStep(const NamingStep&) = delete;
  NamingStep& operator=(const NamingStep&) = delete;

  // Records `name`, which an ending signal removes: a name in the opened `directory` (which
  // stays open while it is recorded), or a path (AT_FDCWD). Its slot; -1 when every slot is
  // taken or the name is longer than a path may be.
  int record(int directory, std::string_view name);
  // The name of `slot` is gone: no ending signal removes it any more.
  void unrecord(int slot);

 private:
  sigset_t previous_mask_;
};

}  // namespace qel
