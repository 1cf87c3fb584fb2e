#pragma once
// "-test-splash-game-clock" on the test build's command line times the splash screen by the game
// clock once the player loop runs (before that by the wall clock, as the start-up splash is), so
// that a script that fixes the frame step sees the same splash moment on every machine.
void InstallTestSplashClock(int argc, char** argv);
