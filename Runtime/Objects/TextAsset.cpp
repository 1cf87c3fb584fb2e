#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(TextAsset, {.persistentTypeID = 49})

namespace
{
// Hidden in the inspector and marked as a byte buffer that tools show as text.
const TransferMetaFlags kScriptMetaFlags = kHideInEditorMask | 0x4000000u;
}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER_WITH_FLAGS(m_Script, kScriptMetaFlags);
}

IMPLEMENT_TRANSFERS(TextAsset)
