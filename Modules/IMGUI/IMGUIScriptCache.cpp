#include "Modules/IMGUI/IMGUIScriptCache.h"
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"

const char kIMGUIModuleAssembly[] = "TovanEngine.IMGUIModule.dll";

namespace
{
IMGUIScriptCache* s_IMGUIScriptCache = nullptr;

struct MethodLookup
{
    IMGUIScriptCacheEntry entry;
    const char* className;
    const char* methodName;
};

// The method entries; the class entries of the skin, style and painter stay empty until the
// assembly has those classes.
constexpr MethodLookup kMethodLookups[] = {
    {kIMGUIMakeMasterEventCurrent, "Event", "Internal_MakeMasterEventCurrent"},
    {kIMGUICallWindowDelegate, "GUI", "CallWindowDelegate"},
    {kIMGUIGetGUITargetAttrValue, "GUITargetAttribute", "GetGUITargetAttrValue"},
    {kIMGUIEndContainerGUIFromException, "GUIUtility", "EndContainerGUIFromException"},
    {kIMGUIEndGUIFromException, "GUIUtility", "EndGUIFromException"},
    {kIMGUIProcessEvent, "GUIUtility", "ProcessEvent"},
    {kIMGUIBeginGUI, "GUIUtility", "BeginGUI"},
    {kIMGUIEndGUI, "GUIUtility", "EndGUI"},
    {kIMGUIRemoveCapture, "GUIUtility", "RemoveCapture"},
    {kIMGUITakeCapture, "GUIUtility", "TakeCapture"},
};

void BuildIMGUIScriptCache()
{
    IMGUIScriptCache* cache = static_cast<IMGUIScriptCache*>(TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(IMGUIScriptCache), 16));
    std::memset(cache, 0, sizeof(IMGUIScriptCache));
    s_IMGUIScriptCache = cache;
    if (!IsScriptingRuntimeInitialized())
        return;
    bool anyFound = false;
    for (const MethodLookup& lookup : kMethodLookups)
    {
        cache->entries[lookup.entry] = FindScriptingMethod(kIMGUIModuleAssembly, "TovanEngine", lookup.className, lookup.methodName);
        anyFound = anyFound || cache->entries[lookup.entry] != nullptr;
    }
    // A game without the GUI assembly has none of them: not an error. An assembly that lacks some
    // is broken, and each missing one is logged.
    if (!anyFound)
        return;
    for (const MethodLookup& lookup : kMethodLookups)
        if (cache->entries[lookup.entry] == nullptr)
            (void)GetScriptingMethod(kIMGUIModuleAssembly, "TovanEngine", lookup.className, lookup.methodName);
}

void InvokeLogged(ScriptingInvocation& invocation)
{
    if (invocation.method != nullptr)
        (void)invocation.Invoke();
}
}

IMGUIScriptCache& GetIMGUIScriptCache()
{
    if (s_IMGUIScriptCache == nullptr)
    {
        BuildIMGUIScriptCache();
        RegisterScriptingDomainCallbacks(BuildIMGUIScriptCache, ClearIMGUIScriptCache);
    }
    return *s_IMGUIScriptCache;
}

void ClearIMGUIScriptCache()
{
    if (s_IMGUIScriptCache != nullptr)
        TOVAN_FREE(kMemScriptManager, s_IMGUIScriptCache);
    s_IMGUIScriptCache = nullptr;
}

void CallMakeMasterEventCurrent(int32_t display)
{
    ScriptingInvocation invocation(GetIMGUIScriptCache().Method(kIMGUIMakeMasterEventCurrent));
    invocation.Arguments().AddInt(display);
    InvokeLogged(invocation);
}

void CallTakeCapture()
{
    ScriptingInvocation invocation(GetIMGUIScriptCache().Method(kIMGUITakeCapture));
    InvokeLogged(invocation);
}

void CallRemoveCapture()
{
    ScriptingInvocation invocation(GetIMGUIScriptCache().Method(kIMGUIRemoveCapture));
    InvokeLogged(invocation);
}

void CallBeginGUI(int32_t skin, int32_t instanceID, int32_t useGUILayout)
{
    ScriptingInvocation invocation(GetIMGUIScriptCache().Method(kIMGUIBeginGUI));
    invocation.Arguments().AddInt(skin);
    invocation.Arguments().AddInt(instanceID);
    invocation.Arguments().AddInt(useGUILayout);
    InvokeLogged(invocation);
}

void CallEndGUI(int32_t useGUILayout)
{
    ScriptingInvocation invocation(GetIMGUIScriptCache().Method(kIMGUIEndGUI));
    invocation.Arguments().AddInt(useGUILayout);
    InvokeLogged(invocation);
}

bool CallEndGUIFromException(ScriptingExceptionPtr exception)
{
    ScriptingInvocation invocation(GetIMGUIScriptCache().Method(kIMGUIEndGUIFromException));
    if (invocation.method == nullptr)
        return false;
    invocation.Arguments().AddObject(reinterpret_cast<ScriptingObjectPtr>(exception));
    return invocation.InvokeBool();
}

int32_t CallGetGUITargetAttrValue(ScriptingClassPtr klass)
{
    ScriptingInvocation invocation(GetIMGUIScriptCache().Method(kIMGUIGetGUITargetAttrValue));
    if (invocation.method == nullptr || klass == nullptr)
        return 1;
    invocation.Arguments().AddObject(reinterpret_cast<ScriptingObjectPtr>(GetScriptingSystemType(klass)));
    invocation.Arguments().AddString("OnGUI");
    ScriptingExceptionPtr exception = nullptr;
    invocation.logExceptions = true;
    const int32_t value = invocation.InvokeInt(&exception);
    return exception != nullptr || value == -1 ? 1 : value;
}
