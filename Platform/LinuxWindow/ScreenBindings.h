#pragma once
// The script classes Screen, Cursor and Display: the window's size and modes, the cursor, and
// the extra displays.
struct InternalCallEntry;

void RegisterScreenBindings();
const InternalCallEntry* GetScreenBindingBlock();
