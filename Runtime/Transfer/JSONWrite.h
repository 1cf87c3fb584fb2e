#pragma once
// The JSON writing transfer kind: grows a document whose root is an object, field by field, and
// prints it once at the end. Every field is built as a fresh value (an empty object until the
// field's transfer makes it a number, a string or an array) and then added to the node it was
// written under: as a member of that name under an object, as the next element under an array.
//
// Forms: integers keep their exact value and signedness; floats are widened to double; a byte
// under kJSONBoolByteFlag (and every bool) is true or false; strings are JSON strings; arrays and
// maps are arrays (map elements {"first", "second"}); references {"m_FileID", "m_PathID"}; a
// record is an object, and a record that declares a version other than 1 starts with
// "serializedVersion" holding that version as a string ("2").
//
// A writer belongs to the thread that made it; all its memory is temporary (TempAlloc).
#include "Runtime/Transfer/InstanceID.h"
#include "Runtime/Transfer/JSON/JSONFlags.h"
#include "Runtime/Transfer/TransferDispatch.h"

struct JSONNode;
struct JSONWriteDocument;

class JSONWrite : public TransferDispatch<JSONWrite>
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = true;
    static constexpr bool kIsJSON = true;

    // An empty object as the root and current node.
    explicit JSONWrite(TransferInstructionFlags flags = kNoTransferInstructionFlags);
    ~JSONWrite();
    JSONWrite(const JSONWrite&) = delete;
    JSONWrite& operator=(const JSONWrite&) = delete;

    // Prints the document: compact, or pretty with four spaces per level. Replaces the content of
    // `text`, which keeps its memory label.
    void OutputToString(core::string& text, bool pretty = false) const;

    // The node that receives the next members or elements.
    JSONNode* GetCurrentNode() const { return m_Current; }
    // Moves `value` into `node`: as its last member under a copy of `name` when it is an object,
    // as its last element when it is an array (the name is ignored); `value` is left null. Any
    // other node logs "Unexpected node type." and nothing changes.
    void AppendToNode(JSONNode* node, const char* name, JSONNode* value);
    // Replaces the current node with a string holding a copy of `text` up to its NUL.
    void SetStringNode(const char* text);
    void SetStringNode(const char* const* text) { SetStringNode(*text); }
    // Makes the current node an empty array with room for `count` elements.
    void SetArrayNode(int32_t count);
    // Adds "serializedVersion" to the current node: the version printed as a string.
    void WriteDataVersion(int version);
    // A declared version other than 1 is written with the record; a later declaration (a derived
    // class's) replaces an earlier one.
    void SetVersion(int version);

    void PushMetaFlag(TransferMetaFlags flags);
    void PopMetaFlag();
    TransferMetaFlags GetMetaFlags() const { return m_MetaFlags.back(); }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        BeginValue(metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndValue(name);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }

    void TransferInt32(int32_t value, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags) { Transfer(value, name, metaFlags); }
    void TransferFloat(float value, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags) { Transfer(value, name, metaFlags); }
    void TransferUInt8(uint8_t value, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags) { Transfer(value, name, metaFlags); }
    void TransferUInt16(uint16_t value, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags) { Transfer(value, name, metaFlags); }
    // Writes "instanceID" with the id.
    void WriteInstanceID(InstanceID id) { TransferInt32(id, "instanceID"); }

    // The current node becomes the value.
    void TransferBasicData(bool data);
    void TransferBasicData(char data);
    void TransferBasicData(int8_t data);
    void TransferBasicData(uint8_t data);
    void TransferBasicData(int16_t data);
    void TransferBasicData(uint16_t data);
    void TransferBasicData(int32_t data);
    void TransferBasicData(uint32_t data);
    void TransferBasicData(long data);
    void TransferBasicData(unsigned long data);
    void TransferBasicData(long long data);
    void TransferBasicData(unsigned long long data);
    void TransferBasicData(float data);
    void TransferBasicData(double data);

    template<class C>
    void TransferSTLStyleArray(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        SetArrayNode(int32_t(data.size()));
        for (auto& element : data)
            Transfer(element, "data");
    }
    void TransferSTLStyleArray(core::string& data, TransferMetaFlags metaFlags = kNoTransferFlags);
    template<class C>
    void TransferSTLStyleMap(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        SetArrayNode(int32_t(data.size()));
        for (auto& element : data)
        {
            BeginValue(kNoTransferFlags);
            TransferContainerElement<C>(element);
            EndValue("data");
        }
    }
    // Sets (a set's element is written as the element itself).
    template<class C> requires serialize_detail::SetLike<C>
    void TransferSTLStyleMap(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        SetArrayNode(int32_t(data.size()));
        for (auto& element : data)
            Transfer(const_cast<typename C::key_type&>(element), "data");
    }

    // {"m_FileID", "m_PathID"}: file-relative when the transfer says so, else the id and 0.
    void TransferPPtrInstanceID(InstanceID& id);
    bool AssignsReferences() const { return false; }
    // Raw bytes: an array of numbers under `name`.
    void TransferTypeless(uint32_t* byteCount, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferTypelessData(uint32_t byteCount, const void* data, TransferMetaFlags metaFlags = kNoTransferFlags);
    void Align() {}

private:
    // A fresh empty object becomes the current node; EndValue adds it to the node below.
    void BeginValue(TransferMetaFlags metaFlags);
    void EndValue(const char* name);

    JSONWriteDocument& Document() { return *reinterpret_cast<JSONWriteDocument*>(m_DocumentStorage); }
    const JSONWriteDocument& Document() const { return *reinterpret_cast<const JSONWriteDocument*>(m_DocumentStorage); }

    // The document lives inside the writer (its layout stays with RapidJSON in the source file): a
    // writer is made for every event text, and a block of its own would be one more temporary
    // allocation and release each time.
    static constexpr size_t kDocumentBytes = 128;
    alignas(16) unsigned char m_DocumentStorage[kDocumentBytes];
    JSONNode* m_Current;
    dynamic_array<TransferMetaFlags> m_MetaFlags;
    const char* m_TypelessName = nullptr;
};
