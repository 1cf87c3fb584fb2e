/*
 * Maintains the stack of meta flags, where each entry already includes all those beneath it, so
 * popping one restores the enclosing state.
 */
#include "Runtime/Transfer/RemapPPtrTransfer.h"

RemapPPtrTransfer::RemapPPtrTransfer(TransferInstructionFlags flags, bool writeBack)
    : TransferDispatch(flags), m_MetaFlags(kMemTempAlloc), m_WriteBack(writeBack)
{
    m_MetaFlags.reserve(4);
    // This base entry keeps back() valid; PopMetaFlag never removes it.
    m_MetaFlags.push_back(0);
}

void RemapPPtrTransfer::PushMetaFlag(TransferMetaFlags flags)
{
    m_CurrentMetaFlags = flags | m_MetaFlags.back();
    m_MetaFlags.push_back(m_CurrentMetaFlags);
}

void RemapPPtrTransfer::PopMetaFlag()
{
    if (m_MetaFlags.size() > 1)
        m_MetaFlags.pop_back();
    m_CurrentMetaFlags = m_MetaFlags.back();
}
