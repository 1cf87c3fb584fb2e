/*
 * Puts humanoid poses into their neutral state and streams them field by field. Clear neutralises
 * every field, while Reset leaves the look-at, goal weights, hints and grab data alone. The
 * Transfer templates nest: a pose streams its goals and hands through their own Transfer, and the
 * instantiations at the end make them available to other translation units.
 */
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/BlobTransfer.h"

void HandPose::Clear()
{
    m_GrabX = xform();
    for (float& value : m_DoFArray)
        value = 0.0f;
    m_Override = m_CloseOpen = m_InOut = m_Grab = 0.0f;
}

void HumanPose::Clear()
{
    m_RootX = xform();
    for (HumanGoal& goal : m_GoalArray)
    {
        goal.m_X = xform();
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.0f;
        goal.m_HintT = float3(0.0f, 0.0f, 0.0f);
    }
    m_LookAtPosition = float3(0.0f, 0.0f, 0.0f);
    m_LookAtWeight = float4(0.0f, 0.0f, 0.0f, 0.0f);
    m_LeftHandPose.Clear();
    m_RightHandPose.Clear();
    for (float& value : m_DoFArray)
        value = 0.0f;
    for (float3& value : m_TDoFArray)
        value = float3(0.0f, 0.0f, 0.0f);
}

void HumanPose::Reset()
{
    m_RootX = xform();
    for (HumanGoal& goal : m_GoalArray)
        goal.m_X = xform();
    for (float& value : m_DoFArray)
        value = 0.0f;
    // HandPose::Clear() would also wipe the grab transform and the override values, so only the
    // finger arrays are zeroed here.
    for (HandPose* hand : {&m_LeftHandPose, &m_RightHandPose})
        for (float& value : hand->m_DoFArray)
            value = 0.0f;
    for (float3& value : m_TDoFArray)
        value = float3(0.0f, 0.0f, 0.0f);
}

template<class TransferFunction>
void HumanGoal::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order in the stream, so moving, adding or dropping one
    // changes the stored layout, and kMinStoredSize has to follow.
    TRANSFER(m_X);
    TRANSFER(m_WeightT);
    TRANSFER(m_WeightR);
    TRANSFER_WITH_FLAGS(m_HintT, kAnimationVectorNodeFlag);
    TRANSFER(m_HintWeightT);
}

template<class TransferFunction>
void HandPose::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_GrabX);
    TransferStaticVector(transfer, m_DoFArray, "m_DoFArray");
    TRANSFER(m_Override);
    TRANSFER(m_CloseOpen);
    TRANSFER(m_InOut);
    TRANSFER(m_Grab);
}

template<class TransferFunction>
void HumanPose::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_RootX);
    TRANSFER_WITH_FLAGS(m_LookAtPosition, kAnimationVectorNodeFlag);
    TRANSFER_WITH_FLAGS(m_LookAtWeight, kAnimationVectorNodeFlag);
    TransferStaticVector(transfer, m_GoalArray, "m_GoalArray");
    TRANSFER(m_LeftHandPose);
    TRANSFER(m_RightHandPose);
    TransferStaticVector(transfer, m_DoFArray, "m_DoFArray");
    TransferStaticVector(transfer, m_TDoFArray, "m_TDoFArray");
}

// The Transfer bodies are visible only in this source file; without these instantiations, uses
// elsewhere would not link.
INSTANTIATE_BLOB_TRANSFERS(HumanGoal)
INSTANTIATE_BLOB_TRANSFERS(HandPose)
INSTANTIATE_BLOB_TRANSFERS(HumanPose)
