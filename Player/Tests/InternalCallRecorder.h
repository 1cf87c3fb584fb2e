#pragma once
// The test player's record of its start-up's internal-call registrations, for the binding
// coverage check: "-test-record-internal-calls PATH" starts it, and the first frame writes every
// registered name to PATH, one a line and sorted, with a name bound to two different functions
// written as "rebound NAME".

// True when the option is given (the recording then runs).
bool StartRecordingInternalCalls(int argc, char** argv);
// Writes the record once; later calls and runs without the option do nothing.
void WriteRecordedInternalCalls();
