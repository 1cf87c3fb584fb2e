/*
 * Keeps a stack of meta flags that nested fields inherit, and resolves a transferred id to an
 * object only if its type fits.
 */
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Objects/IdMap.h"

RemapPPtrTransfer::RemapPPtrTransfer(TransferInstructionFlags flags, bool writeBack)
    : TransferBase(flags), m_MetaFlags(kMemTempAlloc), m_WriteBack(writeBack)
{
    m_MetaFlags.reserve(4);
    m_MetaFlags.push_back(0);
}

void RemapPPtrTransfer::PushMetaFlag(TransferMetaFlags flags)
{
    // Nested flags add to the enclosing ones: 4 pushed inside 1 gives 5, and popping returns to 1.
    m_CurrentMetaFlags = flags | m_MetaFlags.back();
    m_MetaFlags.push_back(m_CurrentMetaFlags);
}

void RemapPPtrTransfer::PopMetaFlag()
{
    // The base entry 0 is never popped, so back() stays valid.
    if (m_MetaFlags.size() > 1)
        m_MetaFlags.pop_back();
    m_CurrentMetaFlags = m_MetaFlags.back();
}

namespace serialize_detail
{
Object* ResolveTransferredObject(InstanceID id, const RTTI* type, bool threadedRead)
{
    Object* object = InstanceIDToObjectForTransfer(id, threadedRead);
    return object != nullptr && object->IsDerivedFrom(type) ? object : nullptr;
}
}
