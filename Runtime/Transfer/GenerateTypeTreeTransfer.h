#pragma once
// Describes a class by running its transfer function: every field visit adds a node with the
// field's name, type name, byte size, index, version and meta flags, and records where the field
// lies in the live object.
#include "Runtime/Transfer/SerializeTraits.h"
#include "Runtime/Transfer/TransferBase.h"
#include "Runtime/Transfer/TypeTree.h"
#include "Runtime/Transfer/TypeTreeStringInterner.h"

class GenerateTypeTreeTransfer : public TransferBase
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;

    // The tree is not owned; the object range is where field offsets are measured from.
    GenerateTypeTreeTransfer(TypeTree& tree, TransferInstructionFlags flags, void* objectAddress, int32_t objectSize);
    // A second block that belongs to the object (a script behaviour's script instance data).
    void SetSecondRange(void* address, int32_t size)
    {
        m_SecondStart = static_cast<char*>(address);
        m_SecondSize = size;
    }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data), metaFlags);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        BeginTransfer(name, typeName, &data, metaFlags & ~kAlignBytesFlag);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
        if (metaFlags & kAlignBytesFlag)
            Align();
    }
    template<class T>
    void TransferBasicData(T&) { SetCurrentByteSize(int32_t(sizeof(T))); }

    void BeginTransfer(const char* name, const char* typeName, const void* address, TransferMetaFlags metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, int32_t& count, TransferMetaFlags metaFlags);
    void EndArrayTransfer();
    void SetVersion(int version);
    void Align();
    void SetCurrentByteSize(int32_t size);
    TypeTreeIterator GetCurrentNode() const { return m_Current; }

    template<class C>
    void TransferSTLStyleArray(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename C::value_type E;
        int32_t count = 0;
        BeginArrayTransfer("Array", "Array", count, metaFlags);
        // Value-initialised, not list-initialised: an aggregate element may hold members whose
        // default constructors are explicit (engine strings).
        E element = E();
        Transfer(element, "data");
        EndArrayTransfer();
    }
    template<class C>
    void TransferSTLStyleMap(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename SerializeTraits<C>::Element Element;
        int32_t count = 0;
        BeginArrayTransfer("Array", "Array", count, metaFlags);
        Element element{};
        Transfer(element, "data");
        EndArrayTransfer();
    }

    // "m_FileID" (int) and "m_PathID" (SInt64), each with meta flags 1.
    void TransferPPtrInstanceID(InstanceID& id);
    bool AssignsReferences() const { return false; }

    void TransferTypeless(uint32_t* byteCount, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferTypelessData(uint32_t, const void*, TransferMetaFlags = kNoTransferFlags) {}

private:
    TypeTree& m_Tree;
    // Field and type names go into the tree through it: a class's many distinct names would
    // otherwise each be searched for through every text stored before them.
    TypeTreeStringInterner m_Names;
    TypeTreeIterator m_Current;
    // The tree grows in visiting order, so the nodes still open form one path from the root: the
    // open node at each depth, and the last child begun under it. Ending a node and aligning after
    // a field take their node from here instead of searching back through the tree, which made a
    // class with many large fields quadratic to describe.
    static constexpr uint32_t kNoNode = UINT32_MAX;
    uint32_t m_OpenAtDepth[256];
    uint32_t m_LastChildAtDepth[256];
    char* m_ObjectStart;
    int32_t m_ObjectSize;
    char* m_SecondStart = nullptr;
    int32_t m_SecondSize = 0;
    int32_t m_NextIndex = 0;
};
