#include "tools/data-folder-builder/PlacedObjects.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Transform.h"

namespace databuilder
{
GameObject* AddPlacedObject(FileUnderConstruction& level, const char* name, const Vector3f& position)
{
    GameObject* go = AddGameObject(level, name, nullptr, {});
    if (go == nullptr)
        return nullptr;
    go->QueryComponent<Transform>()->SetPositionWithoutNotification(position);
    MarkStoredActive(*go);
    return go;
}

bool AddScript(FileUnderConstruction& level, GameObject& go, const char* className)
{
    MonoScript* script = level.Add<MonoScript>();
    MonoBehaviour* behaviour = level.Add<MonoBehaviour>();
    if (script == nullptr || behaviour == nullptr)
        return false;
    script->SetName(className);
    script->Init(core::string(), core::string(className), core::string(), core::string("Assembly-CSharp.dll"), false);
    go.AppendComponentBare(behaviour);
    behaviour->BindScriptBeforeRead(script->GetInstanceID(), script);
    return true;
}
}
