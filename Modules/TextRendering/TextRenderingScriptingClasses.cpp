/*
 * Looks up the text module's managed classes on first request and uses them to tell scripts that a
 * font's texture was rebuilt. The getter fills the shared s_Classes and, the first time, registers
 * the build and clear functions as domain callbacks, so the table follows the scripting domain.
 * Native callers go through the getter and must handle null.
 */
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"

#include "Modules/TextRendering/Fonts/Font.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrappers.h"

const char kTextRenderingModuleAssembly[] = "TovanEngine.TextRenderingModule.dll";

namespace
{
TextRenderingScriptingClasses* s_Classes = nullptr;
bool s_DomainCallbacksRegistered = false;

void BuildTextRenderingScriptingClasses()
{
    // This memory is raw, so every field of the struct must be assigned below; one left out would
    // hold garbage, not null.
    auto* classes = static_cast<TextRenderingScriptingClasses*>(
        TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(TextRenderingScriptingClasses), 16));
    const char* assembly = kTextRenderingModuleAssembly;
    // The layout classes arrive with the text meshes' script calls: looked for, not required.
    classes->characterInfo = FindScriptingClass(assembly, "TovanEngine", "CharacterInfo");
    classes->textGenerator = FindScriptingClass(assembly, "TovanEngine", "TextGenerator");
    classes->uiCharInfo = FindScriptingClass(assembly, "TovanEngine", "UICharInfo");
    classes->uiLineInfo = FindScriptingClass(assembly, "TovanEngine", "UILineInfo");
    classes->uiVertex = FindScriptingClass(assembly, "TovanEngine", "UIVertex");
    classes->invokeTextureRebuilt_Internal = GetScriptingMethod(assembly, "TovanEngine", "Font", "InvokeTextureRebuilt_Internal");
    s_Classes = classes;
}

bool IsTextAssemblyLoaded(const MonoManager& manager)
{
    return manager.IsAssemblyLoaded(kTextRenderingModuleAssembly);
}
} // namespace

TextRenderingScriptingClasses* GetTextRenderingScriptingClasses()
{
    // Checked before the cached table, so that no table is handed out while the assembly is not
    // loaded.
    const MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr || !IsTextAssemblyLoaded(*manager))
        return nullptr;
    if (s_Classes == nullptr)
    {
        BuildTextRenderingScriptingClasses();
        // The flag outlives ClearTextRenderingScriptingClasses, so a later rebuild does not
        // register the callbacks twice.
        if (!s_DomainCallbacksRegistered)
        {
            RegisterScriptingDomainCallbacks(BuildTextRenderingScriptingClasses, ClearTextRenderingScriptingClasses);
            s_DomainCallbacksRegistered = true;
        }
    }
    return s_Classes;
}

void ClearTextRenderingScriptingClasses()
{
    if (s_Classes != nullptr)
        TOVAN_FREE(kMemScriptManager, s_Classes);
    s_Classes = nullptr;
}

void InvokeFontTextureRebuilt(Font& font)
{
    TextRenderingScriptingClasses* classes = GetTextRenderingScriptingClasses();
    if (classes == nullptr || classes->invokeTextureRebuilt_Internal == nullptr)
        return;
    ScriptingObjectPtr managed = GetScriptingWrapper(&font);
    // Without a script object there is nothing to pass to the managed method.
    if (managed == nullptr)
        return;
    ScriptingInvocation invocation(classes->invokeTextureRebuilt_Internal);
    invocation.Arguments().AddObject(managed);
    invocation.logExceptions = true;
    invocation.Invoke();
}
