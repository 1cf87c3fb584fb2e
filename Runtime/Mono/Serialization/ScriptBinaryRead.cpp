// The functions of the binary read of script fields, in the player's byte order (kind 1) and in
// the other one (kind 2, the same steps with every value wider than a byte reversed). Script data
// is the leaves of the class's layout in command order: values at their own width, an align to 4
// after every value narrower than 4 bytes, strings and arrays; counts are signed 32-bit.
//
// Counts and lengths come from outside data: one below 0 or larger than the bytes left allow is
// refused through the reader's corrupt-file path (logged once, out-of-bounds state) before
// anything is allocated for it, and the field keeps its value.
#include <cstring>
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/Gradient.h"
#include "Runtime/Core/Utilities/ByteSwap.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/ScriptDataAccess.h"
#include "Runtime/Mono/Serialization/ScriptTransferTables.h"
#include "Runtime/Mono/Serialization/ScriptWrappers.h"
#include "Runtime/Mono/Serialization/StagingArrays.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Transfer/PersistentManagerHooks.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"

namespace
{
// The bytes one stored object reference takes: int32 m_FileID, int64 m_PathID.
const uint64_t kStoredReferenceSize = 12;

template<size_t N> struct SwapWidth;
template<> struct SwapWidth<2> { static void Apply(uint8_t* p) { uint16_t v; memcpy(&v, p, 2); v = ByteSwap16(v); memcpy(p, &v, 2); } };
template<> struct SwapWidth<4> { static void Apply(uint8_t* p) { uint32_t v; memcpy(&v, p, 4); v = ByteSwap32(v); memcpy(p, &v, 4); } };
template<> struct SwapWidth<8> { static void Apply(uint8_t* p) { uint64_t v; memcpy(&v, p, 8); v = ByteSwap64(v); memcpy(p, &v, 8); } };

// Reverses every `Component`-byte value of a run of bytes (nothing for single bytes).
template<size_t Component>
void SwapComponents(uint8_t* data, size_t bytes)
{
    if constexpr (Component > 1)
        for (size_t i = 0; i + Component <= bytes; i += Component)
            SwapWidth<Component>::Apply(data + i);
}

template<bool kSwap, class T>
void ReadValue(StreamedBinaryRead& transfer, T& value)
{
    transfer.GetCachedReader().Read(value);
    if constexpr (kSwap && sizeof(T) > 1)
        SwapWidth<sizeof(T)>::Apply(reinterpret_cast<uint8_t*>(&value));
}

// The stored count, or -1 when it is refused (the reader then is out of bounds).
template<bool kSwap>
__attribute__((always_inline)) inline int32_t ReadCount(StreamedBinaryRead& transfer, uint64_t minElementSize)
{
    int32_t count = 0;
    ReadValue<kSwap>(transfer, count);
    return transfer.ValidateCount(count, minElementSize) ? count : -1;
}

template<bool kSwap>
void ReadString(StreamedBinaryRead& transfer, core::string& text)
{
    int32_t length = ReadCount<kSwap>(transfer, 1);
    if (length < 0)
        return;
    text.resize(size_t(length));
    if (length != 0)
        transfer.ReadDirect(&text[0], uint64_t(length));
    transfer.Align();
}

template<bool kSwap>
InstanceID ReadReference(StreamedBinaryRead& transfer)
{
    LocalSerializedObjectIdentifier reference = { 0, 0 };
    ReadValue<kSwap>(transfer, reference.fileID);
    ReadValue<kSwap>(transfer, reference.pathID);
    if (!transfer.NeedsInstanceIDRemapping())
        return reference.fileID;
    InstanceID id = kInstanceIDNone;
    FileIDAndPathIDToInstanceID(reference, id);
    return id;
}

StreamedBinaryRead& Reader(TransferCommandContext& context)
{
    return context.GetTransfer<StreamedBinaryRead>();
}

// Plain value rows: Size bytes in memory as in the stream, reversed per Component in kind 2.
enum PlainLayout : int32_t
{
    kPlainSameOrder,
    // The stream holds the matrix row after row, the managed matrix column after column.
    kPlainMatrix,
    // One byte that managed code takes as a bool: any stored byte other than 0 becomes 1, since
    // managed code compares the byte itself (a stored 2 would be true and yet differ from true).
    kPlainBoolean,
};

template<size_t Size, size_t Component, bool AlignAfterValue, PlainLayout Layout = kPlainSameOrder>
struct PlainRow
{
    static const size_t kSize = Size;
    static const size_t kComponent = Component;
    static const bool kAlignAfterValue = AlignAfterValue;
    static const PlainLayout kLayout = Layout;
};

struct alignas(4) MatrixStorage { float e[16]; };

template<class Row>
void StoreInMemoryOrder(uint8_t* destination, const uint8_t* stream)
{
    if constexpr (Row::kLayout == kPlainMatrix)
    {
        float values[16];
        memcpy(values, stream, sizeof(values));
        float* out = reinterpret_cast<float*>(destination);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                out[4 * column + row] = values[4 * row + column];
    }
    else if constexpr (Row::kLayout == kPlainBoolean)
        destination[0] = stream[0] != 0 ? 1 : 0;
    else
        memcpy(destination, stream, Row::kSize);
}

template<class Row, bool kSwap>
void ReadPlainValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StreamedBinaryRead& transfer = Reader(context);
    uint8_t stream[Row::kSize];
    transfer.GetCachedReader().Read(stream, Row::kSize);
    if constexpr (kSwap)
        SwapComponents<Row::kComponent>(stream, Row::kSize);
    if (context.location.base != nullptr)
    {
        alignas(8) uint8_t value[Row::kSize];
        StoreInMemoryOrder<Row>(value, stream);
        memcpy(context.GetFieldAddress(args.offset), value, Row::kSize);
    }
    if constexpr (Row::kAlignAfterValue)
        transfer.Align();
}

template<size_t Size> struct alignas(Size >= 8 ? 8 : (Size >= 4 ? 4 : Size)) StagedValue { uint8_t bytes[Size]; };

// Reads `count` stored elements into `data` and puts them in memory order.
template<class Row, bool kSwap>
void ReadPlainElementsInto(StreamedBinaryRead& transfer, int32_t count, uint8_t* data)
{
    uint64_t bytes = uint64_t(count) * Row::kSize;
    if (count != 0)
        transfer.ReadDirect(data, bytes);
    transfer.Align();
    if constexpr (kSwap)
        SwapComponents<Row::kComponent>(data, size_t(bytes));
    if constexpr (Row::kLayout == kPlainBoolean)
        for (int32_t i = 0; i < count; ++i)
            data[i] = data[i] != 0 ? 1 : 0;
    if constexpr (Row::kLayout == kPlainMatrix)
        for (int32_t i = 0; i < count; ++i)
        {
            uint8_t stream[Row::kSize];
            memcpy(stream, data + i * Row::kSize, Row::kSize);
            StoreInMemoryOrder<Row>(data + i * Row::kSize, stream);
        }
}

// Asks for the first lines of an existing array's elements before the array's length, a load
// from its header that may still be on its way, is compared with the stored count: in a cold
// array the header's miss and the copy's first misses then overlap instead of following one
// another. Beyond a few lines the processor's own prefetch keeps up with the copy.
inline void PrefetchElementsForWrite(ScriptingArrayPtr array, uint64_t bytes)
{
    const uint64_t kLine = 64;
    const uint64_t kMostBytes = 32 * kLine;
    const char* first = static_cast<const char*>(GetScriptingArrayElementPtr(array, 0, 1));
    const uint64_t end = bytes < kMostBytes ? bytes : kMostBytes;
    for (uint64_t at = 0; at < end; at += kLine)
        __builtin_prefetch(first + at, 1);
}

// Reads `count` elements into exactly sized staging storage (left empty when it cannot be had).
template<class Row, bool kSwap>
void ReadPlainElements(StreamedBinaryRead& transfer, int32_t count, dynamic_array<StagedValue<Row::kSize>>& staging)
{
    ResizeInitialized(staging, count, true);
    if (staging.size() == size_t(count))
        ReadPlainElementsInto<Row, kSwap>(transfer, count, reinterpret_cast<uint8_t*>(staging.data()));
}

// Plain values need no conversion, so the elements are read straight into the managed array
// (the field's own when the lengths agree, else a new one): one block read and no staging copy,
// with the same result a staged read would give, zeros past the end of the data included.
template<class Row, bool kSwap>
void ReadPlainArray(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StreamedBinaryRead& transfer = Reader(context);
    int32_t count = ReadCount<kSwap>(transfer, Row::kSize);
    if (count < 0)
        return;
    ScriptArraySlot& slot = *context.arraySlot;
    if (slot.array != nullptr)
        PrefetchElementsForWrite(slot.array, uint64_t(count) * Row::kSize);
    EnsureSlotArray(slot, args.elementClass, count);
    if (slot.array == nullptr)
        return;
    ReadPlainElementsInto<Row, kSwap>(transfer, count, static_cast<uint8_t*>(GetScriptingArrayElementPtr(slot.array, 0, int32_t(Row::kSize))));
}

// Fixed-size buffers: stored like an array; as many elements as the buffer holds are kept.
template<class Row, bool kSwap>
void ReadFixedBuffer(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StreamedBinaryRead& transfer = Reader(context);
    int32_t count = ReadCount<kSwap>(transfer, Row::kSize);
    if (count < 0)
        return;
    dynamic_array<StagedValue<Row::kSize>> staging = MakeStagingArray<StagedValue<Row::kSize>>();
    ReadPlainElements<Row, kSwap>(transfer, count, staging);
    if (staging.size() != size_t(count) || context.location.base == nullptr)
        return;
    size_t capacity = size_t(GetScriptingArrayElementSize(args.typeClass)) / Row::kSize;
    size_t kept = size_t(count) < capacity ? size_t(count) : capacity;
    // An empty buffer stages nothing and has no storage to copy from.
    if (kept != 0)
        memcpy(context.GetFieldAddress(args.offset), staging.data(), kept * Row::kSize);
}

template<bool kSwap>
void ReadStringValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StreamedBinaryRead& transfer = Reader(context);
    core::string text(kMemString);
    int32_t length = ReadCount<kSwap>(transfer, 1);
    if (length < 0)
        return;
    text.resize(size_t(length));
    if (length != 0)
        transfer.ReadDirect(&text[0], uint64_t(length));
    transfer.Align();
    if (context.location.base != nullptr)
        StoreScriptingReference(context.GetFieldAddress(args.offset),
            reinterpret_cast<ScriptingObjectPtr>(CreateScriptingString(text.c_str())));
}

template<bool kSwap>
void ReadStringArray(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StreamedBinaryRead& transfer = Reader(context);
    int32_t count = ReadCount<kSwap>(transfer, sizeof(int32_t));
    if (count < 0)
        return;
    StagingVector<core::string> strings;
    VectorResizeExact(strings, uint32_t(count));
    for (core::string& text : strings)
        ReadString<kSwap>(transfer, text);
    transfer.Align();
    ScriptArraySlot& slot = *context.arraySlot;
    EnsureSlotArray(slot, args.elementClass, count);
    for (int32_t i = 0; i < count && slot.array != nullptr; ++i)
        SetScriptingArrayStringElement(slot.array, i, CreateScriptingString(strings[size_t(i)].c_str()));
}

// Engine types behind managed wrappers.
template<bool kSwap>
void ReadRectOffset(StreamedBinaryRead& transfer, RectOffset& offset)
{
    ReadValue<kSwap>(transfer, offset.m_Left);
    ReadValue<kSwap>(transfer, offset.m_Right);
    ReadValue<kSwap>(transfer, offset.m_Top);
    ReadValue<kSwap>(transfer, offset.m_Bottom);
}

template<bool kSwap>
void ReadCurve(StreamedBinaryRead& transfer, AnimationCurve& curve)
{
    int32_t count = ReadCount<kSwap>(transfer, sizeof(Keyframe));
    if (count >= 0)
    {
        AnimationCurve::Keyframes& keys = curve.GetKeys();
        keys.resize_initialized(size_t(count));
        if (count != 0 && keys.size() == size_t(count))
        {
            transfer.ReadDirect(keys.data(), uint64_t(count) * sizeof(Keyframe));
            if constexpr (kSwap)
                SwapComponents<4>(reinterpret_cast<uint8_t*>(keys.data()), size_t(count) * sizeof(Keyframe));
        }
    }
    transfer.Align();
    int32_t pre = 0, post = 0, order = 0;
    ReadValue<kSwap>(transfer, pre);
    ReadValue<kSwap>(transfer, post);
    ReadValue<kSwap>(transfer, order);
    curve.SetInfinityCodes(pre, post);
    curve.SetRotationOrder(order);
    curve.InvalidateCache();
}

template<bool kSwap>
void ReadGradient(StreamedBinaryRead& transfer, Gradient& gradient)
{
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        ColorRGBAf& key = gradient.GetKey(i);
        ReadValue<kSwap>(transfer, key.r);
        ReadValue<kSwap>(transfer, key.g);
        ReadValue<kSwap>(transfer, key.b);
        ReadValue<kSwap>(transfer, key.a);
    }
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        ReadValue<kSwap>(transfer, gradient.GetColorTime(i));
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
        ReadValue<kSwap>(transfer, gradient.GetAlphaTime(i));
    int32_t mode = 0;
    uint8_t colorKeys = 0, alphaKeys = 0;
    ReadValue<kSwap>(transfer, mode);
    ReadValue<kSwap>(transfer, colorKeys);
    ReadValue<kSwap>(transfer, alphaKeys);
    transfer.Align();
    gradient.SetMode(GradientMode(mode));
    gradient.SetNumKeys(colorKeys, alphaKeys);
    gradient.ValidateColorKeys();
    gradient.ValidateAlphaKeys();
}

template<bool kSwap>
void ReadGUIStyleState(StreamedBinaryRead& transfer, GUIStyleState& state)
{
    state.m_Background = ReadReference<kSwap>(transfer);
    ReadValue<kSwap>(transfer, state.m_TextColor.r);
    ReadValue<kSwap>(transfer, state.m_TextColor.g);
    ReadValue<kSwap>(transfer, state.m_TextColor.b);
    ReadValue<kSwap>(transfer, state.m_TextColor.a);
}

template<bool kSwap>
void ReadGUIStyle(StreamedBinaryRead& transfer, GUIStyle& style)
{
    ReadString<kSwap>(transfer, style.m_Name);
    transfer.Align();
    for (GUIStyleState& state : style.m_States)
        ReadGUIStyleState<kSwap>(transfer, state);
    ReadRectOffset<kSwap>(transfer, style.m_Border);
    ReadRectOffset<kSwap>(transfer, style.m_Margin);
    ReadRectOffset<kSwap>(transfer, style.m_Padding);
    ReadRectOffset<kSwap>(transfer, style.m_Overflow);
    style.m_Font = ReadReference<kSwap>(transfer);
    ReadValue<kSwap>(transfer, style.m_FontSize);
    ReadValue<kSwap>(transfer, style.m_FontStyle);
    ReadValue<kSwap>(transfer, style.m_Alignment);
    uint8_t flags[2] = { 0, 0 };
    ReadValue<kSwap>(transfer, flags[0]);
    ReadValue<kSwap>(transfer, flags[1]);
    style.m_WordWrap = flags[0] != 0;
    style.m_RichText = flags[1] != 0;
    transfer.Align();
    ReadValue<kSwap>(transfer, style.m_TextClipping);
    ReadValue<kSwap>(transfer, style.m_ImagePosition);
    ReadValue<kSwap>(transfer, style.m_ContentOffset.x);
    ReadValue<kSwap>(transfer, style.m_ContentOffset.y);
    ReadValue<kSwap>(transfer, style.m_FixedWidth);
    ReadValue<kSwap>(transfer, style.m_FixedHeight);
    ReadValue<kSwap>(transfer, flags[0]);
    ReadValue<kSwap>(transfer, flags[1]);
    style.m_StretchWidth = flags[0] != 0;
    style.m_StretchHeight = flags[1] != 0;
    transfer.Align();
}

// Per wrapper type: the native value, its read and the least bytes one stored value takes.
template<class T> struct WrapperRead;
template<> struct WrapperRead<RectOffset>
{
    static const uint64_t kMinStoredSize = 16;
    template<bool kSwap> static void Read(StreamedBinaryRead& transfer, RectOffset& value) { ReadRectOffset<kSwap>(transfer, value); }
};
template<> struct WrapperRead<AnimationCurve>
{
    static const uint64_t kMinStoredSize = 16;
    template<bool kSwap> static void Read(StreamedBinaryRead& transfer, AnimationCurve& value) { ReadCurve<kSwap>(transfer, value); }
};
template<> struct WrapperRead<Gradient>
{
    static const uint64_t kMinStoredSize = 168;
    template<bool kSwap> static void Read(StreamedBinaryRead& transfer, Gradient& value) { ReadGradient<kSwap>(transfer, value); }
};
template<> struct WrapperRead<GUIStyle>
{
    static const uint64_t kMinStoredSize = 4;
    template<bool kSwap> static void Read(StreamedBinaryRead& transfer, GUIStyle& value) { ReadGUIStyle<kSwap>(transfer, value); }
};

template<class T, bool kSwap>
void ReadWrapperValue(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    T value;
    WrapperRead<T>::template Read<kSwap>(Reader(context), value);
    if (T* native = static_cast<T*>(GetOrCreateWrapperField(context, args)))
        *native = value;
    if constexpr (std::is_same_v<T, GUIStyle>)
        if (context.location.base != nullptr)
            InvokeGUIStyleAfterDeserialize(*reinterpret_cast<ScriptingObjectPtr*>(context.GetFieldAddress(args.offset)));
}

template<class T, bool kSwap>
void ReadWrapperArray(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StreamedBinaryRead& transfer = Reader(context);
    int32_t count = ReadCount<kSwap>(transfer, WrapperRead<T>::kMinStoredSize);
    if (count < 0)
        return;
    StagingVector<T> values;
    VectorResizeExact(values, uint32_t(count));
    for (T& value : values)
        WrapperRead<T>::template Read<kSwap>(transfer, value);
    transfer.Align();
    ScriptArraySlot& slot = *context.arraySlot;
    CopyToManagedWrappers(values.data(), count, slot, args.elementClass);
    if constexpr (std::is_same_v<T, GUIStyle>)
        for (int32_t i = 0; i < slot.count && slot.array != nullptr; ++i)
            InvokeGUIStyleAfterDeserialize(GetScriptingArrayObjectElement(slot.array, i));
}

// Object references.
template<bool kSwap>
void ReadObjectReference(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StreamedBinaryRead& transfer = Reader(context);
    InstanceID id = ReadReference<kSwap>(transfer);
    if (context.location.base == nullptr)
        return;
    ScriptReferenceResolution resolution;
    ScriptingObjectPtr object = TransferInstanceIDToScriptingObject(id, args.elementClass, transfer.GetFlags(), &resolution);
    if (resolution == kScriptReferenceClassMismatch)
        LogScriptReferenceClassMismatch(args);
    StoreScriptingReference(context.GetFieldAddress(args.offset), object);
}

// A reference element while the array is read: only the instance id is filled.
struct ScriptObjectReference
{
    InstanceID instanceID = kInstanceIDNone;
    char* typeName = nullptr;
    ScriptingClassPtr klass = nullptr;
};

template<bool kSwap>
void ReadObjectReferenceArray(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    StreamedBinaryRead& transfer = Reader(context);
    int32_t count = ReadCount<kSwap>(transfer, kStoredReferenceSize);
    if (count < 0)
        return;
    StagingVector<ScriptObjectReference> references;
    VectorResizeExact(references, uint32_t(count));
    for (ScriptObjectReference& reference : references)
        reference.instanceID = ReadReference<kSwap>(transfer);
    transfer.Align();
    ScriptArraySlot& slot = *context.arraySlot;
    EnsureSlotArray(slot, args.elementClass, count);
    bool mismatch = false;
    for (int32_t i = 0; i < count && slot.array != nullptr; ++i)
    {
        ScriptReferenceResolution resolution;
        ScriptingObjectPtr object = TransferInstanceIDToScriptingObject(references[size_t(i)].instanceID, args.elementClass,
            transfer.GetFlags(), &resolution);
        mismatch = mismatch || resolution == kScriptReferenceClassMismatch;
        SetScriptingArrayObjectElement(slot.array, i, object);
    }
    if (mismatch)
        LogScriptReferenceClassMismatch(args);
}

// The class-independent slots.
void RunCallbackCommandRead(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    RunAfterDeserializeCommand(args, context.location, Reader(context).GetFlags());
}

void TransferNestedObjectRead(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    const TransferCommand* children = TakeChildCommands(context, args.childCount);
    TransferCommandContext nested = { GetNestedLocation(context.location, args), nullptr, context.transfer, nullptr };
    RunTransferCommands(children, args.childCount, nested);
}

template<bool kSwap>
void TransferNestedArrayRead(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    const TransferCommand* children = TakeChildCommands(context, args.childCount);
    int32_t count = ReadCount<kSwap>(Reader(context), 1);
    if (count < 0)
        return;
    ScriptArraySlot& slot = *context.arraySlot;
    EnsureSlotArray(slot, args.elementClass, count);
    if (slot.array == nullptr)
        return;
    bool valueType = IsScriptingClassValueType(args.elementClass);
    int32_t elementSize = GetNestedElementSize(slot, args.elementClass);
    for (int32_t i = 0; i < slot.count; ++i)
    {
        TransferCommandContext element = { GetNestedElementLocation(slot, i, args.elementClass, valueType, elementSize), nullptr,
            context.transfer, nullptr };
        RunTransferCommands(children, args.childCount, element);
    }
}

typedef PlainRow<4, 4, false> Row32;
typedef PlainRow<8, 8, false> Row64;
typedef PlainRow<2, 2, true> Row16;
typedef PlainRow<1, 1, true> Row8;
typedef PlainRow<1, 1, true, kPlainBoolean> RowBool;
typedef PlainRow<8, 4, false> RowFloat2;
typedef PlainRow<12, 4, false> RowFloat3;
typedef PlainRow<16, 4, false> RowFloat4;
typedef PlainRow<24, 4, false> RowFloat6;
typedef PlainRow<64, 4, false, kPlainMatrix> RowMatrix;
// Colour channels are bytes: no byte order to undo.
typedef PlainRow<4, 1, false> RowColor32;
typedef PlainRow<4, 4, true> RowPropertyName;

template<class Row, bool kSwap>
constexpr ScriptBuiltinFunctions Plain(bool fixedBuffer)
{
    return { &ReadPlainValue<Row, kSwap>, &ReadPlainArray<Row, kSwap>, fixedBuffer ? &ReadFixedBuffer<Row, kSwap> : nullptr };
}

template<class T, bool kSwap>
constexpr ScriptBuiltinFunctions Wrapper()
{
    return { &ReadWrapperValue<T, kSwap>, &ReadWrapperArray<T, kSwap>, nullptr };
}

template<bool kSwap>
ScriptTransferKindFunctions MakeBinaryReadFunctions()
{
    return {
        {
            Plain<Row32, kSwap>(true),            // Int32
            Plain<RowBool, kSwap>(true),          // Boolean
            Plain<Row32, kSwap>(true),            // Single
            { &ReadStringValue<kSwap>, &ReadStringArray<kSwap>, nullptr },
            Plain<RowFloat3, kSwap>(false),       // Vector3
            Plain<RowFloat3, kSwap>(false),       // Vector3Int
            Plain<RowFloat2, kSwap>(false),       // Vector2
            Plain<RowFloat2, kSwap>(false),       // Vector2Int
            Plain<RowFloat4, kSwap>(false),       // Quaternion
            Plain<RowFloat4, kSwap>(false),       // Color
            Plain<RowFloat6, kSwap>(false),       // Bounds
            Plain<RowFloat6, kSwap>(false),       // BoundsInt
            Plain<Row8, kSwap>(true),             // Byte
            Plain<Row16, kSwap>(true),            // Int16
            Plain<Row64, kSwap>(true),            // Int64
            Plain<Row16, kSwap>(true),            // Char
            Plain<RowFloat4, kSwap>(false),       // Vector4
            Plain<RowFloat4, kSwap>(false),       // Rect
            Plain<RowFloat4, kSwap>(false),       // RectInt
            Plain<RowMatrix, kSwap>(false),       // Matrix4x4
            Plain<RowColor32, kSwap>(false),      // Color32
            Plain<Row32, kSwap>(false),           // LayerMask
            Plain<RowPropertyName, kSwap>(false), // PropertyName
            Wrapper<AnimationCurve, kSwap>(),
            Wrapper<Gradient, kSwap>(),
            Wrapper<RectOffset, kSwap>(),
            Plain<Row8, kSwap>(true),             // SByte
            Plain<Row16, kSwap>(true),            // UInt16
            Plain<Row32, kSwap>(true),            // UInt32
            Plain<Row64, kSwap>(true),            // UInt64
            Plain<Row64, kSwap>(true),            // Double
            Wrapper<GUIStyle, kSwap>(),
        },
        &RunCallbackCommandRead,
        &RunArrayCommandStoringBack,
        &TransferNestedObjectRead,
        &TransferNestedArrayRead<kSwap>,
        &ReadObjectReference<kSwap>,
        &ReadObjectReferenceArray<kSwap>,
    };
}
}

const ScriptTransferKindFunctions& GetStreamedBinaryReadFunctions()
{
    static const ScriptTransferKindFunctions s_Functions = MakeBinaryReadFunctions<false>();
    return s_Functions;
}

const ScriptTransferKindFunctions& GetSwappedBinaryReadFunctions()
{
    static const ScriptTransferKindFunctions s_Functions = MakeBinaryReadFunctions<true>();
    return s_Functions;
}
