// The desktop's wake-up of the waits between frames: a pipe that a signal handler or the close
// filter writes a byte into, which every wait watches, so that a close or a stop noted at any
// moment, the moment just before a wait begins included, ends the wait at once.
#pragma once

// Called by watchForClose: makes the pipe, once for the process, and empties it.
void openWakePipe();
// Safe inside a signal handler: wakes the wait under way, or the next one, at once.
void wakeWaits();
// The end the waits watch, or -1 before openWakePipe.
int wakeDescriptor();
// Called by a wait that the pipe woke: takes the bytes out, so that the next wait sleeps again.
void emptyWakePipe();
// Whether noteStop has been called.
bool stopWasNoted();
