/*
 * Stores a test class field by field and, while a ReferenceHooks object lives, answers the global
 * reference hooks with plain arithmetic instead of a table. The destructor sets the hooks to null
 * and does not restore earlier ones, so instances must not overlap.
 */
#include "Runtime/Testing/Serialization/SerializedFileTestClasses.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Transfer/Transfer.h"

namespace serializedfiletests
{
template<class TransferFunction>
void TestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Int);
    TRANSFER(m_Short);
    // The int, short and byte take 4 + 2 + 1 = 7 bytes, so padding is needed before m_Float.
    TRANSFER_WITH_FLAGS(m_Byte, kAlignBytesFlag);
    TRANSFER(m_Float);
    TRANSFER(m_Double);
    TRANSFER(m_Text);
    TRANSFER(m_Values);
    TRANSFER(m_Ref);
}
IMPLEMENT_OBJECT_CLASS(TestAsset, {.persistentTypeID = kFirstTestPersistentTypeID + 101})
IMPLEMENT_TRANSFERS(TestAsset)

namespace
{
InstanceID LocalToInstanceID(int32_t fileID, int64_t pathID)
{
    return ReferenceHooks::ToInstanceID(fileID, pathID);
}
// Reverses ToInstanceID: file 2 and path 7 give 200014, which splits into 2 and 14 / 2 = 7. This
// holds for non-negative files and paths 0 to 49999; path 50000 would carry into the file part.
void InstanceIDToLocal(InstanceID id, int32_t* fileID, int64_t* pathID)
{
    *fileID = id / 100000;
    *pathID = (id % 100000) / 2;
}
}

ReferenceHooks::ReferenceHooks()
{
    GetPersistentManagerHooks().localReferenceToInstanceID = &LocalToInstanceID;
    GetPersistentManagerHooks().instanceIDToLocalReference = &InstanceIDToLocal;
}

ReferenceHooks::~ReferenceHooks()
{
    GetPersistentManagerHooks().localReferenceToInstanceID = nullptr;
    GetPersistentManagerHooks().instanceIDToLocalReference = nullptr;
}
}
