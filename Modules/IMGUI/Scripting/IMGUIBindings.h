#pragma once
// The script calls of the immediate-mode GUI, one block per managed class, each a null-terminated
// table of full names and natives registered pair by pair.
struct InternalCallEntry;

const InternalCallEntry* GetEventInternalCalls();
const InternalCallEntry* GetGUIInternalCalls();
const InternalCallEntry* GetGUIUtilityInternalCalls();
const InternalCallEntry* GetGUIClipInternalCalls();
const InternalCallEntry* GetGUIWindowInternalCalls();
const InternalCallEntry* GetGUILayoutUtilityInternalCalls();
void RegisterGUISettingsInternalCall();
const InternalCallEntry* GetGUIStyleInternalCalls();
const InternalCallEntry* GetGUIStyleStateInternalCalls();
// The style and state records script objects still own when the runtime shuts down go then.
void ReleaseScriptGUIStylesAtShutdown();
const InternalCallEntry* GetStylePainterInternalCalls();

// Registers every block of the module, in the order the managed classes are listed.
void RegisterIMGUIInternalCalls();
