#pragma once
// Reaching the managed data that script transfers read and write: objects held by fields
// (created when null), array and list fields, and engine objects named by instance id.
#include <cstdint>
#include "Runtime/Mono/Serialization/ScriptTransferTypes.h"

class Object;

// The location of the object a class-typed field holds; a null field gets a new object made with
// its default constructor, stored into the field when `store` is set. Without an owner the
// result has no object either.
ScriptDataLocation GetOrCreateFieldObject(const ScriptDataLocation& owner, ScriptingFieldPtr field, bool store);
// The same for a field whose offset and class are known.
ScriptDataLocation GetOrCreateFieldObject(const ScriptDataLocation& owner, int32_t fieldOffset, ScriptingClassPtr fieldClass, bool store);

// An array field, or a list field through its item array and item count (resolved by name from
// the running runtime: the layout of the core library's list is not fixed).
class ScriptArrayAccessor
{
public:
    // For a list field that holds null a new list is made but stored only by SetArray. The
    // command knows the field's offset, class, element class and the list's layout, so setting up
    // asks the runtime nothing.
    void Init(const ScriptDataLocation& owner, const TransferCommandArgs& args);
    // (array, length), (item array, item count), or (null, -1) when the field holds no array.
    ScriptArraySlot GetArray() const;
    void SetArray(ScriptingArrayPtr array, int32_t count);
    ScriptingClassPtr GetElementClass() const { return m_ElementClass; }
    // Whether Init made a list that the field does not hold yet.
    bool MadeNewList() const { return m_NewList; }

    // The element class of an array or list field's declared class; null for other classes.
    static ScriptingClassPtr GetFieldElementClass(ScriptingFieldPtr field, ScriptingClassPtr fieldClass);
    // Where a list class keeps its item array and count (-1 each for anything but a list).
    static void GetListLayout(ScriptingClassPtr fieldClass, int32_t& itemsOffset, int32_t& sizeOffset);

private:
    uint8_t* ArrayFieldAddress() const;

    ScriptDataLocation m_Owner;
    int32_t m_FieldOffset;
    ScriptingClassPtr m_ElementClass;
    ScriptingObjectPtr m_List;
    int32_t m_ItemsOffset;
    int32_t m_SizeOffset;
    bool m_NewList;
};

enum ScriptReferenceResolution : int32_t
{
    kScriptReferenceResolved,
    // The object exists but is neither of the field's class nor derived from it.
    kScriptReferenceClassMismatch,
};

// The managed object of the engine object with `id`, made on demand when the object has none yet
// (null for 0, a missing object or one whose class refuses objects on demand). An object whose
// class is not `fieldClass` or derived from it gives null and kScriptReferenceClassMismatch, so
// data can never put, say, a mesh into a texture field.
// TransferFlags bit 23 resolves the way that is safe off the main thread.
ScriptingObjectPtr TransferInstanceIDToScriptingObject(int32_t id, ScriptingClassPtr fieldClass, uint32_t transferFlags,
    ScriptReferenceResolution* resolution);
void LogScriptReferenceClassMismatch(const TransferCommandArgs& args);

// A reference as the reading kinds read it: the instance id only.
struct ScriptStoredReference
{
    int32_t id = 0;
    static const char* GetTypeString() { return "PPtr<$>"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtrInstanceID(id); }
};
// Stores the managed object of a read reference into the field (null, with one warning, for an
// object of a class other than the field's).
void StoreReadScriptReference(const TransferCommandContext& context, const TransferCommandArgs& args, int32_t id, uint32_t transferFlags);
// The same for the elements of an array field: the slot gets a new array when the count differs;
// one warning for the field when any element names an object of another class.
void StoreReadScriptReferences(ScriptArraySlot& slot, const TransferCommandArgs& args, const ScriptStoredReference* references, int32_t count,
    uint32_t transferFlags);

// Replaces the on-demand wrapper of an engine object that has none yet, so tests can stand a
// managed object of any class in for it; null restores the bridge's own.
typedef ScriptingObjectPtr (*ScriptingWrapperFactory)(Object* object);
void SetScriptingWrapperFactory(ScriptingWrapperFactory factory);
