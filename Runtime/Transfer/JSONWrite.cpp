/*
 * Builds a JSON tree from the leaves up and hands its root to the printer. BeginValue pushes an
 * empty object and makes it current, the field's transfer turns it into its final form or nests
 * further values in it, and EndValue moves it into the value below, which becomes current again.
 * Both also move the meta flag stack, so every BeginValue needs its EndValue. Names, strings and
 * arrays take their memory from one allocator held beside the tree. Printing starts at the root,
 * so a value still on the stack is not in the output.
 */
#include "Runtime/Transfer/JSONWrite.h"
#include <cstdio>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transfer/JSON/JSONPrint.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"

static const size_t kReservedWriteLevels = 64;

// The document and the stack of values being built. A value under construction lives on the
// stack until it is complete and is then moved into the value below it (or the root), so no
// subtree is ever copied. RapidJSON values hold no pointers into themselves, so the stack may
// move them when it grows.
struct JSONWriteDocument
{
    // Declared before the document, which keeps a pointer to it: members are destroyed in reverse
    // order, so the allocator goes last.
    JSONAllocator allocator;
    JSONDocument document{rapidjson::kObjectType, &allocator, 0, &allocator};
    JSONValue* values = nullptr;
    size_t count = 0;
    size_t capacity = 0;

    ~JSONWriteDocument()
    {
        // Unfinished values are destroyed here, in the destructor's body, while the allocator they
        // draw on still exists.
        while (count > 0)
            values[--count].~JSONValue();
        TOVAN_FREE(kMemTempAlloc, values);
    }

    JSONValue& Top() { return count != 0 ? values[count - 1] : document; }
    // The returned reference holds only until the next Push, which may move the whole block. Room
    // grows from 0 to 64, then 128, 256 and so on.
    JSONValue& Push()
    {
        if (count == capacity)
        {
            capacity = capacity != 0 ? capacity * 2 : kReservedWriteLevels;
            values = static_cast<JSONValue*>(TOVAN_REALLOC(kMemTempAlloc, values, capacity * sizeof(JSONValue)));
        }
        return *new (&values[count++]) JSONValue(rapidjson::kObjectType);
    }
    void Pop() { values[--count].~JSONValue(); }
};

JSONWrite::JSONWrite(TransferInstructionFlags flags)
    : TransferDispatch(flags), m_MetaFlags(kMemTempAlloc)
{
    static_assert(sizeof(JSONWriteDocument) <= kDocumentBytes && alignof(JSONWriteDocument) <= 16, "the writer's document storage is too small");
    // Constructed in place inside the writer, so the destructor has to be called by hand in
    // ~JSONWrite.
    new (m_DocumentStorage) JSONWriteDocument();
    m_Current = ToJSONNode(&Document().Top());
    m_MetaFlags.reserve(kReservedWriteLevels);
    // The base entry: GetMetaFlags and PushMetaFlag read the last element, so the stack must never
    // become empty.
    m_MetaFlags.push_back(kNoTransferFlags);
}

JSONWrite::~JSONWrite()
{
    Document().~JSONWriteDocument();
}

void JSONWrite::OutputToString(core::string& text, bool pretty) const
{
    PrintJSONValue(Document().document, text, pretty);
}

void JSONWrite::PushMetaFlag(TransferMetaFlags flags)
{
    m_MetaFlags.push_back(flags | m_MetaFlags.back());
}

void JSONWrite::PopMetaFlag()
{
    Assert(m_MetaFlags.size() > 1);
    m_MetaFlags.pop_back();
}

void JSONWrite::AppendToNode(JSONNode* node, const char* name, JSONNode* value)
{
    JSONValue& target = *ToJSONValue(node);
    JSONValue& moved = *ToJSONValue(value);
    if (target.IsObject())
    {
        const char* memberName = name != nullptr ? name : "";
        // The name is copied into the allocator, so the caller's text need not outlive the call.
        JSONValue nameValue(memberName, rapidjson::SizeType(strlen(memberName)), Document().allocator);
        // AddMember does not look for an existing member of the same name; adding one twice gives
        // two members.
        target.AddMember(nameValue, moved, Document().allocator);
    }
    else if (target.IsArray())
        target.PushBack(moved, Document().allocator);
    else
        ErrorString("Unexpected node type.");
}

void JSONWrite::SetStringNode(const char* text)
{
    ToJSONValue(m_Current)->SetString(text, rapidjson::SizeType(strlen(text)), Document().allocator);
}

void JSONWrite::SetArrayNode(int32_t count)
{
    JSONValue& current = *ToJSONValue(m_Current);
    current.SetArray();
    // Reserves capacity only: the array still has no elements and grows if more than `count` are
    // added.
    if (count > 0)
        current.Reserve(rapidjson::SizeType(count), Document().allocator);
}

void JSONWrite::WriteDataVersion(int version)
{
    // The longest int, -2147483648, takes 11 characters and a NUL, so 16 bytes are enough.
    char text[16];
    snprintf(text, sizeof(text), "%d", version);
    JSONValue value(text, rapidjson::SizeType(strlen(text)), Document().allocator);
    AppendToNode(m_Current, "serializedVersion", ToJSONNode(&value));
}

void JSONWrite::SetVersion(int version)
{
    JSONValue& current = *ToJSONValue(m_Current);
    // Version 1 needs no member because the reader assumes 1 when none is found. A current node
    // that is no longer an object cannot hold members.
    if (version == 1 || !current.IsObject())
        return;
    // Looked up through the constant value: C++20 finds the mutable member iterators' comparison
    // ambiguous.
    const JSONValue& view = current;
    const JSONValue::ConstMemberIterator existing = view.FindMember("serializedVersion");
    if (existing == view.MemberEnd())
    {
        WriteDataVersion(version);
        return;
    }
    char text[16];
    snprintf(text, sizeof(text), "%d", version);
    // Changes the value of the member found above, so declaring 2 and then 3 leaves a single "3".
    current["serializedVersion"].SetString(text, rapidjson::SizeType(strlen(text)), Document().allocator);
}

void JSONWrite::BeginValue(TransferMetaFlags metaFlags)
{
    PushMetaFlag(metaFlags);
    m_Current = ToJSONNode(&Document().Push());
}

void JSONWrite::EndValue(const char* name)
{
    JSONWriteDocument& document = Document();
    JSONValue& value = document.values[document.count - 1];
    // With one value on the stack the parent is the root; with three, it is the second.
    JSONValue& parent = document.count >= 2 ? document.values[document.count - 2] : document.document;
    // Must come before Pop: the append moves the content out, and Pop then destroys only what is
    // left in the slot. If the parent takes no children, the value is dropped with it.
    AppendToNode(ToJSONNode(&parent), name, ToJSONNode(&value));
    document.Pop();
    m_Current = ToJSONNode(&document.Top());
    PopMetaFlag();
}

void JSONWrite::TransferBasicData(bool data) { ToJSONValue(m_Current)->SetBool(data); }
void JSONWrite::TransferBasicData(char data) { ToJSONValue(m_Current)->SetInt(data); }
void JSONWrite::TransferBasicData(int8_t data) { ToJSONValue(m_Current)->SetInt(data); }
void JSONWrite::TransferBasicData(uint8_t data)
{
    // The flag may come from an enclosing field, since pushed flags are inherited. A byte of 5
    // gives true with it and 5 without.
    if ((GetMetaFlags() & kJSONBoolByteFlag) != 0)
        ToJSONValue(m_Current)->SetBool(data != 0);
    else
        ToJSONValue(m_Current)->SetUint(data);
}
void JSONWrite::TransferBasicData(int16_t data) { ToJSONValue(m_Current)->SetInt(data); }
void JSONWrite::TransferBasicData(uint16_t data) { ToJSONValue(m_Current)->SetUint(data); }
void JSONWrite::TransferBasicData(int32_t data) { ToJSONValue(m_Current)->SetInt(data); }
void JSONWrite::TransferBasicData(uint32_t data) { ToJSONValue(m_Current)->SetUint(data); }
void JSONWrite::TransferBasicData(long data) { ToJSONValue(m_Current)->SetInt64(data); }
void JSONWrite::TransferBasicData(unsigned long data) { ToJSONValue(m_Current)->SetUint64(data); }
void JSONWrite::TransferBasicData(long long data) { ToJSONValue(m_Current)->SetInt64(data); }
void JSONWrite::TransferBasicData(unsigned long long data) { ToJSONValue(m_Current)->SetUint64(data); }
void JSONWrite::TransferBasicData(float data) { ToJSONValue(m_Current)->SetDouble(double(data)); }
void JSONWrite::TransferBasicData(double data) { ToJSONValue(m_Current)->SetDouble(data); }

void JSONWrite::TransferSTLStyleArray(core::string& data, TransferMetaFlags)
{
    SetStringNode(data.c_str());
}

void JSONWrite::TransferPPtrInstanceID(InstanceID& id)
{
    LocalSerializedObjectIdentifier reference;
    if (NeedsInstanceIDRemapping())
        InstanceIDToFileIDAndPathID(id, reference);
    else
    {
        reference.fileID = id;
        reference.pathID = 0;
    }
    // The current node is still the empty object made by BeginValue, so these two nested transfers
    // become its members.
    Transfer(reference.fileID, "m_FileID", kHideInEditorMask);
    Transfer(reference.pathID, "m_PathID", kHideInEditorMask);
}

void JSONWrite::TransferTypeless(uint32_t* byteCount, const char* name, TransferMetaFlags)
{
    // Keeps the pointer, not a copy: the name must stay valid until TransferTypelessData uses it.
    // The count is taken from that call, not from here.
    m_TypelessName = name;
}

void JSONWrite::TransferTypelessData(uint32_t byteCount, const void* data, TransferMetaFlags metaFlags)
{
    BeginValue(metaFlags);
    SetArrayNode(int32_t(byteCount));
    JSONValue& array = *ToJSONValue(m_Current);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Bytes go straight into the array without a BeginValue for each; nothing is pushed meanwhile,
    // so `array` stays valid. Null data gives an empty array whatever the count.
    for (uint32_t i = 0; i < byteCount && bytes != nullptr; ++i)
        array.PushBack(JSONValue(unsigned(bytes[i])), Document().allocator);
    EndValue(m_TypelessName);
    m_TypelessName = nullptr;
}
