#pragma once
// The script classes Screen, Cursor and Display: the window's size and modes, the cursor, and
// the extra displays; and the joystick names of the Input class, which the window system knows.
struct InternalCallEntry;

void RegisterScreenBindings();
const InternalCallEntry* GetScreenBindingBlock();

// The window library's row of the engine's wiring list: adds the registration to the runtime's
// start-up and removes it at teardown.
void InstallScreenBindingBlocks();
void RemoveScreenBindingBlocks();
