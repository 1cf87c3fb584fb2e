#include "tools/data-folder-builder/Physics2DRunBody.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Vector3f.h"
#include "tools/data-folder-builder/PlacedObjects.h"

namespace databuilder
{
bool AddPhysics2DRunBody(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>&)
{
    GameObject* go = AddPlacedObject(level, "Body2D", Vector3f(0.0f, 10.0f, 0.0f));
    if (go != nullptr && AddComponentTo<Rigidbody2D>(level, *go) != nullptr && AddScript(level, *go, "Rigidbody2DFallBody"))
        return true;
    ErrorString("The data-folder builder cannot write the 2D physics run's body");
    return false;
}

bool AddPhysics2DCollisionRun(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>&)
{
    GameObject* ground = AddPlacedObject(level, "Ground2D", Vector3f(0.0f, 0.0f, 0.0f));
    BoxCollider2D* groundBox = ground ? AddComponentTo<BoxCollider2D>(level, *ground) : nullptr;
    GameObject* box = AddPlacedObject(level, "Box2D", Vector3f(0.0f, 3.0f, 0.0f));
    if (groundBox != nullptr && box != nullptr && AddComponentTo<Rigidbody2D>(level, *box) != nullptr && AddComponentTo<BoxCollider2D>(level, *box) != nullptr &&
        AddScript(level, *box, "Collision2DRunBox"))
    {
        groundBox->SetSize(Vector2f(10.0f, 1.0f));
        return true;
    }
    ErrorString("The data-folder builder cannot write the 2D collision run's objects");
    return false;
}
}
