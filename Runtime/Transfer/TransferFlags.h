#pragma once
// The option word every transfer object carries (fixed for one transfer) and the per-field meta
// flags passed with each field visit and kept in type-tree nodes.
#include <cstdint>

typedef uint32_t TransferInstructionFlags;
enum : TransferInstructionFlags
{
    kNoTransferInstructionFlags = 0,
    // References are stored file-relative ("m_FileID", "m_PathID") and converted through the
    // persistent manager.
    kReadWriteFromSerializedFile = 0x1,
    // Type-tree generation gives fields flagged kIgnoreWithIndexFlag the index -1.
    kIgnoreIndexedFieldsWhenGenerating = 0x20,
    kLoadedFromSerializedFile = 0x100,
    // The stored data has the other byte order.
    kSwapEndianess = 0x200,
    kGeneratingTypeTreeForComparison = 0x2000,
    // Links into the object hierarchy ("m_GameObject", "m_Children") are not transferred.
    kIgnoreHierarchyLinks = 0x4000,
    // Reference conversions may run off the main thread.
    kThreadedSerialization = 0x800000,
    kIsBuiltinResourcesFile = 0x1000000,
    kDontReadObjectsFromDiskBeforeWriting = 0x2000000,
};

typedef uint32_t TransferMetaFlags;
enum : TransferMetaFlags
{
    kNoTransferFlags = 0,
    kHideInEditorMask = 0x1,
    kNotEditableMask = 0x10,
    // References flagged so are followed when collecting the objects an object depends on.
    kStrongPPtrMask = 0x40,
    // An integer field that holds a boolean (animation binds it as one).
    kTreatIntegerValueAsBoolean = 0x100,
    kIgnoreWithIndexFlag = 0x1000,
    // The stream is aligned to 4 bytes after this field.
    kAlignBytesFlag = 0x4000,
    // Some field below this one aligns.
    kAnyChildUsesAlignBytesFlag = 0x8000,
    // Animation never binds this field.
    kDontAnimate = 0x800000,
};
