#pragma once
// The system clipboard as UTF-8 text, through the window system. An unavailable clipboard (no
// window system, no video) reads as empty; writes report nothing.
// Threads: main thread only.
#include "Runtime/Core/Containers/String.h"

core::string GetClipboardText();
void SetClipboardText(const core::string& text);
