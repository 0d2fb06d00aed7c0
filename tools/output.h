// The tools' standard output: every tool that writes lines calls these, so that a reader that
// has gone (`| head`) or a full disk ends it at once with one line, never silently or late.
#pragma once

#include <cstdint>

// Called once at a tool's start with what prepareProcess returned: a standard output that was
// closed is refused with one line on standard error and status 2, as there is nowhere to write.
void stopIfOutputClosed(const char* tool, uint32_t closedAtStart);
// Called straight after each batch of lines (a frame's, an event's), before any other call can
// change errno: if a write to standard output has failed, says why on standard error and ends
// the tool at once with status 1.
void stopIfOutputFailed(const char* tool);
// Called at the end: flushes standard output, and stops as stopIfOutputFailed does if that fails.
void finishOutput(const char* tool);
