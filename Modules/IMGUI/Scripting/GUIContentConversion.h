#pragma once
// How a managed GUIContent becomes the native content that controls read. The managed class's
// fields are found by name once per domain.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct GUIContent;

// Fills the one module-wide temporary content (each call overwrites it); its text refers to the
// managed strings, so it is valid for the running internal call only. A null content is reported
// and gives the empty content.
const GUIContent& GetTempGUIContent(ScriptingObjectPtr managedContent);
// The same conversion into a caller's record, with the strings copied.
void CopyGUIContent(ScriptingObjectPtr managedContent, GUIContent& out);
