#pragma once
// What the Ctrl-C handlers of platform/console.hpp share on every system: the count of
// interrupts and the file a second one removes. The handlers (a signal handler, a console
// control handler) call only these two, which take no lock and allocate nothing.
namespace kalto {

// Counts one interrupt; true for the first since the last ClearInterrupt.
bool NoteInterrupt();
// The file to remove before the process ends; empty ("") for none.
const char* InterruptCleanupFile();

}  // namespace kalto
