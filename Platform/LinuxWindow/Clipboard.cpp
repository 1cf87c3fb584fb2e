/*
 * Copies the window system's text buffer into an engine string and gives the buffer back; writes
 * pass straight through.
 */
#include "Platform/LinuxWindow/Clipboard.h"
#include "Platform/LinuxWindow/WindowSystem.h"
#include "Runtime/Memory/MemoryLabels.h"

core::string GetClipboardText()
{
    WindowSystem* system = GetWindowSystem();
    char* text = system != nullptr ? system->GetClipboardText() : nullptr;
    if (text == nullptr)
        return core::string(kMemString);
    // The copy has to come before FreeText, which ends the buffer's life.
    core::string copy(text, kMemString);
    system->FreeText(text);
    return copy;
}

void SetClipboardText(const core::string& text)
{
    if (WindowSystem* system = GetWindowSystem())
        (void)system->SetClipboardText(text.c_str());
}
