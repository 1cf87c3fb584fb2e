#pragma once
// Visits every reference an object holds: each instance id goes to a functor, whose answer is
// stored back when the transfer writes back. The functor also sees the meta flags of all the
// fields enclosing the reference, OR-ed together.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Transfer/TransferDispatch.h"

class ReferenceRemapFunctor
{
public:
    virtual InstanceID operator()(InstanceID id, TransferMetaFlags metaFlags) = 0;
    virtual ~ReferenceRemapFunctor() {}
};

class RemapPPtrTransfer : public TransferDispatch<RemapPPtrTransfer>
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;

    RemapPPtrTransfer(TransferInstructionFlags flags, bool writeBack);

    // Not owned; the maker keeps it alive for the pass.
    void SetGenerateIDFunctor(ReferenceRemapFunctor* functor) { m_Functor = functor; }
    ReferenceRemapFunctor* GetGenerateIDFunctor() const { return m_Functor; }

    void PushMetaFlag(TransferMetaFlags flags);
    void PopMetaFlag();
    TransferMetaFlags GetMetaFlags() const { return m_CurrentMetaFlags; }

    // Fields that cannot hold references are not visited at all.
    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        if constexpr (SerializeTraits<T>::kMightContainPPtr)
        {
            PushMetaFlag(metaFlags & ~TransferMetaFlags(kAlignBytesFlag));
            SerializeTraits<T>::Transfer(data, *this);
            PopMetaFlag();
        }
    }
    template<class T>
    void TransferBasicData(T&) {}

    template<class C>
    void TransferSTLStyleArray(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename C::value_type E;
        if constexpr (SerializeTraits<E>::kMightContainPPtr)
            for (E& element : data)
                Transfer(element, "data");
    }
    template<class C>
    void TransferSTLStyleMap(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        if constexpr (SerializeTraits<C>::kMightContainPPtr)
            TransferContainerElements(data);
    }

    void TransferPPtrInstanceID(InstanceID& id)
    {
        InstanceID remapped = (*m_Functor)(id, m_CurrentMetaFlags);
        if (m_WriteBack)
            id = remapped;
    }
    bool AssignsReferences() const { return m_WriteBack; }

    void Align() {}
    void TransferTypeless(uint32_t*, const char*, TransferMetaFlags = kNoTransferFlags) {}
    void TransferTypelessData(uint32_t, const void*, TransferMetaFlags = kNoTransferFlags) {}

private:
    ReferenceRemapFunctor* m_Functor = nullptr;
    dynamic_array<TransferMetaFlags> m_MetaFlags;
    TransferMetaFlags m_CurrentMetaFlags = 0;
    bool m_WriteBack;
};
