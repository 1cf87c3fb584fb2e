#pragma once
// PLACEHOLDER, to be replaced: the base of the transfer kinds that are not built yet (the
// type-tree-driven reader and the JSON reader and writer). It accepts every operation a class's
// Transfer function may call and does nothing, so that every class's IMPLEMENT_TRANSFERS
// compiles for all kinds today. Replacing a kind means giving its header a real class.
#include "Runtime/Transfer/SerializeTraits.h"
#include "Runtime/Transfer/TransferBase.h"

class PlaceholderTransfer : public TransferBase
{
public:
    using TransferBase::TransferBase;

    template<class T> void Transfer(T&, const char*, TransferMetaFlags = kNoTransferFlags) {}
    template<class T> void TransferWithTypeString(T&, const char*, const char*, TransferMetaFlags = kNoTransferFlags) {}
    template<class T> void TransferBasicData(T&) {}
    template<class C> void TransferSTLStyleArray(C&, TransferMetaFlags = kNoTransferFlags) {}
    template<class C> void TransferSTLStyleMap(C&, TransferMetaFlags = kNoTransferFlags) {}
    void TransferPPtrInstanceID(InstanceID&) {}
    bool AssignsReferences() const { return false; }
    void Align() {}
    void TransferTypeless(uint32_t* byteCount, const char*, TransferMetaFlags = kNoTransferFlags) { *byteCount = 0; }
    void TransferTypelessData(uint32_t, const void*, TransferMetaFlags = kNoTransferFlags) {}
};
