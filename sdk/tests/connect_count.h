#pragma once

// How many times this process has tried to open a TCP connection to a port of 127.0.0.1,
// refused or not. The test binary defines connect() itself, exported so that libcurl (loaded
// later) calls it, and passes every call on to the C library's.

namespace qel {

// The connect() calls made so far to 127.0.0.1:`port`.
int connects_to(int port);

}  // namespace qel
