#pragma once
// The base of the transfer kinds that every class declares but that are not built yet (the JSON
// reader and writer). They exist so that IMPLEMENT_TRANSFERS can instantiate every kind of the
// one list; using one is a failure, never a silent success: the first operation logs
// "<kind>: not supported" (once per kind and process), visits nothing and changes nothing, and
// HasError() answers true from then on. A kind that gets built replaces its header's class.
#include <atomic>
#include "Runtime/Transfer/InstanceID.h"
#include "Runtime/Transfer/TransferBase.h"

// Logs "<kindName>: not supported" the first time `reported` is set.
void ReportUnsupportedTransfer(const char* kindName, std::atomic<bool>& reported);

template<class Kind>
class PlaceholderTransfer : public TransferBase
{
public:
    using TransferBase::TransferBase;

    // True once any operation was asked of this transfer.
    [[nodiscard]] bool HasError() const { return m_Failed; }

    template<class T> void Transfer(T&, const char*, TransferMetaFlags = kNoTransferFlags) { Fail(); }
    template<class T> void TransferWithTypeString(T&, const char*, const char*, TransferMetaFlags = kNoTransferFlags) { Fail(); }
    template<class T> void TransferBasicData(T&) { Fail(); }
    template<class C> void TransferSTLStyleArray(C&, TransferMetaFlags = kNoTransferFlags) { Fail(); }
    template<class C> void TransferSTLStyleMap(C&, TransferMetaFlags = kNoTransferFlags) { Fail(); }
    void TransferPPtrInstanceID(InstanceID&) { Fail(); }
    bool AssignsReferences() const { return false; }
    void Align() { Fail(); }
    void TransferTypeless(uint32_t* byteCount, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        *byteCount = 0;
        Fail();
    }
    void TransferTypelessData(uint32_t, const void*, TransferMetaFlags = kNoTransferFlags) { Fail(); }

private:
    void Fail()
    {
        static std::atomic<bool> s_Reported{false};
        if (!m_Failed)
            ReportUnsupportedTransfer(Kind::kKindName, s_Reported);
        m_Failed = true;
    }

    bool m_Failed = false;
};
