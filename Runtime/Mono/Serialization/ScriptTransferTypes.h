#pragma once
// The records of script-data transfer: the kind key, the compiled field command with its
// arguments, and what every command function receives (where the fields live, the cursor over the
// command array being run, the transfer object and, for element functions, the array slot).
// Commands are plain values so that a class's list is one contiguous array walked by pointer.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

// Kind number and references-only option; kinds 0 and 4 are unused.
struct TransferKindKey
{
    uint8_t kind;
    uint8_t option;

    bool operator==(const TransferKindKey& other) const { return kind == other.kind && option == other.option; }
};

constexpr TransferKindKey kBinaryReadKindKey = { 1, 0 };
constexpr TransferKindKey kSwappedBinaryReadKindKey = { 2, 0 };
constexpr TransferKindKey kBinaryWriteKindKey = { 3, 0 };
constexpr TransferKindKey kSafeReadKindKey = { 5, 0 };
constexpr TransferKindKey kTypeTreeKindKey = { 6, 0 };
constexpr TransferKindKey kRemapPPtrKindKey = { 7, 1 };
constexpr TransferKindKey kJSONWriteKindKey = { 8, 0 };
constexpr TransferKindKey kJSONReadKindKey = { 9, 0 };

// ECMA-335 element-type codes the builder tests.
const int32_t kScriptTypeI8 = 10;
const int32_t kScriptTypeU8 = 11;
const int32_t kScriptTypeValueType = 17;
const int32_t kScriptTypeClass = 18;
const int32_t kScriptTypeGenericInstance = 21;
const int32_t kScriptTypeSZArray = 29;

// Meta flag of a command that transfers a fixed-size buffer.
const uint32_t kFixedBufferMetaFlag = 0x8000000;

// Where the fields being transferred live. An embedded struct's dataOffset counts the 16-byte
// object header once, the way the runtime counts field offsets; objects have -1.
struct ScriptDataLocation
{
    bool isObject;
    void* base;
    ScriptingClassPtr klass;
    int32_t dataOffset;
};

struct TransferCommand;

struct TransferCommandCursor
{
    const TransferCommand* begin;
    const TransferCommand* end;
    const TransferCommand* current;
    int32_t remaining;
    int32_t total;
};

// The array or list an array command hands to its element function: (array, length) for an
// array, (item array, item count) for a list, (null, -1) when the field holds none. An element
// function that needs another length stores a new array and its count here.
struct ScriptArraySlot
{
    ScriptingArrayPtr array;
    int32_t count;
};

struct TransferCommandContext
{
    ScriptDataLocation location;
    TransferCommandCursor* cursor;
    void* transfer;
    ScriptArraySlot* arraySlot;

    // base + offset for an object; base + dataOffset + offset - 16 for an embedded struct.
    uint8_t* GetFieldAddress(int32_t offset) const
    {
        uint8_t* base = static_cast<uint8_t*>(location.base);
        return location.isObject ? base + offset : base + location.dataOffset + offset - 16;
    }
    template<class T> T& GetTransfer() const { return *static_cast<T*>(transfer); }
};

struct TransferCommandArgs;
// (arguments, context, commands after this one, the next command).
typedef void (*TransferCommandFunction)(const TransferCommandArgs& args, TransferCommandContext& context, int32_t remaining,
    const TransferCommand* next);

struct TransferCommandArgs
{
    ScriptingFieldPtr field;
    const char* name;
    const char* typeName;
    ScriptingClassPtr typeClass;
    int32_t typeKind;
    int32_t offset;
    uint32_t metaFlags;
    ScriptingClassPtr elementClass;
    int32_t elementKind;
    const char* elementTypeName;
    TransferCommandFunction elementTransfer;
    int32_t childCount;
    bool isValueType;
    ScriptingMethodPtr callbackMethod;
    bool isBeforeSerialize;
    bool isAfterDeserialize;
    // Array and list commands: where a list object keeps its item array and item count, found by
    // name in the running runtime when the command is built; -1 for array fields.
    int32_t listItemsOffset;
    int32_t listSizeOffset;
};

struct TransferCommand
{
    TransferCommandFunction execute;
    TransferCommandArgs args;
};
