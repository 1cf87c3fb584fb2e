#include "Modules/Substance/Assets/SubstanceArchive.h"
#include "Modules/Substance/Assets/SubstancePackageData.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(SubstanceArchive, {.persistentTypeID = 184})

SubstanceArchive::SubstanceArchive(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_PackageData(SubstancePackageData::Create()) {}

SubstanceArchive::~SubstanceArchive() { m_PackageData->Release(); }

template<class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The reader checks the stored count against the bytes left before it sizes the array.
    transfer.Transfer(m_PackageData->GetPackageBytes(), "m_PackageData", kAlignBytesFlag);
}

IMPLEMENT_TRANSFERS(SubstanceArchive)
