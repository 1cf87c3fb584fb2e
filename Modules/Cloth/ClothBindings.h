#pragma once
// The cloth's script calls and the managed classes they make arrays of.
struct InternalCallEntry;
struct ClothScriptingClasses;

// The internal calls in registration order, ending with a null entry.
const InternalCallEntry* GetClothInternalCalls();
void RegisterClothInternalCalls();

// Built on first use and after every domain set-up; freed before each domain clean-up.
ClothScriptingClasses* GetClothScriptingClasses();
void FreeClothScriptingClasses();
