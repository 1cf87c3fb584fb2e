#pragma once
// Empty global managers under the slot names of the managers that live above the object layer,
// so that every global slot of the manager context has a class in the object and persistence
// tests. The tag and delayed-call managers are the real ones.
#include "Runtime/Objects/GameManager.h"

namespace testmanagers
{
#define TOVAN_TEST_GLOBAL_MANAGERS(X)                                                                  \
    X(PlayerSettings) X(InputManager) X(AudioManager) X(ScriptMapper) X(MonoManager)                   \
    X(GraphicsSettings) X(TimeManager) X(PhysicsManager) X(BuildSettings) X(QualitySettings)           \
    X(ResourceManager) X(NetworkManager) X(MasterServerInterface) X(NavMeshProjectSettings)           \
    X(Physics2DSettings) X(ClusterInputManager) X(RuntimeInitializeOnLoadManager)                     \
    X(CloudWebServicesManager) X(TovanAnalyticsManager) X(TovanConnectSettings) X(CrashReportManager) \
    X(PerformanceReportingManager)

#define TOVAN_DECLARE_TEST_MANAGER(Name)                                                \
    class Name : public GlobalGameManager                                               \
    {                                                                                   \
        DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Name, GlobalGameManager)                  \
    public:                                                                             \
        Name(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {} \
    };
TOVAN_TEST_GLOBAL_MANAGERS(TOVAN_DECLARE_TEST_MANAGER)
#undef TOVAN_DECLARE_TEST_MANAGER

// The persistent type id of a stand-in: its slot's number in the test range.
int32_t TestManagerPersistentTypeID(int32_t slot);

// The object model with every class registered and the context's slot types resolved.
void EnsureManagerContext();
// Destroys every manager in the context (slots are cleared by the destruction itself).
void DestroyAllManagers();
}
