#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace testmanagers
{
int32_t TestManagerPersistentTypeID(int32_t slot)
{
    // Slot 5, for example, gives the first test id plus 1505. The macro below uses the same sum,
    // so the two must change together.
    return kFirstTestPersistentTypeID + 1500 + slot;
}

#define TOVAN_IMPLEMENT_TEST_MANAGER(Name) \
    IMPLEMENT_OBJECT_CLASS(Name, {.persistentTypeID = kFirstTestPersistentTypeID + 1500 + k##Name##Slot})
TOVAN_TEST_GLOBAL_MANAGERS(TOVAN_IMPLEMENT_TEST_MANAGER)
#undef TOVAN_IMPLEMENT_TEST_MANAGER

void EnsureManagerContext()
{
    testclasses::EnsureObjectModel();
    // Referenced so that the real managers' classes are linked into every test executable.
    static const RTTI* const s_RealManagers[] = {TagManager::GetTypeStatic(), DelayedCallManager::GetTypeStatic()};
    (void)s_RealManagers;
    InitializeManagerContextTypes();
}

void DestroyAllManagers()
{
    // Goes from the highest slot down and skips empty ones.
    for (int32_t slot = kManagerCount - 1; slot >= 0; --slot)
        if (Object* manager = GetManagerContext().managers[slot])
            DestroySingleObject(manager);
}
}
