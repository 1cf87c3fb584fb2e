// The stored forms of value layouts and value arrays inside animation constants.
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Animation/BlobTransfer.h"

template<class TransferFunction>
void ValueArrayConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_ValueArray, m_Count, "m_ValueArray");
}

template<class TransferFunction>
void ValueArray::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, m_PositionValues, m_PositionCount, "m_PositionValues");
    TransferBlobArray(transfer, m_QuaternionValues, m_QuaternionCount, "m_QuaternionValues");
    TransferBlobArray(transfer, m_ScaleValues, m_ScaleCount, "m_ScaleValues");
    TransferBlobArray(transfer, m_FloatValues, m_FloatCount, "m_FloatValues");
    TransferBlobArray(transfer, m_IntValues, m_IntCount, "m_IntValues");
    TransferBlobArray(transfer, m_BoolValues, m_BoolCount, "m_BoolValues");
    // The bools end unaligned: align after them, then after the record.
    AlignBlobStream(transfer);
    AlignBlobStream(transfer);
}

INSTANTIATE_BLOB_TRANSFERS(ValueConstant)
INSTANTIATE_BLOB_TRANSFERS(ValueArrayConstant)
INSTANTIATE_BLOB_TRANSFERS(ValueArray)
