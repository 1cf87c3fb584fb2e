#include "tools/data-folder-builder/BehaviourReferenceScene.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/PlacedObjects.h"

namespace databuilder
{
namespace
{
// A field of the script class "ReferencedBehaviour", as the script serializer stores it.
struct ReferencedBehaviourField
{
    InstanceID id = kInstanceIDNone;
    static const char* GetTypeString() { return "PPtr<$ReferencedBehaviour>"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtrInstanceID(id); }
};

// "ReferenceHolder"'s one serialized field, written without running the script.
struct ReferenceHolderFields final : SerializedTrailingFields
{
    ReferencedBehaviourField target;
    void Describe(GenerateTypeTreeTransfer& transfer) override { transfer.Transfer(target, "target"); }
    void Write(StreamedBinaryWrite& transfer) override { transfer.Transfer(target, "target"); }
};

// "ReferencedBehaviour" serializes no fields.
struct NoFields final : SerializedTrailingFields
{
    void Describe(GenerateTypeTreeTransfer&) override {}
    void Write(StreamedBinaryWrite&) override {}
};

// The level file is written after this returns: its script data lives until then.
ReferenceHolderFields s_HolderFields;
NoFields s_ReferencedFields;

MonoScript* AddGameScript(FileUnderConstruction& level, const char* className)
{
    MonoScript* script = level.Add<MonoScript>();
    if (script == nullptr)
        return nullptr;
    script->SetName(className);
    script->Init(core::string(), core::string(className), core::string(), core::string("Assembly-CSharp.dll"), false);
    return script;
}

MonoBehaviour* AddBehaviour(FileUnderConstruction& level, GameObject& go, MonoScript& script)
{
    MonoBehaviour* behaviour = level.Add<MonoBehaviour>();
    if (behaviour == nullptr)
        return nullptr;
    go.AppendComponentBare(behaviour);
    behaviour->BindScriptBeforeRead(script.GetInstanceID(), &script);
    return behaviour;
}
}

bool AddBehaviourReferenceScene(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>&)
{
    // The order of the file: reading "Referenced" makes its behaviour before the behaviour's
    // script is read, and the holder's reference is read after that script, before the behaviour.
    MonoScript* holderScript = AddGameScript(level, "ReferenceHolder");
    GameObject* referenced = AddPlacedObject(level, "Referenced", Vector3f(0.0f, 0.0f, 0.0f));
    MonoScript* referencedScript = AddGameScript(level, "ReferencedBehaviour");
    GameObject* holder = AddPlacedObject(level, "Holder", Vector3f(0.0f, 0.0f, 0.0f));
    MonoBehaviour* holding = holder != nullptr && holderScript != nullptr ? AddBehaviour(level, *holder, *holderScript) : nullptr;
    MonoBehaviour* target = referenced != nullptr && referencedScript != nullptr ? AddBehaviour(level, *referenced, *referencedScript) : nullptr;
    // Made with its object too, but named by nothing: its own read binds it to its script.
    MonoBehaviour* unnamed = referenced != nullptr && referencedScript != nullptr ? AddBehaviour(level, *referenced, *referencedScript) : nullptr;
    if (holding == nullptr || target == nullptr || unnamed == nullptr)
    {
        ErrorString("The data-folder builder cannot write the behaviour reference scene");
        return false;
    }
    s_HolderFields.target.id = target->GetInstanceID();
    PersistentManager& manager = GetPersistentManager();
    level.SetScriptData(*holding, manager.FindLocalId(holderScript->GetInstanceID()), s_HolderFields);
    // Every behaviour's type names its script, as in any game's files.
    for (MonoBehaviour* behaviour : {target, unnamed})
        level.SetScriptData(*behaviour, manager.FindLocalId(referencedScript->GetInstanceID()), s_ReferencedFields);
    return true;
}
}
