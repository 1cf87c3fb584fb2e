#pragma once
// The script calls of the flexbox layout nodes: "TovanEngine.CSSLayout.Native" (75 calls, each
// passed on to the layout function of its name) and "TovanEngine.CSSLayoutCallbacks" (a node's
// measure function set to the managed "CSSNodeMeasureInvoke", or cleared). No registration table
// or hook calls these registrations: in this player scripts do not reach the layout.
//
// Nodes reach scripts as handles of the script handle table, never as addresses, so a handle kept
// past CSSNodeFreeInternal, or a made-up one, is logged and refused.
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

void RegisterCSSLayoutNativeBindings();
void RegisterCSSLayoutCallbacksBindings();

const InternalCallEntry* GetCSSLayoutNativeBindingBlock();
const InternalCallEntry* GetCSSLayoutCallbacksBindingBlock();
