// The graphics settings manager belongs to the graphics area, which the player does not have
// yet, and the global managers cannot load without a class of that name: the test build of the
// player carries a stand-in under it, with a persistent id of the tests' range.
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/Object.h"

namespace playerruntests
{
class GraphicsSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(GraphicsSettings, GlobalGameManager)
public:
    using Super::Super;
};
IMPLEMENT_OBJECT_CLASS(GraphicsSettings, {.persistentTypeID = kFirstTestPersistentTypeID + 4001})
}
