// Ctrl+C in nocturo-cli extract: the files in progress are finished, no new one is started.
#pragma once

#include <atomic>

namespace nocturo::cli {

// Clears the flag and catches the next SIGINT. A second Ctrl+C ends the program at once (the
// default action comes back with the first); an interrupt that the caller ignores (a background
// job of a script) stays ignored.
void catchInterrupt();
// Whether Ctrl+C came since catchInterrupt.
bool interrupted();
// The flag itself, for work that polls it on its own (a running solve gives up at Ctrl+C).
const std::atomic<bool>* interruptFlag();

}  // namespace nocturo::cli
