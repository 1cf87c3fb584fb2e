/*
 * Gives the test component its serialized layout, with one field for each flag case, and creates
 * nodes that carry a Transform.
 */
#include "Runtime/Testing/Animation/BindingTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Transfer/TransferFlags.h"

namespace bindingtest
{
template<class TransferFunction>
void AnimatedFields::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Speed);
    TRANSFER(m_On);
    TRANSFER_WITH_FLAGS(m_Flag, kTreatIntegerValueAsBoolean);
    TRANSFER(m_Count);
    // Pads after the three one-byte fields, so that the float behind them starts aligned.
    transfer.Align();
    TRANSFER_WITH_FLAGS(m_Hidden, kDontAnimate);
    TRANSFER(m_Offset);
}
IMPLEMENT_OBJECT_CLASS(AnimatedFields, {.persistentTypeID = kFirstTestPersistentTypeID + 15601})
IMPLEMENT_TRANSFERS(AnimatedFields)

GameObject* MakeNode(const char* name, GameObject* parent)
{
    GameObject* go = CreateGameObject(name, "Transform", nullptr);
    // Without a parent the new node is left as a root.
    if (parent != nullptr)
        go->QueryTransform()->SetParent(parent->QueryTransform());
    return go;
}
}
