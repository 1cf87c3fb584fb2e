#pragma once
// The stored groups every joint kind shares: the head (connected body, anchors, axis, auto
// configuration) before the kind's own fields and the tail (break thresholds, switches, mass
// scales) after them. Included only by the kinds' .cpp files.
#include "Modules/Physics/Joint.h"
#include "Runtime/Transfer/Transfer.h"

namespace Tovan
{
constexpr TransferMetaFlags kJointVectorFlags = TransferMetaFlags(0x200000);
constexpr TransferMetaFlags kJointMassScaleFlags = TransferMetaFlags(0x800000);

template<class TransferFunction>
void Joint::TransferHead(TransferFunction& transfer, bool withAxis)
{
    TRANSFER(m_ConnectedBody);
    TRANSFER_WITH_FLAGS(m_Anchor, kJointVectorFlags);
    if (withAxis)
        TRANSFER_WITH_FLAGS(m_Axis, kJointVectorFlags);
    TRANSFER(m_AutoConfigureConnectedAnchor);
    transfer.Align();
    TRANSFER_WITH_FLAGS(m_ConnectedAnchor, kJointVectorFlags);
}

template<class TransferFunction>
void Joint::TransferTail(TransferFunction& transfer)
{
    TRANSFER(m_BreakForce);
    TRANSFER(m_BreakTorque);
    TRANSFER(m_EnableCollision);
    TRANSFER(m_EnablePreprocessing);
    transfer.Align();
    TRANSFER_WITH_FLAGS(m_MassScale, kJointMassScaleFlags);
    TRANSFER_WITH_FLAGS(m_ConnectedMassScale, kJointMassScaleFlags);
}
} // namespace Tovan
