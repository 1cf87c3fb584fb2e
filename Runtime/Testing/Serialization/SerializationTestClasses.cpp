/*
 * Defines the stored layout of three sample classes, with one template body serving both reading
 * and writing. The order of the transfer lines is the order of the stored fields, so moving a line
 * changes the bytes. The environment function runs the registered initializers before it prepares
 * the object model.
 */
#include "Runtime/Testing/Serialization/SerializationTestClasses.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Transfer/Transfer.h"

namespace serializationtests
{
template<class TransferFunction>
void TransferSample::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_A);
    // Pads after the single byte, so that m_B does not follow directly behind m_A.
    transfer.Align();
    TRANSFER(m_B);
    TRANSFER(m_S);
    TRANSFER(m_V);
    TRANSFER(m_P);
}
IMPLEMENT_OBJECT_CLASS(TransferSample, {.persistentTypeID = kFirstTestPersistentTypeID + 1101})
IMPLEMENT_TRANSFERS(TransferSample)

template<class TransferFunction>
void ContainerSample::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Name);
    TRANSFER(m_Mode);
    TRANSFER(m_Points);
    TRANSFER(m_Keys);
    TRANSFER(m_Names);
    TRANSFER(m_Table);
    TRANSFER(m_Layers);
    TRANSFER(m_Pair);
    TransferTypelessBytes(transfer, m_Blob, "m_Blob");
    TRANSFER(m_Big);
    // This is the last field, so its padding closes the object instead of separating two fields.
    TRANSFER_WITH_FLAGS(m_Flag, kAlignBytesFlag);
}
IMPLEMENT_OBJECT_CLASS(ContainerSample, {.persistentTypeID = kFirstTestPersistentTypeID + 1102})
IMPLEMENT_TRANSFERS(ContainerSample)

template<class TransferFunction>
void LinkedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // m_List carries the strong mask too, while m_Weak and m_Direct go without it.
    TRANSFER_WITH_FLAGS(m_Strong, kStrongPPtrMask);
    TRANSFER(m_Weak);
    TRANSFER_WITH_FLAGS(m_List, kStrongPPtrMask);
    TRANSFER(m_Direct);
    TRANSFER(m_Value);
}
IMPLEMENT_OBJECT_CLASS(LinkedObject, {.persistentTypeID = kFirstTestPersistentTypeID + 1103})
IMPLEMENT_TRANSFERS(LinkedObject)

void EnsureSerializationTestEnvironment()
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    testclasses::EnsureObjectModel();
}
}
