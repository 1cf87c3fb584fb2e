#pragma once
// The player's process entry: turns a command line and the data folder beside the executable
// into a running game, runs the main loop until a quit is accepted and answers the exit status
// (0 normal quit or another instance running, 1 a start-up failure, 255 no window; the cleaned
// log file that cannot be opened exits the process at once with 127). Runs once.
int PlayerMain(int argc, const char** argv);
