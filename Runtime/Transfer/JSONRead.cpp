/*
 * Reads fields out of a parsed JSON document by moving a current node through it. Parsing happens
 * in the constructor; after that a field is entered with EnterMember, converted by a
 * TransferBasicData overload and left with LeaveMember, while BeginNode and EndNode let a caller
 * walk by hand. Meta flags, array positions and hand-walked nodes live on separate stacks, so each
 * push needs its matching pop. m_DidRead tells callers whether a field was found. ParseJSONText
 * wraps this for script text and accepts only an object as root.
 */
#include "Runtime/Transfer/JSONRead.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Transfer/JSON/JSONDocumentParse.h"
#include "Runtime/Transfer/JSON/JSONValueConversion.h"
#include "Runtime/Transfer/NameConversionRegistry.h"

// The parse stack starts with room for 1024 bytes; the transfer stacks for 64 levels.
static const size_t kParseStackCapacity = 1024;
static const size_t kReservedLevels = 64;

// Keeps the RapidJSON types in this .cpp file; the reader holds it by pointer and deletes it in
// its destructor.
struct JSONReadDocument
{
    // Declared before the document, which keeps its address: it is constructed first and destroyed
    // last.
    JSONAllocator allocator;
    JSONDocument document{&allocator, kParseStackCapacity, &allocator};
};

JSONRead::JSONRead(char* text, TransferInstructionFlags flags, bool inPlace)
    : TransferDispatch(flags), m_MetaFlags(kMemTempAlloc), m_NodeStack(kMemTempAlloc), m_ArrayIndices(kMemTempAlloc)
{
    Parse(text, inPlace);
}

JSONRead::JSONRead(const char* text, TransferInstructionFlags flags)
    : TransferDispatch(flags), m_MetaFlags(kMemTempAlloc), m_NodeStack(kMemTempAlloc), m_ArrayIndices(kMemTempAlloc)
{
    // The copying parse never writes to the text.
    Parse(const_cast<char*>(text), false);
}

JSONRead::~JSONRead()
{
    TOVAN_DELETE(m_Document, kMemTempAlloc);
}

void JSONRead::Parse(char* text, bool inPlace)
{
    m_MetaFlags.reserve(kReservedLevels);
    m_NodeStack.reserve(kReservedLevels);
    // The bottom entries of both stacks stay for the reader's life, so back() is valid before any
    // field is entered.
    m_MetaFlags.push_back(MetaFlagEntry{-1, kNoTransferFlags, 1});
    m_ArrayIndices.push_back(0);

    m_Document = TOVAN_NEW(JSONReadDocument, kMemTempAlloc)();
    m_ParseResult = ParseJSONDocument(m_Document->document, text, inPlace);
    const JSONValue& root = m_Document->document;
    // After a parse error the current node is null, and lookups then find nothing instead of
    // failing.
    m_Current = m_ParseResult.IsError() ? nullptr : ToJSONNode(&root);
}

void JSONRead::PushMetaFlag(TransferMetaFlags flags)
{
    // Flags are inherited: under a parent with kJSONBoolByteFlag, a child pushed with no flags
    // still has it, so the flag reaches the single bytes of an array.
    m_MetaFlags.push_back(MetaFlagEntry{-1, flags | m_MetaFlags.back().flags, 1});
}

void JSONRead::PopMetaFlag()
{
    Assert(m_MetaFlags.size() > 1);
    m_MetaFlags.pop_back();
}

// The first member with the name, or the next element of an array.
const JSONNode* JSONRead::FindOwnField(const JSONNode* node, const char* name)
{
    const JSONValue* value = ToJSONValue(node);
    if (value == nullptr)
        return nullptr;
    if (name != nullptr && value->IsObject())
    {
        JSONValue::ConstMemberIterator member = value->FindMember(name);
        return member != value->MemberEnd() ? ToJSONNode(&member->value) : nullptr;
    }
    if (value->IsArray())
    {
        uint32_t& index = m_ArrayIndices.back();
        if (index >= value->Size())
            return nullptr;
        return ToJSONNode(&(*value)[index++]);
    }
    return nullptr;
}

const JSONNode* JSONRead::FindField(const JSONNode* node, const char* name)
{
    if (const JSONNode* found = FindOwnField(node, name))
        return found;
    if (name == nullptr || m_CurrentTypeName == nullptr)
        return nullptr;
    // Old names are tried only after the current one fails, in registry order. m_CurrentTypeName
    // is still the type that contains the field, because EnterMember replaces it after the lookup.
    AllowedOldNames oldNames = FindAllowedOldNames(m_CurrentTypeName, name);
    for (size_t i = 0; i < oldNames.count; ++i)
    {
        if (const JSONNode* found = FindOwnField(node, oldNames.entries[i].oldName))
            return found;
    }
    return nullptr;
}

const JSONNode* JSONRead::GetValueForKey(const char* name)
{
    // Looks up without moving the current node and without trying old names; on an array it still
    // advances the position.
    return FindOwnField(m_Current, name);
}

bool JSONRead::EnterMember(const char* name, const char* typeName, TransferMetaFlags metaFlags, MemberScope& scope)
{
    // The caller's scope keeps the outer position, not m_NodeStack. When this returns false
    // nothing was pushed, so LeaveMember must not be called.
    scope.node = m_Current;
    scope.typeName = m_CurrentTypeName;
    // A named field needs an object. Without this test a name asked of an array would consume its
    // next element.
    if (name != nullptr && (m_Current == nullptr || !ToJSONValue(m_Current)->IsObject()))
        return false;
    const JSONNode* member = FindField(m_Current, name);
    if (member == nullptr)
        return false;
    m_Current = member;
    m_CurrentTypeName = typeName;
    PushMetaFlag(metaFlags);
    return true;
}

void JSONRead::LeaveMember(const MemberScope& scope)
{
    PopMetaFlag();
    // Set on the way out, so the answer belongs to this member even if a nested one was missing
    // and cleared it.
    m_DidRead = true;
    m_Current = scope.node;
    m_CurrentTypeName = scope.typeName;
}

bool JSONRead::SkipsField(TransferMetaFlags metaFlags) const
{
    return HasFlag(kJSONSkipFlaggedFields) && (metaFlags & kJSONSkippableFieldFlag) != 0;
}

void JSONRead::TransferInt32Field(int32_t& value, const char* name, TransferMetaFlags metaFlags)
{
    // Cleared before the skip test, because neither a skipped nor a missing field would reset it,
    // and the caller would see the previous field's result.
    m_DidRead = false;
    if (!SkipsField(metaFlags))
        Transfer(value, name, metaFlags);
}

void JSONRead::TransferFloatField(float& value, const char* name, TransferMetaFlags metaFlags)
{
    m_DidRead = false;
    if (!SkipsField(metaFlags))
        Transfer(value, name, metaFlags);
}

void JSONRead::ReadInstanceID(InstanceID& id)
{
    m_DidRead = false;
    // The id is assigned in any case, so unless a number is read it becomes kInstanceIDNone.
    int32_t value = 0;
    TransferInt32(value, "instanceID");
    id = value;
}

void JSONRead::BeginNode(const char* name)
{
    // Pushes even when nothing is found, leaving a null current node, so EndNode is due after
    // every call.
    m_NodeStack.push_back(m_Current);
    // The lookup has to come before the new index is pushed: it advances the parent array's
    // position, so two BeginNode calls in turn, each closed by EndNode, give elements 0 and 1.
    m_Current = FindOwnField(m_Current, name);
    m_ArrayIndices.push_back(0);
}

void JSONRead::EndNode()
{
    Assert(!m_NodeStack.empty() && m_ArrayIndices.size() > 1);
    m_ArrayIndices.pop_back();
    m_Current = m_NodeStack.back();
    m_NodeStack.pop_back();
}

int32_t JSONRead::GetArraySize() const
{
    const JSONValue* value = ToJSONValue(m_Current);
    return value != nullptr && value->IsArray() ? int32_t(value->Size()) : 0;
}

// "serializedVersion" as a signed 32-bit number, or 0 when `node` is not an object holding one.
static bool FindSerializedVersion(const JSONNode* node, int& version)
{
    // When this returns false, `version` keeps the caller's value, which is how GetDataVersion
    // falls back to 1.
    const JSONValue* value = ToJSONValue(node);
    if (value == nullptr || !value->IsObject())
        return false;
    JSONValue::ConstMemberIterator member = value->FindMember("serializedVersion");
    if (member == value->MemberEnd())
        return false;
    version = int32_t(uint32_t(JSONValueToInteger(member->value, kJSONHeldInt32)));
    return true;
}

int JSONRead::GetDataVersion()
{
    // The result is cached in the top meta flag entry, where -1 means not looked up yet; each
    // entered member has its own entry.
    MetaFlagEntry& top = m_MetaFlags.back();
    if (top.version != -1)
        return top.version;
    int version = 1;
    if (!FindSerializedVersion(m_Current, version))
    {
        // Falls back to the nodes saved by BeginNode, innermost first. Nodes left through
        // EnterMember are not on this stack and are not searched.
        for (size_t i = m_NodeStack.size(); i-- > 0;)
        {
            if (FindSerializedVersion(m_NodeStack[i], version))
                break;
        }
    }
    top.version = version;
    return version;
}

// Basic values. The current node is the member being read, present by the member protocol.
template<class T>
static void ReadInteger(const JSONNode* node, T& data, JSONHeldInteger held)
{
    // Going through uint64_t keeps just the low bits: 300 read into a uint8_t gives 44.
    data = T(uint64_t(JSONValueToInteger(*ToJSONValue(node), held)));
}

void JSONRead::TransferBasicData(bool& data)
{
    const JSONValue& value = *ToJSONValue(m_Current);
    // Numbers are truncated before the test, so 0.5 reads as false.
    data = value.IsBool() ? value.GetBool() : JSONValueToInteger(value, kJSONHeldInt64) != 0;
}
void JSONRead::TransferBasicData(char& data) { ReadInteger(m_Current, data, kJSONHeldInt32); }
void JSONRead::TransferBasicData(int8_t& data) { ReadInteger(m_Current, data, kJSONHeldInt32); }
void JSONRead::TransferBasicData(uint8_t& data)
{
    const JSONValue& value = *ToJSONValue(m_Current);
    // Without the flag a JSON true takes the integer path, which gives 0 for booleans.
    if (value.IsBool() && (GetMetaFlags() & kJSONBoolByteFlag) != 0)
        data = value.GetBool() ? 1 : 0;
    else
        ReadInteger(m_Current, data, kJSONHeldUInt32);
}
void JSONRead::TransferBasicData(int16_t& data) { ReadInteger(m_Current, data, kJSONHeldInt32); }
void JSONRead::TransferBasicData(uint16_t& data) { ReadInteger(m_Current, data, kJSONHeldUInt32); }
void JSONRead::TransferBasicData(int32_t& data) { ReadInteger(m_Current, data, kJSONHeldInt32); }
void JSONRead::TransferBasicData(uint32_t& data) { ReadInteger(m_Current, data, kJSONHeldUInt32); }
void JSONRead::TransferBasicData(long& data) { ReadInteger(m_Current, data, kJSONHeldInt64); }
void JSONRead::TransferBasicData(unsigned long& data) { ReadInteger(m_Current, data, kJSONHeldUInt64); }
void JSONRead::TransferBasicData(long long& data) { ReadInteger(m_Current, data, kJSONHeldInt64); }
void JSONRead::TransferBasicData(unsigned long long& data) { ReadInteger(m_Current, data, kJSONHeldUInt64); }
void JSONRead::TransferBasicData(float& data) { data = JSONValueToFloat(*ToJSONValue(m_Current)); }
void JSONRead::TransferBasicData(double& data) { data = JSONValueToDouble(*ToJSONValue(m_Current)); }

void JSONRead::TransferSTLStyleArray(core::string& data, TransferMetaFlags)
{
    const JSONValue& value = *ToJSONValue(m_Current);
    // The explicit length keeps embedded NUL characters. Numbers and other kinds are not turned
    // into text; they empty the string.
    if (value.IsString())
        data.assign(value.GetString(), value.GetStringLength());
    else
        data.clear();
}

int32_t JSONRead::BeginArrayRead()
{
    const JSONValue& value = *ToJSONValue(m_Current);
    // Null counts as an empty array and still pushes a position, so EndArrayRead must follow. The
    // -1 result pushes nothing and must not be paired with it.
    if (!value.IsNull() && !value.IsArray())
    {
        ErrorString("Unexpected node type.");
        return -1;
    }
    m_ArrayIndices.push_back(0);
    return value.IsArray() ? int32_t(value.Size()) : 0;
}

void JSONRead::EndArrayRead()
{
    m_ArrayIndices.pop_back();
}

void JSONRead::TransferPPtrInstanceID(InstanceID& id)
{
    LocalSerializedObjectIdentifier reference;
    Transfer(reference.fileID, "m_FileID");
    Transfer(reference.pathID, "m_PathID");
    // Without remapping, m_FileID is taken as the instance id itself and m_PathID has no effect.
    if (NeedsInstanceIDRemapping())
        FileIDAndPathIDToInstanceID(reference, id);
    else
        id = reference.fileID;
}

void JSONRead::TransferTypeless(uint32_t* byteCount, const char* name, TransferMetaFlags)
{
    *byteCount = 0;
    // First half of a pair: this remembers the array and reports its element count so the caller
    // can provide memory, then TransferTypelessData copies. Clearing first keeps a missing field
    // from reusing an earlier array.
    m_TypelessNode = nullptr;
    const JSONValue* current = ToJSONValue(m_Current);
    if (current == nullptr || !current->IsObject())
        return;
    const JSONNode* member = FindField(m_Current, name);
    if (member != nullptr && ToJSONValue(member)->IsArray())
    {
        m_TypelessNode = member;
        *byteCount = ToJSONValue(member)->Size();
    }
}

void JSONRead::TransferTypelessData(uint32_t byteCount, void* data, TransferMetaFlags)
{
    const JSONValue* bytes = ToJSONValue(m_TypelessNode);
    // The remembered array serves one call, even when `data` is null.
    m_TypelessNode = nullptr;
    if (bytes == nullptr || data == nullptr)
        return;
    // Copies the smaller of both counts, so bytes past a short array are left untouched. Each
    // element keeps its low 8 bits: 256 becomes 0 and -1 becomes 255.
    uint32_t count = byteCount < bytes->Size() ? byteCount : bytes->Size();
    uint8_t* out = static_cast<uint8_t*>(data);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = uint8_t(JSONValueToInteger((*bytes)[i], kJSONHeldUInt32));
    m_DidRead = true;
}

// On success the caller owns the reader and releases it with DestroyJSONRead. The text is parsed
// in place, so it is modified and must outlive the reader. `error` is written only on failure.
JSONRead* ParseJSONText(char* text, core::string& error, TransferInstructionFlags flags)
{
    // Script JSON never carries links into the object hierarchy.
    JSONRead* reader = TOVAN_NEW(JSONRead, kMemTempAlloc)(text, flags | kIgnoreHierarchyLinks, true);
    const JSONParseResult& result = reader->GetParseResult();
    // The error test must come first, since the current node is null after a failed parse.
    if (!result.IsError() && ToJSONValue(reader->GetCurrentNode())->IsObject())
        return reader;
    // Assigned from text so that the error string keeps its own label.
    if (result.IsError())
    {
        core::string text = FormatTempString("JSON parse error: %s", GetJSONParseErrorText(result.code));
        error.assign(text.c_str(), text.size());
    }
    else
        error.assign("JSON must represent an object type.");
    // Destroyed last, because `result` refers to data inside the reader.
    DestroyJSONRead(reader);
    return nullptr;
}

void DestroyJSONRead(JSONRead* reader)
{
    // The label must match the one ParseJSONText allocates with.
    TOVAN_DELETE(reader, kMemTempAlloc);
}
