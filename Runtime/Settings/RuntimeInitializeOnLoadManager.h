#pragma once
// Calls the game's static script methods that the build chose to run once at start: one group
// just before the first scene's objects are awakened, one after that scene was loaded, awakened
// and announced. The build stores the classes, method names and ready-made execution orders;
// this manager only looks each method up by name and calls it. Manager slot 18.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Transfer/SerializeMacros.h"

enum InitializeOnLoadPoint : int32_t
{
    kAfterSceneLoaded = 0,
    kBeforeSceneAwake = 1,
};

// The load mode of the operation that loads the first scene at start-up.
const int32_t kFirstSceneLoadMode = 2;

// What the manager needs of the scripting runtime, installed by it when it starts; without it no
// method runs. Classes and methods are the runtime's opaque handles, null when not found.
struct RuntimeInitializeScriptingBridge
{
    void* (*findClassInAssembly)(const char* assemblyName, const char* namespaceName, const char* className);
    // The first method of that name and parameter count in the class or its bases.
    void* (*findMethodByName)(void* scriptingClass, const char* methodName, int32_t parameterCount);
    // A static call without arguments; an exception thrown by the method is logged by the
    // runtime and the call returns.
    void (*invokeStatic)(void* method);
};
void SetRuntimeInitializeScriptingBridge(const RuntimeInitializeScriptingBridge* bridge);

struct RuntimeInitializeClassInfo
{
    int32_t m_AssemblyNameIndex = 0;
    int32_t m_NamespaceIndex = 0;
    core::string m_ClassName;
    int32_t m_NumOfMethods = 0;
    int32_t m_MethodIndex = 0;
    bool m_IsTovanClass = false;

    DECLARE_SERIALIZE_NO_PPTR(ClassInfo)
};

template<class TransferFunction>
void RuntimeInitializeClassInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_AssemblyNameIndex);
    TRANSFER(m_NamespaceIndex);
    transfer.Align();
    TRANSFER(m_ClassName);
    transfer.Align();
    TRANSFER(m_NumOfMethods);
    TRANSFER(m_MethodIndex);
    transfer.Align();
    TRANSFER(m_IsTovanClass);
    transfer.Align();
}

struct RuntimeInitializeMethodInfo
{
    int32_t m_ClassIndex = 0;
    core::string m_MethodName;
    int32_t m_OrderNumber = 0;

    DECLARE_SERIALIZE_NO_PPTR(ClassMethodInfo)
};

template<class TransferFunction>
void RuntimeInitializeMethodInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ClassIndex);
    TRANSFER(m_MethodName);
    transfer.Align();
    TRANSFER(m_OrderNumber);
    transfer.Align();
}

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)
public:
    RuntimeInitializeOnLoadManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~RuntimeInitializeOnLoadManager() override;

    static void InitializeClass();
    static void CleanupClass();
    // In the global "before loaded scene awake" callbacks: runs the before-awake lists for the
    // start-up load of the first scene only.
    static void BeforeSceneAwakeCallback(int32_t sceneHandle, void* awakeQueue, int32_t loadMode);

    // The engine's list of the point, then the game's.
    void ExecuteAtLoadPoint(InitializeOnLoadPoint point);
    // An entry whose indexes lead outside the tables is skipped with an error.
    void ExecuteMethodList(const dynamic_array<int32_t>& methodIndices);

    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<core::string> m_NamespaceNames;
    dynamic_array<RuntimeInitializeClassInfo> m_ClassInfos;
    dynamic_array<RuntimeInitializeMethodInfo> m_ClassMethodInfos;
    dynamic_array<int32_t> m_BeforeTovanMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterTovanMethodExecutionOrders;
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterMethodExecutionOrders;
};

// Null when the global settings held none.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager();
