#pragma once
// The visiting every field-walking transfer kind shares: a field goes to its type's traits and is
// aligned after when its flags say so; a field with an explicit type name is an ordinary field;
// map and set elements are visited as ("first", "second") pairs or "data" values. Kinds derive
// from TransferDispatch<Kind> and add only their own operations (basic values, arrays, references,
// blobs); a kind that visits fields differently (the reference remapper skips fields that cannot
// hold references) declares its own Transfer, which hides this one. Static dispatch: every call
// resolves to the kind at compile time and inlines as if the kind had written it.
#include "Runtime/Transfer/SerializeTraits.h"
#include "Runtime/Transfer/TransferBase.h"

template<class Kind>
class TransferDispatch : public TransferBase
{
public:
    using TransferBase::TransferBase;
    explicit TransferDispatch(const TransferBase& head) : TransferBase(head) {}

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, Self());
        if (metaFlags & kAlignBytesFlag)
            Self().Align();
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Self().Transfer(data, name, metaFlags);
    }

protected:
    Kind& Self() { return static_cast<Kind&>(*this); }

    // One element of a map (a pair, visited as "first" and "second") or of a set ("data"). Keys
    // are visited through a mutable reference: only reading kinds change them, and those build
    // the element before inserting it.
    template<class C, class Element>
    void TransferContainerElement(Element& element)
    {
        if constexpr (serialize_detail::MapLike<C>)
        {
            Self().Transfer(const_cast<std::remove_const_t<decltype(element.first)>&>(element.first), "first");
            Self().Transfer(element.second, "second");
        }
        else
            Self().Transfer(const_cast<std::remove_const_t<Element>&>(element), "data");
    }
    // Every element of an existing map or set, in its order.
    template<class C>
    void TransferContainerElements(C& data)
    {
        for (auto& element : data)
            TransferContainerElement<C>(element);
    }
};
