// The socket functions' process-wide error state, shared by the framed
// reads, the framed writes and the alarmed read.
#pragma once

void kwSocketClearErrorFlag();
// Calls the error callback (when one is set), then sets the error flag.
void kwSocketReportFailure();
// True while an alarmed read runs and its alarm has come.
bool kwSocketAlarmFired();
