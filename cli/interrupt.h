// Ctrl+C in nocturo-cli extract: the files in progress are finished, no new one is started.
#pragma once

namespace nocturo::cli {

// Clears the flag and catches the next SIGINT. A second Ctrl+C ends the program at once (the
// default action comes back with the first); an interrupt that the caller ignores (a background
// job of a script) stays ignored.
void catchInterrupt();
// Whether Ctrl+C came since catchInterrupt.
bool interrupted();

}  // namespace nocturo::cli
