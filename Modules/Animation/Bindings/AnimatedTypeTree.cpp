/*
 * Builds an object's ordinary type tree or, for a script behaviour with an instance and a class
 * and no installed script transfer, a single tree holding the object's own fields followed by its
 * script's.
 */
#include "Modules/Animation/Bindings/AnimatedTypeTree.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"

void GenerateAnimatedTypeTree(Object& object, TypeTree& tree)
{
    MonoBehaviour* behaviour = object.Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(&object) : nullptr;
    ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    ScriptingClassPtr klass = behaviour != nullptr ? behaviour->GetClass() : nullptr;
    // A behaviour whose tree already describes its script (an installed script transfer) needs
    // nothing more.
    if (instance == nullptr || klass == nullptr || GetScriptInstanceTransferFunctions().transferGenerateTypeTreeTransfer != nullptr)
    {
        GenerateObjectTypeTree(object, tree, kNoTransferInstructionFlags);
        return;
    }
    tree.Reset();
    const RTTI* type = object.GetType();
    GenerateTypeTreeTransfer transfer(tree, kNoTransferInstructionFlags, &object, type->size);
    // The managed instance lies in memory of its own, so its range is set before any script field
    // is transferred; offsets into it are then told apart from the object's.
    transfer.SetSecondRange(instance, GetScriptingClassInstanceSize(klass));
    transfer.BeginTransfer("Base", type->className, &object, kNoTransferFlags);
    object.TransferGenerateTypeTree(transfer);
    // Comes before EndTransfer so that the script's fields join the object's under the same Base
    // node.
    TransferScriptInstance(transfer, instance, klass, nullptr);
    transfer.EndTransfer();
}
