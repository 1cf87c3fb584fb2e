#pragma once
// Reads an object whose stored layout differs from the running class's: data written by another
// version of the class, or data of the other byte order. The class's ordinary transfer function
// runs against it, and every field visit is matched by name against the stored type tree:
//   - a field the stored data lacks keeps the value it had;
//   - a stored field the class no longer has is skipped;
//   - a field stored under an old name is found when the rename is registered
//     (RegisterAllowNameConversion, NameConversionRegistry.h);
//   - a field stored as another basic type is read through a stored-value conversion
//     (StoredValueConversions.h); without one it keeps its value.
//
// Reading one object (what the serialized file reader does):
//
//   SafeBinaryRead transfer;
//   CachedReader& reader = transfer.Init(storedTree.Root(), start, size, flags, object.GetMemoryLabel());
//   reader.InitRead(fileCache, start, size);      // the object's byte range, nothing more
//   reader.SetResourceImages(images);              // when the file has companion resource files
//   object.Reset();
//   transfer.ReadObject(object);                   // root "Base" check, then object.TransferSafeRead
//   uint64_t consumed = transfer.End();
//   if (consumed > size)
//       ReportSerializationSizeMismatch(object.GetType(), size, consumed, &object);
//
// `flags` carries kSwapEndianess (0x200) for data of the other byte order. Init opens the stored
// root, so calling object.TransferSafeRead(transfer) directly instead of ReadObject also works;
// the root's name is then not checked and renames are looked up under the stored root's type name.
//
// Bounds: every byte is read at a position the stored tree gives, and only inside the range the
// cached reader was bound to. A position outside it reads as zeros and puts the reader out of
// bounds (logged once), so a damaged or mismatched tree can never make one object read its
// neighbour's bytes. Counts from the data (array sizes, blob sizes, counts met while skipping)
// are checked against the bytes left in the range before they are used. End() answers the
// furthest position any read asked for, measured from the object's start, so an object whose
// stored tree asks for more bytes than its range holds reports a consumption above its size.
#include <concepts>
#include <cstring>
#include <type_traits>
#include "Runtime/Transfer/CachedReader.h"
#include "Runtime/Transfer/SerializeTraits.h"
#include "Runtime/Transfer/StoredValueConversions.h"
#include "Runtime/Transfer/StreamingInfo.h"
#include "Runtime/Transfer/TransferBase.h"
#include "Runtime/Transfer/TypeTree.h"

class Object;

namespace safe_read_detail
{
// References and streaming ranges are found by name alone: their stored type names vary
// ("PPtr<$MyScript>", older record names) while their layout does not.
template<class T> struct IgnoresStoredTypeName : std::false_type {};
template<class T> struct IgnoresStoredTypeName<PPtr<T>> : std::true_type {};
template<class T> struct IgnoresStoredTypeName<T*> : std::bool_constant<std::is_base_of_v<Object, T>> {};
template<> struct IgnoresStoredTypeName<StreamingInfo> : std::true_type {};

// Values whose stored bytes are their memory bytes, so that a run of them can be read at once.
// bool is left out: a stored byte other than 0 or 1 must not become an invalid bool.
template<class T> constexpr bool kIsBulkReadable = (std::is_arithmetic_v<T> || std::is_enum_v<T>) && !std::is_same_v<T, bool>;

// Values a stored-value conversion may write: basic numbers, enums and type-record pointers.
template<class T> constexpr bool kIsConvertible = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>;

// The fewest bytes any stored version of an element takes. The stored tree's own element may
// claim fewer (a one-byte record), and then only this keeps a hostile count from sizing an
// allocation of whole in-memory elements. A record whose every version is known declares it;
// for anything else the stored tree alone bounds the count (at least one byte per element).
template<class T> constexpr uint64_t MinStoredSizeOfAnyVersion()
{
    if constexpr (requires { { T::kMinStoredSizeOfAnyVersion } -> std::convertible_to<uint64_t>; })
        return T::kMinStoredSizeOfAnyVersion;
    else
        return 1;
}
}

class SafeBinaryRead : public TransferBase
{
public:
    static constexpr bool kIsReading = true;
    static constexpr bool kIsWriting = false;

    // What BeginTransfer found for a field.
    enum FieldResult : int32_t
    {
        kFieldNotStored = 0,
        // Read through the type's own transfer (variable size or aligned inside).
        kFieldVariable = 1,
        // Fixed size with no alignment inside or after: its bytes lie at the entry's position.
        kFieldFixedSize = 2,
        // Stored under another type name: read through the conversion, if any.
        kFieldOtherType = -1,
    };

    SafeBinaryRead();
    ~SafeBinaryRead();
    SafeBinaryRead(const SafeBinaryRead&) = delete;
    SafeBinaryRead& operator=(const SafeBinaryRead&) = delete;

    // Binds the transfer to the stored tree's root and the object's byte range [position,
    // position + size) and opens the root. The caller binds the returned reader to the same range
    // of its source (CachedReader::InitRead). The tree must outlive the transfer.
    CachedReader& Init(TypeTreeIterator storedRoot, uint64_t position, uint64_t size, TransferInstructionFlags flags, MemLabelIdentifier label);
    // Checks the stored root's name against "Base" (logging "name != m_OldBaseType.Name()" and
    // reading on when it differs), makes the object's class name the type under which its own
    // fields' renames are looked up, and runs the object's safe-read entry. A template so that
    // this layer needs nothing of the object class but its two calls.
    template<class ObjectType>
    void ReadObject(ObjectType& object)
    {
        if (BeginReadObject(object.GetType()->className))
            object.TransferSafeRead(*this);
    }
    // Closes every open entry and unlocks the reader. Answers the bytes consumed: the furthest
    // end of any read, from the object's start (0 when nothing was read).
    uint64_t End();
    // True once any read left the object's range or the source, or a count did not fit.
    bool HasReadError() const { return m_Cache.IsOutOfBounds() || m_CountError; }

    CachedReader& GetCachedReader() { return m_Cache; }
    // The stored data is of the other byte order: each value is reversed as it is read.
    bool IsSwappingBytes() const { return HasFlag(kSwapEndianess); }

    // ReadObject's checks; false when there is no stored tree to read against.
    [[nodiscard]] bool BeginReadObject(const char* className);

    // ---- Field visits -------------------------------------------------------------------------

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data), metaFlags);
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        ConversionFunction conversion = nullptr;
        int32_t result = BeginTransfer(name, typeName, &conversion, safe_read_detail::IgnoresStoredTypeName<T>::value);
        if (result == kFieldNotStored)
            return;
        TransferFoundField(data, typeName, result, conversion);
        EndTransfer();
    }

    // A basic value at the current entry's position, byte-swapped for the other byte order.
    template<class T>
    void TransferBasicData(T& data)
    {
        ReadStoredValue(&data, sizeof(T));
    }
    void TransferBasicData(bool& data)
    {
        uint8_t byte = 0;
        ReadStoredValue(&byte, 1);
        data = byte != 0;
    }

    template<class C>
    void TransferSTLStyleArray(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename C::value_type E;
        int32_t count = int32_t(data.size());
        if (!BeginArrayTransfer("Array", "Array", count, safe_read_detail::MinStoredSizeOfAnyVersion<E>()))
            return;
        serialize_detail::ResizeForRead(data, size_t(count));
        if (data.size() != size_t(count))
        {
            ReportAllocationFailure(uint64_t(count) * sizeof(E));
            data.clear();
            EndArrayTransfer();
            return;
        }
        auto* elements = serialize_detail::MutableData(data);
        int32_t first = 0;
        if constexpr (safe_read_detail::kIsBulkReadable<E>)
        {
            if (count > 0)
            {
                // The first element tells whether the stored elements are this very type, back
                // to back; then they are read with one copy.
                const char* typeName = SerializeTraits<E>::GetTypeString(elements);
                ConversionFunction conversion = nullptr;
                int32_t result = BeginTransfer("data", typeName, &conversion, false);
                if (result == kFieldFixedSize && CurrentStoredByteSize() == int32_t(sizeof(E)))
                {
                    ReadElementsAtCurrent(elements, uint64_t(count), sizeof(E));
                    EndTransfer();
                    EndArrayTransfer();
                    return;
                }
                if (result != kFieldNotStored)
                {
                    TransferFoundField(elements[0], typeName, result, conversion);
                    EndTransfer();
                }
                first = 1;
            }
        }
        for (int32_t i = first; i < count; ++i)
            Transfer(elements[i], "data");
        EndArrayTransfer();
    }

    // Maps and sets are rebuilt from the stored elements; when the stored container has no
    // "size" the container keeps its content.
    template<class C>
    void TransferSTLStyleMap(C& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename SerializeTraits<C>::Element Element;
        int32_t count = -1;
        if (!BeginArrayTransfer("Array", "Array", count))
            return;
        if (count >= 0)
        {
            data.clear();
            for (int32_t i = 0; i < count; ++i)
            {
                Element element{};
                Transfer(element, "data");
                data.insert(std::move(element));
            }
        }
        EndArrayTransfer();
    }

    // "m_FileID" and "m_PathID"; file-relative references convert through the persistent
    // manager, the memory form takes "m_FileID" as the id.
    void TransferPPtrInstanceID(InstanceID& id);
    bool AssignsReferences() const { return true; }

    // Positions come from the stored tree, so there is nothing to align.
    void Align() {}

    // Finds the "TypelessData" field and reads its count (0 when not stored, or when the count
    // does not fit in the bytes left); TransferTypelessData then reads the bytes after it.
    void TransferTypeless(uint32_t* byteCount, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferTypelessData(uint32_t byteCount, void* data, TransferMetaFlags metaFlags = kNoTransferFlags);

    // ---- Versions -----------------------------------------------------------------------------

    // The version the running code declares for the current field (1 until set).
    void SetVersion(int version);
    // The stored node's version equals the declared one.
    bool IsCurrentVersion() const;
    bool IsOldVersion(int version) const;
    bool IsVersionSmallerOrEqual(int version) const;

    // ---- The lower level (what the templates above are built on) -----------------------------

    // Looks up a field below the current entry. Anything but kFieldNotStored pushes an entry
    // that EndTransfer pops. With kFieldOtherType, `conversion` (when given) receives the
    // function registered for (stored type, typeName), or null. `ignoreTypeName` finds the
    // field by name alone.
    int32_t BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion, bool ignoreTypeName);
    void EndTransfer();
    // Opens an array: false when it is not stored. Otherwise `count` receives the stored element
    // count (left as it was when the stored array has no "size"; 0 when the stored count is
    // negative or cannot fit in the bytes left, each element taking at least its stored
    // minimum and at least `elementFloor` bytes) and EndArrayTransfer must follow.
    [[nodiscard]] bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& count, uint64_t elementFloor = 1);
    void EndArrayTransfer();
    // Set by EndTransfer and EndArrayTransfer, cleared by BeginTransfer: tells a transfer
    // function, right after a field visit, whether the field was found and read.
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }
    // Replaces the type name under which the current entry's renames are looked up (a script
    // behaviour puts its script class's name there before its script's fields).
    void SetCurrentTypeName(const char* typeName);

    // Reads `size` bytes at the current entry's position, reversed for the other byte order.
    // What conversion functions use to fetch the stored value.
    void ReadStoredValue(void* data, uint64_t size);
    // Reads `count` values of `elementSize` bytes back to back from the current entry's position
    // (each reversed for the other byte order): a stored array's elements once its first "data"
    // element was found with a fixed size equal to `elementSize`.
    void ReadElementsAtCurrent(void* data, uint64_t count, uint64_t elementSize);
    // An array of basic values stored in its plain form: with the array field just opened by
    // BeginTransfer (nothing looked up below it yet) and its "Array" first, holding a fixed
    // 4-byte "int" "size" and then a fixed "data" of `elementType` taking `elementSize` bytes,
    // reads the count as BeginArrayTransfer does ('count' as it would receive it) and answers
    // true; the elements, when wanted, then come from ReadPlainArrayElements. Any other stored
    // form answers false with nothing read: the field is then read through BeginArrayTransfer.
    // No entry is pushed: the field's EndTransfer closes it all.
    [[nodiscard]] bool BeginPlainArray(const char* elementType, uint64_t elementSize, int32_t& count);
    // Reads `count` elements of the plain array BeginPlainArray just opened, as ReadElementsAtCurrent
    // reads them at the first "data" element.
    void ReadPlainArrayElements(void* data, uint64_t count, uint64_t elementSize);
    // The current entry's stored node and byte position.
    TypeTreeIterator GetCurrentStoredNode() const;
    // Whether the current entry's stored node has a child of this name (a plain name, no path).
    bool CurrentNodeHasChild(const char* name);
    uint64_t GetCurrentPosition() const;

    // ---- Stored data in the running layout ------------------------------------------------------
    // Where a stored record has exactly the layout this build writes, a reader may read its bytes
    // with the streamed reader (handing it this transfer's cursor) instead of field by field.

    // Whether `stored` has the layout that `describe` generates for a record (type names, names
    // below it, sizes, versions and alignment, as CompareTypeTrees compares; the stored node's own
    // name aside). Each pair of stored node and describe function is compared once per Init.
    bool StoredNodeHasLayout(TypeTreeIterator stored, void (*describe)(TypeTree& tree));
    // With an array field open (its "Array" the current entry), tells the transfer that its
    // elements were read and ended at `end`: the field's next sibling is then found from there
    // instead of by skipping the elements again.
    void SetOpenArrayEnd(uint64_t end);

private:
    struct PositionEntry
    {
        TypeTreeIterator node;
        const char* expectedType;
        uint64_t bytePosition;
        int32_t version;
        // The next lookup among the node's children starts here.
        TypeTreeIterator cursorNode;
        uint64_t cursorPosition;
    };
    struct ArrayEntry
    {
        int32_t elementIndex;
        int32_t cachedIndex;    // 0x7FFFFFFF when none
        int64_t cachedPosition; // -1 when none
        // Index of the array's own position entry.
        size_t positionIndex;
    };

    template<class T>
    void TransferFoundField(T& data, const char* typeName, int32_t result, ConversionFunction conversion)
    {
        if (result > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if constexpr (safe_read_detail::kIsConvertible<T>)
        {
            // The function writes the requested type's width: only into a field of that width.
            if (conversion != nullptr && GetStoredValueWidth(typeName) == sizeof(T))
                conversion(&data, *this);
        }
    }

    int32_t CurrentStoredByteSize() const;
    // Where the data after the current (basic) value starts.
    uint64_t EndOfCurrentValue() const;
    // Copies bytes from an absolute position inside the range; zeros outside it.
    void ReadAt(uint64_t position, void* data, uint64_t size);
    int32_t ReadInt32At(uint64_t position);
    // `count` values of `elementSize` bytes from `position`, each reversed for the other byte order.
    void ReadElementsAt(uint64_t position, void* data, uint64_t count, uint64_t elementSize);
    // Advances `position` past the stored data of `node`. False once it leaves the range.
    [[nodiscard]] bool SkipNode(TypeTreeIterator node, uint64_t& position);
    // SkipNode's part for data that is not a fixed run of bytes.
    [[nodiscard]] bool SkipVariableNode(TypeTreeIterator node, uint64_t& position);
    [[nodiscard]] bool FindElementPosition(TypeTreeIterator element, uint64_t firstPosition, uint64_t& position);
    [[nodiscard]] bool FindVariableElementPosition(TypeTreeIterator element, uint64_t firstPosition, uint64_t& position);
    // BeginTransfer's lookup when the field is not at or after the previous match: among all
    // the parent's children, under the name or a registered old name.
    [[nodiscard]] bool FindFieldFromFirst(size_t parentIndex, const char* name, TypeTreeIterator& match, uint64_t& position);
    [[nodiscard]] bool CountFits(int64_t count, uint64_t elementSize, uint64_t position);
    // A stored field lies past the end of the bytes: a read error, reported once.
    void ReportFieldPastEnd(uint64_t position);
    void ReportAllocationFailure(uint64_t bytes);
    // False (with the read failed and one error) when the stack of open fields cannot grow.
    [[nodiscard]] bool PushEntry(TypeTreeIterator node, const char* expectedType, uint64_t position);
    void ReportOpenFieldsFailure(uint64_t depth);

    // Caches over the stored tree of one Init: each node's next sibling and smallest stored size,
    // once found. Both are asked for every time a field or an element is found after
    // variable-size data, and walking the flat node array for them each time costs as much as
    // the subtree they pass over.
    TypeTreeIterator NextSibling(TypeTreeIterator node);
    TypeTreeIterator FindNextSibling(TypeTreeIterator node);
    uint64_t MinimumStoredSize(TypeTreeIterator node);
    void ResetTreeCaches(TypeTreeIterator storedRoot);

    CachedReader m_Cache;
    const TypeTree* m_CachedTree = nullptr;
    // Per node index: the next sibling's index + 1 (kNoSibling when there is none, 0 when not
    // looked up yet) and the smallest stored size + 1 (0 when not computed yet).
    dynamic_array<uint32_t> m_NextSiblings;
    dynamic_array<uint64_t> m_MinimumSizes;
    struct LayoutAnswer
    {
        uint32_t node;
        void (*describe)(TypeTree& tree);
        bool matches;
    };
    // Few entries: one per record type met in a read.
    dynamic_array<LayoutAnswer> m_LayoutAnswers;
    uint64_t m_BasePosition = 0;
    uint64_t m_Size = 0;
    TypeTreeIterator m_OldBaseType;
    dynamic_array<PositionEntry> m_Positions;
    dynamic_array<ArrayEntry> m_Arrays;
    uint64_t m_FurthestRead = 0;
    uint64_t m_TypelessPosition = 0;
    // Where the elements of the array BeginPlainArray opened start.
    uint64_t m_PlainElementsPosition = 0;
    bool m_DidReadLastProperty = false;
    bool m_CountError = false;
};
