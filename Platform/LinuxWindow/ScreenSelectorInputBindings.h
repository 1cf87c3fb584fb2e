#pragma once
// The input page of the launcher's configuration dialog: the rows it shows (the input manager's
// key and joystick axes, a second row for an axis's negative side), capturing a new binding for
// a row, and the bindings saved by earlier runs applied before the dialog opens. Bindings are
// kept as player prefs named after the axis.
// Threads: main thread only.
#include <cstdint>

struct InputAxis;

// The axis of a dialog row, or null; negativeSide tells which side the row shows.
InputAxis* FindInputRow(int32_t row, bool* negativeSide);

// Each buffer receives at most 8191 characters and a terminator; a row without an axis gives
// three empty strings.
void GetInputBindingRow(int32_t row, char* name, char* primary, char* secondary);

// Opens a small prompt window and waits for the user's key, button or stick; true when a
// binding was stored. A row without an axis stores nothing and answers false.
bool CaptureInputBinding(int32_t row, bool alternate);

void LoadInputBindingsFromPrefs();

// How long one wait for an event sleeps at most before it looks again.
constexpr int32_t kCaptureWaitMs = 100;
