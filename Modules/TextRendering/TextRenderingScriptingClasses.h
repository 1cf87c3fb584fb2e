#pragma once
// The text module's script classes and the managed method native font code calls, looked up in
// "TovanEngine.TextRenderingModule.dll" once per scripting domain. Main thread.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class Font;

struct TextRenderingScriptingClasses
{
    ScriptingClassPtr characterInfo;
    ScriptingClassPtr textGenerator;
    ScriptingClassPtr uiCharInfo;
    ScriptingClassPtr uiLineInfo;
    ScriptingClassPtr uiVertex;
    ScriptingMethodPtr invokeTextureRebuilt_Internal;
};

extern const char kTextRenderingModuleAssembly[];

// Null while no scripting domain holds the text assembly.
TextRenderingScriptingClasses* GetTextRenderingScriptingClasses();
void ClearTextRenderingScriptingClasses();

// Calls the static "Font.InvokeTextureRebuilt_Internal" with the font's managed object; nothing
// happens when the font has none or no domain holds the text assembly. A managed exception is
// logged.
void InvokeFontTextureRebuilt(Font& font);
