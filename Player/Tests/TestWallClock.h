#pragma once
// "-test-wall-clock-offset SECONDS" on the test build's command line moves the analytics' wall
// clock by that many seconds, so that runs on one preferences folder can stand minutes apart
// without waiting. Read from the raw arguments: the session starts before the command line is
// parsed for the frame's options.
void InstallTestWallClock(int argc, char** argv);
