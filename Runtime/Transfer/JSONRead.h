#pragma once
// The JSON reading transfer kind: parses a text once into a document, then fields are read from
// it by name. Every read follows one member protocol: the member of the field's name is looked up
// under the current node (a nameless read takes the next element of the current array), becomes
// the current node while the field's value is converted from it, and the did-read flag tells
// whether it was there. An absent member is not an error: the field keeps its value.
//
// Conversions of a member into a number field (any present member counts as read):
//   - a number held in the field's own integer form is taken as it is; any other number goes
//     through double, truncated toward zero and saturated to 64 bits (NaN gives 0), and the field
//     keeps the low bits;
//   - a string gives its leading decimal number (floats: sign, digits, point, digits; no
//     exponent); anything else gives 0;
//   - a byte under the meta flag kJSONBoolByteFlag reads true and false as 1 and 0.
// Records are objects, arrays and strings their JSON forms, maps arrays of {"first", "second"},
// references {"m_FileID", "m_PathID"}. A renamed field is found under a former name registered
// for the enclosing type (RegisterAllowNameConversion); the new name wins when both are there.
//
// A reader belongs to the thread that made it; all its memory is temporary (TempAlloc).
#include "Runtime/Transfer/InstanceID.h"
#include "Runtime/Transfer/JSON/JSONFlags.h"
#include "Runtime/Transfer/JSON/JSONParse.h"
#include "Runtime/Transfer/TransferDispatch.h"

struct JSONNode;
struct JSONReadDocument;

class JSONRead : public TransferDispatch<JSONRead>
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsJSON = true;

    // Parses the NUL-terminated `text`. With `inPlace` the text is modified and string values
    // point into it, so it must outlive the reader; otherwise every string is copied. Never fails:
    // GetParseResult() tells whether the document is usable. The current node is the root (none
    // after a failed parse).
    JSONRead(char* text, TransferInstructionFlags flags, bool inPlace);
    // Parses a copy of `text`.
    JSONRead(const char* text, TransferInstructionFlags flags);
    ~JSONRead();
    JSONRead(const JSONRead&) = delete;
    JSONRead& operator=(const JSONRead&) = delete;

    const JSONParseResult& GetParseResult() const { return m_ParseResult; }

    // Set when a read found its member; cleared by the caller before a field it wants to check.
    bool DidReadLastProperty() const { return m_DidRead; }
    void ClearDidRead() { m_DidRead = false; }

    // The current node's first member named `name` when it is an object, its next element when
    // it is an array; null otherwise. No former names.
    const JSONNode* GetValueForKey(const char* name);
    const JSONNode* GetCurrentNode() const { return m_Current; }
    // The type name under which former field names are looked up for the current node's members.
    void SetCurrentTypeName(const char* typeName) { m_CurrentTypeName = typeName; }

    // Descends into the member `name` (an array's next element) until the matching EndNode; the
    // current node is null while the member is absent.
    void BeginNode(const char* name);
    void EndNode();
    // The element count of the current node when it is an array, else 0.
    int32_t GetArraySize() const;

    // Versions: the data version is the "serializedVersion" member of the value being read (or of
    // an enclosing node opened with BeginNode), 1 when there is none; looked up once per level.
    // The declared version belongs to the value being read: a nested record's declaration does
    // not change what its parent compares with.
    void SetVersion(int version) { m_MetaFlags.back().declaredVersion = version; }
    int GetDataVersion();
    bool IsCurrentVersion() { return GetDataVersion() == m_MetaFlags.back().declaredVersion; }
    bool IsOldVersion(int version) { return GetDataVersion() == version; }
    bool IsVersionSmallerOrEqual(int version) { return GetDataVersion() <= version; }

    // Meta flags are inherited: a push ORs the given flags with the current ones.
    void PushMetaFlag(TransferMetaFlags flags);
    void PopMetaFlag();
    TransferMetaFlags GetMetaFlags() const { return m_MetaFlags.back().flags; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data), metaFlags);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        MemberScope scope;
        if (!EnterMember(name, typeName, metaFlags, scope))
            return;
        SerializeTraits<T>::Transfer(data, *this);
        LeaveMember(scope);
    }

    // The named reads of the basic values; the "Field" forms clear the did-read flag first and
    // skip flagged fields when the transfer asks for that.
    void TransferInt32(int32_t& value, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags) { Transfer(value, name, metaFlags); }
    void TransferFloat(float& value, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags) { Transfer(value, name, metaFlags); }
    void TransferUInt8(uint8_t& value, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags) { Transfer(value, name, metaFlags); }
    void TransferUInt16(uint16_t& value, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags) { Transfer(value, name, metaFlags); }
    void TransferInt32Field(int32_t& value, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferFloatField(float& value, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    // Reads "instanceID" under the current node; 0 when it is absent.
    void ReadInstanceID(InstanceID& id);

    // The current node into a basic value (the conversions above).
    void TransferBasicData(bool& data);
    void TransferBasicData(char& data);
    void TransferBasicData(int8_t& data);
    void TransferBasicData(uint8_t& data);
    void TransferBasicData(int16_t& data);
    void TransferBasicData(uint16_t& data);
    void TransferBasicData(int32_t& data);
    void TransferBasicData(uint32_t& data);
    void TransferBasicData(long& data);
    void TransferBasicData(unsigned long& data);
    void TransferBasicData(long long& data);
    void TransferBasicData(unsigned long long& data);
    void TransferBasicData(float& data);
    void TransferBasicData(double& data);

    // An array member: null empties the container; a value that is not an array logs
    // "Unexpected node type." and leaves it; an array resizes it to exactly its element count
    // (new elements default-constructed) and reads the elements in order.
    template<class C>
    void TransferSTLStyleArray(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        int32_t count = BeginArrayRead();
        if (count < 0)
            return;
        data.resize(size_t(count));
        if (data.size() == size_t(count))
        {
            auto* elements = serialize_detail::MutableData(data);
            for (int32_t i = 0; i < count; ++i)
                Transfer(elements[i], nullptr);
        }
        EndArrayRead();
    }
    // A string member; a member of another kind reads as the empty string.
    void TransferSTLStyleArray(core::string& data, TransferMetaFlags metaFlags = kNoTransferFlags);
    template<class C>
    void TransferSTLStyleMap(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename SerializeTraits<C>::Element Element;
        int32_t count = BeginArrayRead();
        if (count < 0)
            return;
        data.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            Element element{};
            Transfer(element, nullptr);
            data.insert(std::move(element));
        }
        EndArrayRead();
    }

    // For readers that walk an array member themselves: the element count of the current node
    // (0 for null), or -1 after logging "Unexpected node type." when it is not an array. Nameless
    // reads then take its elements in order until EndArrayRead (only after a count of 0 or more).
    int32_t BeginArrayRead();
    void EndArrayRead();

    // {"m_FileID", "m_PathID"}: file-relative when the transfer says so, else the id in m_FileID.
    void TransferPPtrInstanceID(InstanceID& id);
    bool AssignsReferences() const { return true; }
    // Raw bytes: an array of numbers under `name`; the count is its element count.
    void TransferTypeless(uint32_t* byteCount, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferTypelessData(uint32_t byteCount, void* data, TransferMetaFlags metaFlags = kNoTransferFlags);
    void Align() {}

private:
    struct MemberScope
    {
        const JSONNode* node;
        const char* typeName;
    };
    struct MetaFlagEntry
    {
        // -1 until looked up.
        int32_t version;
        TransferMetaFlags flags;
        int32_t declaredVersion;
    };

    void Parse(char* text, bool inPlace);
    const JSONNode* FindField(const JSONNode* node, const char* name);
    const JSONNode* FindOwnField(const JSONNode* node, const char* name);
    bool EnterMember(const char* name, const char* typeName, TransferMetaFlags metaFlags, MemberScope& scope);
    void LeaveMember(const MemberScope& scope);
    bool SkipsField(TransferMetaFlags metaFlags) const;

    const char* m_CurrentTypeName = nullptr;
    bool m_DidRead = false;
    const JSONNode* m_Current = nullptr;
    dynamic_array<MetaFlagEntry> m_MetaFlags;
    dynamic_array<const JSONNode*> m_NodeStack;
    JSONReadDocument* m_Document = nullptr;
    JSONParseResult m_ParseResult;
    dynamic_array<uint32_t> m_ArrayIndices;
    const JSONNode* m_TypelessNode = nullptr;
};

// The entry of the script JSON utility: parses `text` in place with the given flags plus
// kIgnoreHierarchyLinks. Answers the reader (TempAlloc memory: destroy it with DestroyJSONRead) when
// the text parsed and its root is an object; otherwise null, with `error` set to
// "JSON parse error: <text>" or "JSON must represent an object type.".
[[nodiscard]] JSONRead* ParseJSONText(char* text, core::string& error, TransferInstructionFlags flags);
void DestroyJSONRead(JSONRead* reader);
