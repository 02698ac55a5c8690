#pragma once
// The terminal a command-line tool runs in: its width, whether a person answers on standard
// input, and Ctrl-C as a request to stop after the current exchange.
#include <string>

namespace kalto {

// Columns of the terminal on standard error; 80 when it is none or says nothing.
int TerminalColumns();

// Whether standard input is a terminal (a person can answer a question there).
bool StandardInputIsTerminal();
// Whether standard output is a terminal (a person reads it there, at TerminalColumns()).
bool StandardOutputIsTerminal();

// Ctrl-C (SIGINT, the console's Ctrl-C and Ctrl-Break) from now on only sets a flag that
// InterruptRequested reads; a second one ends the process at once with exit code 130, after
// removing the file named by SetInterruptCleanupPath.
void CatchInterrupts();
bool InterruptRequested();
void ClearInterrupt();
// The one file a second Ctrl-C removes (a half-written temporary file); empty for none.
void SetInterruptCleanupPath(const std::string& path);

}  // namespace kalto
