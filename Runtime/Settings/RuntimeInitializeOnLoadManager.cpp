/*
 * Turns stored method records into script calls, in the order given by ready-made index lists. A
 * list entry indexes m_ClassMethodInfos, that record indexes m_ClassInfos, and that one indexes
 * the assembly and namespace name tables; each hop is range-checked before it is followed. Class
 * registration hooks a callback that runs the before-awake lists at the first scene's load, while
 * the after-load lists run when ExecuteAtLoadPoint is called with that point. No method is called
 * while no bridge is set.
 */
#include "Runtime/Settings/RuntimeInitializeOnLoadManager.h"
#include <cstdio>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(RuntimeInitializeOnLoadManager,
                       {.persistentTypeID = 300,
                        .callbacks = {.initialize = RuntimeInitializeOnLoadManager::InitializeClass,
                                      .cleanup = RuntimeInitializeOnLoadManager::CleanupClass}})

namespace
{
const RuntimeInitializeScriptingBridge* s_Bridge = nullptr;

template<class T>
bool IsIndexOf(int32_t index, const dynamic_array<T>& array)
{
    // With 3 entries, indexes 0 to 2 pass while -1 and 3 fail; an empty array accepts no index.
    return index >= 0 && size_t(index) < array.size();
}

void LogBadEntry(const char* what, int32_t index)
{
    char message[160];
    snprintf(message, sizeof(message), "Skipping a run-on-load method: %s %d is out of range", what, int(index));
    ErrorString(message);
}
}

void SetRuntimeInitializeScriptingBridge(const RuntimeInitializeScriptingBridge* bridge)
{
    // Only the pointer is kept, so the bridge object must outlive its use here. Null turns later
    // ExecuteMethodList calls into no-ops.
    s_Bridge = bridge;
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    // The cast is unchecked, so the slot must hold this type or null.
    return static_cast<RuntimeInitializeOnLoadManager*>(GetManagerFromContext(kRuntimeInitializeOnLoadManagerSlot));
}

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager() = default;

void RuntimeInitializeOnLoadManager::InitializeClass()
{
    GetGlobalCallbacks().beforeLoadedSceneAwake.Register(&RuntimeInitializeOnLoadManager::BeforeSceneAwakeCallback);
}

void RuntimeInitializeOnLoadManager::CleanupClass()
{
    // Must name the same function as InitializeClass, or the callback would stay registered after
    // clean-up.
    GetGlobalCallbacks().beforeLoadedSceneAwake.Unregister(&RuntimeInitializeOnLoadManager::BeforeSceneAwakeCallback);
}

void RuntimeInitializeOnLoadManager::BeforeSceneAwakeCallback(int32_t, void*, int32_t loadMode)
{
    // Loads with another mode reach this callback too, and must not run the start-up methods
    // again.
    if (loadMode != kFirstSceneLoadMode)
        return;
    if (RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager())
        manager->ExecuteAtLoadPoint(kBeforeSceneAwake);
}

void RuntimeInitializeOnLoadManager::ExecuteAtLoadPoint(InitializeOnLoadPoint point)
{
    // Any value other than kBeforeSceneAwake selects the after-load lists.
    bool before = point == kBeforeSceneAwake;
    // Copies: a called method may reach the manager again.
    dynamic_array<int32_t> engineList(before ? m_BeforeTovanMethodExecutionOrders : m_AfterTovanMethodExecutionOrders);
    dynamic_array<int32_t> gameList(before ? m_BeforeMethodExecutionOrders : m_AfterMethodExecutionOrders);
    ExecuteMethodList(engineList);
    ExecuteMethodList(gameList);
}

void RuntimeInitializeOnLoadManager::ExecuteMethodList(const dynamic_array<int32_t>& methodIndices)
{
    if (s_Bridge == nullptr)
        return;
    for (int32_t methodIndex : methodIndices)
    {
        if (!IsIndexOf(methodIndex, m_ClassMethodInfos))
        {
            LogBadEntry("method index", methodIndex);
            continue;
        }
        // Looked up afresh for each entry and not used after the call below, so a called method
        // that reaches the manager leaves no stale reference in use.
        const RuntimeInitializeMethodInfo& method = m_ClassMethodInfos[methodIndex];
        if (!IsIndexOf(method.m_ClassIndex, m_ClassInfos))
        {
            LogBadEntry("class index", method.m_ClassIndex);
            continue;
        }
        const RuntimeInitializeClassInfo& info = m_ClassInfos[method.m_ClassIndex];
        if (!IsIndexOf(info.m_AssemblyNameIndex, m_AssemblyNames))
        {
            LogBadEntry("assembly name index", info.m_AssemblyNameIndex);
            continue;
        }
        if (!IsIndexOf(info.m_NamespaceIndex, m_NamespaceNames))
        {
            LogBadEntry("namespace index", info.m_NamespaceIndex);
            continue;
        }
        void* scriptingClass = s_Bridge->findClassInAssembly(m_AssemblyNames[info.m_AssemblyNameIndex].c_str(),
                                                             m_NamespaceNames[info.m_NamespaceIndex].c_str(), info.m_ClassName.c_str());
        // A name that does not resolve is skipped without a log, unlike a bad index, and the rest
        // of the list still runs.
        if (scriptingClass == nullptr)
            continue;
        // The method is called without arguments, so only a parameterless one may be called.
        void* scriptingMethod = s_Bridge->findMethodByName(scriptingClass, method.m_MethodName.c_str(), 0);
        if (scriptingMethod == nullptr)
            continue;
        s_Bridge->invokeStatic(scriptingMethod);
    }
}

template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    // The order and flags of these calls are the stored layout. Moving one would make existing
    // data read into the wrong fields.
    Super::Transfer(transfer);
    TRANSFER(m_AssemblyNames);
    TRANSFER_WITH_FLAGS(m_NamespaceNames, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_ClassInfos, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_ClassMethodInfos, kAlignBytesFlag);
    TRANSFER(m_BeforeTovanMethodExecutionOrders);
    TRANSFER(m_AfterTovanMethodExecutionOrders);
    TRANSFER(m_BeforeMethodExecutionOrders);
    TRANSFER_WITH_FLAGS(m_AfterMethodExecutionOrders, kAlignBytesFlag);
    transfer.Align();
}

IMPLEMENT_TRANSFERS(RuntimeInitializeOnLoadManager)
