// The tools' end on SIGINT and SIGTERM: as command-line tools end, by the signal itself, after
// flushing what they wrote, so that output cut short never passes for a success.
#pragma once

// Called by every tool that runs the game just before the game starts SDL, which would
// otherwise take both signals for a window close. A signal ignored when the tool started (as a
// shell without job control leaves SIGINT for a job in the background) stays ignored. A call
// blocked on a read or a write is not restarted after the signal, so that the tool hears it
// there too.
void catchStopSignals();
// Whether SIGINT or SIGTERM has come since catchStopSignals.
bool stopAsked();
// The name of the signal that came, "SIGINT" or "SIGTERM", or "" if none has.
const char* stopSignalName();
// Called by the tools' loops, once a frame or so, and before reporting a failed write: if a
// stop has been asked for, flushes standard output and ends the process by that signal, which
// a shell sees as status 128 plus its number (130 for SIGINT, 143 for SIGTERM). A second
// signal while the flush waits on a slow reader ends it at once.
void stopIfAsked();
