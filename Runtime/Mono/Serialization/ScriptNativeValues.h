#pragma once
// Native records laid out exactly like the managed value types of script fields, each with the
// stored layout of its engine type, so that the writing, describing and name-matching kinds can
// run the ordinary transfer machinery straight over a field's memory. The engine's own math
// records serve where their layout and stored order agree; the records here cover the rest
// (integer vectors and rectangles, the row-ordered matrix, layer masks, property names, the
// style's references).
#include <cstdint>
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Core/Utilities/ByteSwap.h"
#include "Runtime/Transfer/InstanceID.h"
#include "Runtime/Transfer/SerializeMacros.h"

// Meta flags of the stored layouts.
const uint32_t kScriptHiddenMetaFlag = 0x1;
const uint32_t kScriptBitFieldMetaFlags = 0x400001;
// Small value structs shown on one line; no effect on the bytes.
const uint32_t kScriptCompactMetaFlag = 0x200000;

// The flags a record's own node is opened with (compact structs); 0 for the others.
template<class T> constexpr uint32_t ScriptOpenMetaFlags()
{
    if constexpr (requires { T::kOpenMetaFlags; })
        return T::kOpenMetaFlags;
    else
        return 0;
}

// The JSON transfers give a few records another form than the stored one.
template<class TransferFunction> constexpr bool IsJSONTransfer()
{
    if constexpr (requires { TransferFunction::kIsJSON; })
        return TransferFunction::kIsJSON;
    else
        return false;
}

// Transfers a record whose node is opened with its own flags added.
#define SCRIPT_TRANSFER_RECORD(x) transfer.Transfer(x, #x, ScriptOpenMetaFlags<decltype(x)>())

// Records of plain fields of one type, one row each: the record, its field type, the engine type
// whose stored layout it has, the flags its node opens with, its stored version (0 for none), the
// flags of each field and the fields in stored order.
#define SCRIPT_PLAIN_RECORDS(ROW) \
    ROW(ScriptVector2, float, Vector2f, kScriptCompactMetaFlag, 0, 0, x, y) \
    ROW(ScriptVector3, float, Vector3f, kScriptCompactMetaFlag, 0, 0, x, y, z) \
    ROW(ScriptVector4, float, Vector4f, kScriptCompactMetaFlag, 0, 0, x, y, z, w) \
    ROW(ScriptQuaternion, float, Quaternionf, kScriptCompactMetaFlag, 0, 0, x, y, z, w) \
    ROW(ScriptColor, float, ColorRGBA, kScriptCompactMetaFlag, 0, kScriptHiddenMetaFlag, r, g, b, a) \
    ROW(ScriptRect, float, Rectf, 0, 2, 0, x, y, width, height) \
    ROW(ScriptInt2, int32_t, int2_storage, kScriptCompactMetaFlag, 0, 0, x, y) \
    ROW(ScriptInt3, int32_t, int3_storage, kScriptCompactMetaFlag, 0, 0, x, y, z) \
    ROW(ScriptRectInt, int32_t, RectInt, 0, 0, 0, x, y, width, height)

// One transfer call per field: the fields of a row, each with the row's field flags.
#define SCRIPT_FIELD_TRANSFER(field, flags) transfer.Transfer(field, #field, (flags));
#define SCRIPT_FIELDS_RESCAN(...) SCRIPT_FIELDS_RESCAN1(SCRIPT_FIELDS_RESCAN1(SCRIPT_FIELDS_RESCAN1(SCRIPT_FIELDS_RESCAN1(__VA_ARGS__))))
#define SCRIPT_FIELDS_RESCAN1(...) __VA_ARGS__
#define SCRIPT_FOR_EACH_FIELD(flags, ...) __VA_OPT__(SCRIPT_FIELDS_RESCAN(SCRIPT_FOR_EACH_FIELD_STEP(flags, __VA_ARGS__)))
#define SCRIPT_FOR_EACH_FIELD_STEP(flags, field, ...) \
    SCRIPT_FIELD_TRANSFER(field, flags) __VA_OPT__(SCRIPT_FOR_EACH_FIELD_AGAIN SCRIPT_FIELDS_PARENS(flags, __VA_ARGS__))
#define SCRIPT_FIELDS_PARENS ()
#define SCRIPT_FOR_EACH_FIELD_AGAIN() SCRIPT_FOR_EACH_FIELD_STEP

#define SCRIPT_PLAIN_RECORD(Name, FieldType, StoredType, OpenFlags, Version, FieldFlags, ...) \
    struct Name \
    { \
        FieldType __VA_ARGS__; \
        static constexpr uint32_t kOpenMetaFlags = OpenFlags; \
        DECLARE_SERIALIZE_BLITTABLE(StoredType) \
    }; \
    template<class TransferFunction> \
    void Name::Transfer(TransferFunction& transfer) \
    { \
        if constexpr (Version != 0) \
            transfer.SetVersion(Version); \
        SCRIPT_FOR_EACH_FIELD(FieldFlags, __VA_ARGS__) \
    }
SCRIPT_PLAIN_RECORDS(SCRIPT_PLAIN_RECORD)
#undef SCRIPT_PLAIN_RECORD

struct ScriptBounds
{
    ScriptVector3 m_Center;
    ScriptVector3 m_Extent;
    DECLARE_SERIALIZE_BLITTABLE(AABB)
};
template<class TransferFunction>
void ScriptBounds::Transfer(TransferFunction& transfer)
{
    SCRIPT_TRANSFER_RECORD(m_Center);
    SCRIPT_TRANSFER_RECORD(m_Extent);
}

struct ScriptBoundsInt
{
    ScriptInt3 m_Position;
    ScriptInt3 m_Size;
    DECLARE_SERIALIZE_BLITTABLE(BoundsInt)
};
template<class TransferFunction>
void ScriptBoundsInt::Transfer(TransferFunction& transfer)
{
    SCRIPT_TRANSFER_RECORD(m_Position);
    SCRIPT_TRANSFER_RECORD(m_Size);
}

// The managed matrix keeps its floats column after column; the stored form names them "eRC" row
// after row.
struct ScriptMatrix
{
    float m[16];
    DECLARE_SERIALIZE_NO_PPTR(Matrix4x4f)
};
template<class TransferFunction>
void ScriptMatrix::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[16] = { "e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                            "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33" };
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            transfer.Transfer(m[row + 4 * column], kNames[4 * row + column]);
}

// A layer mask: version 1 kept only the first 16 layers' worth of meaning in bit 5's place.
struct ScriptLayerMask
{
    uint32_t m_Bits;
    DECLARE_SERIALIZE_NO_PPTR(BitField)
};
template<class TransferFunction>
void ScriptLayerMask::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Bits, "m_Bits", kScriptBitFieldMetaFlags);
    if constexpr (TransferFunction::kIsReading)
        if (transfer.IsOldVersion(1) && (m_Bits & 0x20) != 0)
            m_Bits |= 0xFFFF0000u;
}

// A property name is stored under "string" but holds only its id.
struct ScriptPropertyName
{
    int32_t id;
    DECLARE_SERIALIZE_NO_PPTR(string)
};
template<class TransferFunction>
void ScriptPropertyName::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(id, kAlignBytesFlag);
}

// The four channel bytes as one stored "unsigned int" whose bytes keep their memory order in
// either byte order of the data: the reader's reversal of big-endian data is undone.
struct ScriptColor32
{
    uint8_t r, g, b, a;
    DECLARE_SERIALIZE_NO_PPTR(ColorRGBA)
};
template<class TransferFunction>
void ScriptColor32::Transfer(TransferFunction& transfer)
{
    // JSON names the four channels.
    if constexpr (IsJSONTransfer<TransferFunction>())
    {
        TRANSFER(r);
        TRANSFER(g);
        TRANSFER(b);
        TRANSFER(a);
        return;
    }
    uint32_t rgba = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
    transfer.SetVersion(2);
    transfer.Transfer(rgba, "rgba", kScriptHiddenMetaFlag);
    if constexpr (TransferFunction::kIsReading)
    {
        if ((transfer.GetFlags() & kSwapEndianess) != 0)
            rgba = ByteSwap32(rgba);
        r = uint8_t(rgba);
        g = uint8_t(rgba >> 8);
        b = uint8_t(rgba >> 16);
        a = uint8_t(rgba >> 24);
    }
}

// A reference held by instance id, stored as "PPtr<Texture2D>" or "PPtr<Font>": one record whose
// stored type name is the only difference.
template<class StoredName>
struct ScriptObjectReference
{
    InstanceID id;
    static const char* GetTypeString() { return StoredName::kName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // In JSON the style's references are bare instance ids, whatever the transfer's flags.
        if constexpr (IsJSONTransfer<TransferFunction>() && TransferFunction::kIsReading)
            transfer.ReadInstanceID(id);
        else if constexpr (IsJSONTransfer<TransferFunction>())
            transfer.WriteInstanceID(id);
        else
            transfer.TransferPPtrInstanceID(id);
    }
};
struct ScriptTextureReferenceName { static constexpr const char* kName = "PPtr<Texture2D>"; };
struct ScriptFontReferenceName { static constexpr const char* kName = "PPtr<Font>"; };
using ScriptTextureReference = ScriptObjectReference<ScriptTextureReferenceName>;
using ScriptFontReference = ScriptObjectReference<ScriptFontReferenceName>;
