#pragma once
// How each kind of value is visited. A transfer kind calls SerializeTraits<T>::Transfer for every
// field; the traits decide whether that is one basic value, an array, a map, a reference or a
// record with its own Transfer member. Every kind provides the same small set of operations:
//   Transfer(data, name, metaFlags), TransferBasicData(value), TransferSTLStyleArray(container,
//   metaFlags), TransferSTLStyleMap(container, metaFlags), TransferPPtrInstanceID(id),
//   AssignsReferences(), TransferTypeless(&count, name, metaFlags), TransferTypelessData(count,
//   buffer), Align(), SetVersion(v) and the constants kIsReading / kIsWriting.
#include <cstdio>
#include <type_traits>
#include <utility>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/ByteSwap.h"
#include "Runtime/Transfer/ConstantString.h"
#include "Runtime/Transfer/PersistentManagerHooks.h"
#include "Runtime/Transfer/SerializeMacros.h"

template<class T> struct SerializeTraits;
// References to engine objects. Their classes live in the object layer above; the traits below
// use only what each reference type T itself declares (GetInstanceID, GetClassNameStatic, ...),
// so they need no definition here.
class Object;
template<class T> class PPtr;

namespace serialize_detail
{
template<class T> concept HasMightContainPPtr = requires { { T::kMightContainPPtr } -> std::convertible_to<bool>; };
template<class T> concept HasBlittable = requires { { T::kIsBlittable } -> std::convertible_to<bool>; };
template<class T> concept HasMinStoredSize = requires { { T::kMinStoredSize } -> std::convertible_to<uint64_t>; };
template<class T> concept MapLike = requires { typename T::key_type; typename T::mapped_type; };
template<class T> concept SetLike = requires { typename T::key_type; } && !MapLike<T>;

template<class T> constexpr bool RecordMightContainPPtr()
{
    if constexpr (HasMightContainPPtr<T>) return T::kMightContainPPtr; else return true;
}
template<class T> constexpr bool RecordIsBlittable()
{
    if constexpr (HasBlittable<T>) return T::kIsBlittable; else return false;
}
// A record that declares the fewest bytes it can be stored in is held to it; any other takes at
// least one byte, or its whole size when it is copied as it lies.
template<class T> constexpr uint64_t RecordMinStoredSize()
{
    if constexpr (HasMinStoredSize<T>) return T::kMinStoredSize;
    else if constexpr (RecordIsBlittable<T>()) return sizeof(T);
    else return 1;
}

// "PPtr<" + class name + ">", built once per class into a buffer that never needs freeing.
struct PPtrTypeNameBuffer
{
    explicit PPtrTypeNameBuffer(const char* className) { snprintf(text, sizeof(text), "PPtr<%s>", className); }
    char text[128];
};
template<class T> const char* PPtrTypeName()
{
    static const PPtrTypeNameBuffer s_Name(T::GetClassNameStatic());
    return s_Name.text;
}
}

// Records: a struct or class with DECLARE_SERIALIZE (a type name and a Transfer member).
template<class T>
struct SerializeTraits
{
    static const char* GetTypeString(const T*) { return T::GetTypeString(); }
    static constexpr bool kMightContainPPtr = serialize_detail::RecordMightContainPPtr<T>();
    static constexpr bool kIsBlittable = serialize_detail::RecordIsBlittable<T>();
    // The fewest bytes one value can occupy in a stream; a count read from data is checked
    // against what remains before anything is allocated for it.
    static constexpr uint64_t kMinStoredSize = serialize_detail::RecordMinStoredSize<T>();
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// Basic values: stored in their natural width with the type names of the file format.
#define TOVAN_BASIC_SERIALIZE_TRAITS(Type, Name)                                               \
    template<> struct SerializeTraits<Type>                                                   \
    {                                                                                         \
        static const char* GetTypeString(const Type*) { return Name; }                        \
        static constexpr bool kMightContainPPtr = false;                                      \
        static constexpr bool kIsBlittable = true;                                            \
        static constexpr uint64_t kMinStoredSize = sizeof(Type);                              \
        template<class TransferFunction>                                                      \
        static void Transfer(Type& data, TransferFunction& transfer) { transfer.TransferBasicData(data); } \
    };
TOVAN_BASIC_SERIALIZE_TRAITS(bool, "bool")
TOVAN_BASIC_SERIALIZE_TRAITS(char, "char")
TOVAN_BASIC_SERIALIZE_TRAITS(int8_t, "SInt8")
TOVAN_BASIC_SERIALIZE_TRAITS(uint8_t, "UInt8")
TOVAN_BASIC_SERIALIZE_TRAITS(int16_t, "SInt16")
TOVAN_BASIC_SERIALIZE_TRAITS(uint16_t, "UInt16")
TOVAN_BASIC_SERIALIZE_TRAITS(int32_t, "int")
TOVAN_BASIC_SERIALIZE_TRAITS(uint32_t, "unsigned int")
TOVAN_BASIC_SERIALIZE_TRAITS(long, "SInt64")
TOVAN_BASIC_SERIALIZE_TRAITS(unsigned long, "UInt64")
TOVAN_BASIC_SERIALIZE_TRAITS(long long, "SInt64")
TOVAN_BASIC_SERIALIZE_TRAITS(unsigned long long, "UInt64")
TOVAN_BASIC_SERIALIZE_TRAITS(float, "float")
TOVAN_BASIC_SERIALIZE_TRAITS(double, "double")
#undef TOVAN_BASIC_SERIALIZE_TRAITS

// Enums are stored as their underlying integer.
template<class T> requires std::is_enum_v<T>
struct SerializeTraits<T>
{
    typedef std::underlying_type_t<T> Underlying;
    static const char* GetTypeString(const T*) { return SerializeTraits<Underlying>::GetTypeString(nullptr); }
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBlittable = true;
    static constexpr uint64_t kMinStoredSize = sizeof(T);
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { transfer.TransferBasicData(reinterpret_cast<Underlying&>(data)); }
};

// Strings: a 32-bit length, the characters, alignment to 4.
template<>
struct SerializeTraits<core::string>
{
    static const char* GetTypeString(const core::string*) { return "string"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(core::string& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kHideInEditorMask);
        transfer.Align();
    }
};

// Object names: stored as strings.
template<>
struct SerializeTraits<ConstantString>
{
    static const char* GetTypeString(const ConstantString*) { return "string"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(ConstantString& data, TransferFunction& transfer)
    {
        core::string text(kMemTempAlloc);
        if constexpr (TransferFunction::kIsWriting)
            text = data.c_str();
        SerializeTraits<core::string>::Transfer(text, transfer);
        if constexpr (TransferFunction::kIsReading)
            data.AssignText(text.c_str(), transfer.GetMemoryLabel() != 0 ? transfer.GetMemoryLabel() : kMemString);
    }
};

// Growable arrays ("vector"): a 32-bit count, then the elements.
template<class T, size_t Align>
struct SerializeTraits<dynamic_array<T, Align>>
{
    static const char* GetTypeString(const dynamic_array<T, Align>*) { return "vector"; }
    static constexpr bool kMightContainPPtr = SerializeTraits<T>::kMightContainPPtr;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(dynamic_array<T, Align>& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data, kNoTransferFlags); }
};

// A container whose stream aligns right after its elements, inside its own node: the type tree
// gives the "Array" node the align flag and the container node the any-child-aligns flag, where a
// container visited with kAlignBytesFlag carries the align flag itself. The bytes are the same;
// the stored forms say which of the two trees a field has.
//   AlignedInside<dynamic_array<int>> children{m_Children};  transfer.Transfer(children, "m_Children");
template<class C>
struct AlignedInside
{
    C& data;
};

template<class C>
struct SerializeTraits<AlignedInside<C>>
{
    static const char* GetTypeString(const AlignedInside<C>* value) { return SerializeTraits<C>::GetTypeString(&value->data); }
    static constexpr bool kMightContainPPtr = SerializeTraits<C>::kMightContainPPtr;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = SerializeTraits<C>::kMinStoredSize;
    template<class TransferFunction>
    static void Transfer(AlignedInside<C>& value, TransferFunction& transfer)
    {
        SerializeTraits<C>::Transfer(value.data, transfer);
        transfer.Align();
    }
};

template<class A, class B>
struct SerializeTraits<std::pair<A, B>>
{
    static const char* GetTypeString(const std::pair<A, B>*) { return "pair"; }
    static constexpr bool kMightContainPPtr = SerializeTraits<A>::kMightContainPPtr || SerializeTraits<B>::kMightContainPPtr;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = SerializeTraits<A>::kMinStoredSize + SerializeTraits<B>::kMinStoredSize;
    template<class TransferFunction>
    static void Transfer(std::pair<A, B>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

// Maps ("map" of "pair" records) and sets ("set"): a 32-bit count, then the elements in order.
template<class T> requires serialize_detail::MapLike<T>
struct SerializeTraits<T>
{
    typedef std::pair<typename T::key_type, typename T::mapped_type> Element;
    static const char* GetTypeString(const T*) { return "map"; }
    static constexpr bool kMightContainPPtr = SerializeTraits<Element>::kMightContainPPtr;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { transfer.TransferSTLStyleMap(data, kNoTransferFlags); }
};

template<class T> requires serialize_detail::SetLike<T>
struct SerializeTraits<T>
{
    typedef typename T::key_type Element;
    static const char* GetTypeString(const T*) { return "set"; }
    static constexpr bool kMightContainPPtr = SerializeTraits<Element>::kMightContainPPtr;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { transfer.TransferSTLStyleMap(data, kNoTransferFlags); }
};

// References: "PPtr<Class>" with "m_FileID" (int) and "m_PathID" (SInt64).
template<class T>
struct SerializeTraits<PPtr<T>>
{
    static const char* GetTypeString(const PPtr<T>*) { return serialize_detail::PPtrTypeName<T>(); }
    static constexpr bool kMightContainPPtr = true;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        InstanceID id = data.GetInstanceID();
        transfer.TransferPPtrInstanceID(id);
        if (transfer.AssignsReferences())
            data.SetInstanceID(id);
    }
};

// A field that holds an object pointer (a component's game object) is stored as a reference and
// resolved at once when read; it keeps the object only when it is of the field's class.
template<class T> requires std::is_base_of_v<Object, T>
struct SerializeTraits<T*>
{
    static const char* GetTypeString(T* const*) { return serialize_detail::PPtrTypeName<T>(); }
    static constexpr bool kMightContainPPtr = true;
    static constexpr bool kIsBlittable = false;
    static constexpr uint64_t kMinStoredSize = 12;
    template<class TransferFunction>
    static void Transfer(T*& data, TransferFunction& transfer)
    {
        InstanceID old = data != nullptr ? data->GetInstanceID() : kInstanceIDNone;
        InstanceID id = old;
        transfer.TransferPPtrInstanceID(id);
        if (transfer.AssignsReferences() && (TransferFunction::kIsReading || id != old))
            data = static_cast<T*>(T::ResolveTransferredReference(id, T::GetTypeStatic(), transfer.HasFlag(kThreadedSerialization)));
    }
};

// Raw bytes stored as "TypelessData": a 32-bit count, the bytes, alignment to 4.
template<class TransferFunction>
void TransferTypelessBytes(TransferFunction& transfer, dynamic_array<uint8_t>& bytes, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
{
    uint32_t count = uint32_t(bytes.size());
    transfer.TransferTypeless(&count, name, metaFlags);
    if constexpr (TransferFunction::kIsReading)
    {
        bytes.resize_uninitialized(count);
        if (bytes.size() != count)
            count = 0;
    }
    transfer.TransferTypelessData(count, bytes.data(), metaFlags);
}

// Helpers the kinds share for reading containers.
namespace serialize_detail
{
template<class C> auto* MutableData(C& c)
{
    if constexpr (requires { c.mutable_data(); }) return c.mutable_data(); else return c.data();
}
template<class C> void ResizeForRead(C& c, size_t n)
{
    typedef typename C::value_type E;
    // Object pointers are read through their old value (the reference they held), so new
    // elements must start null rather than as whatever the memory held. Only plain values are
    // left unset: a record may hold pointers, and a damaged stored tree can leave an element
    // unread, so records start value-initialized.
    if constexpr (SerializeTraits<E>::kIsBlittable && std::is_trivially_copyable_v<E> && !std::is_pointer_v<E>
                  && requires { c.resize_uninitialized(n); })
        c.resize_uninitialized(n);
    else
        c.resize(n);
}

using ::SwapEndianBytes;
}
