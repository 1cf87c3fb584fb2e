// The functions of reference remapping in script fields (kind 7, references only): every
// reference to an engine object goes through the transfer's functor with the meta flags of the
// fields around it, and the field ends up holding the object of the kept id (the functor's answer
// when the transfer writes back, else its own). A kept id that names an object of a class other
// than the field's (or one derived from it) leaves null, with one warning per field.
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Serialization/GUIStyle.h"
#include "Runtime/Mono/Serialization/ScriptDataAccess.h"
#include "Runtime/Mono/Serialization/ScriptTransferTables.h"
#include "Runtime/Mono/Serialization/ScriptWrappers.h"
#include "Runtime/Mono/Serialization/StagingArrays.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Transfer/RemapPPtrTransfer.h"

// Named so that batched compilation of this library keeps each kind's helpers apart.
namespace script_remap_pptr
{
// Before-serialize callbacks are not called while this transfer flag is set.
const uint32_t kNoSerializationCallbacks = 0x80;

RemapPPtrTransfer& Remapper(TransferCommandContext& context)
{
    return context.GetTransfer<RemapPPtrTransfer>();
}

// Pushes a field's meta flags for the span of a scope when it has any.
class ScopedRemapMetaFlags
{
public:
    ScopedRemapMetaFlags(RemapPPtrTransfer& remap, uint32_t metaFlags) : m_Remap(remap), m_Pushed(metaFlags != 0)
    {
        if (m_Pushed)
            m_Remap.PushMetaFlag(metaFlags);
    }
    ~ScopedRemapMetaFlags()
    {
        if (m_Pushed)
            m_Remap.PopMetaFlag();
    }
    ScopedRemapMetaFlags(const ScopedRemapMetaFlags&) = delete;
    ScopedRemapMetaFlags& operator=(const ScopedRemapMetaFlags&) = delete;

private:
    RemapPPtrTransfer& m_Remap;
    bool m_Pushed;
};

// The id the field keeps: the functor's answer when the transfer writes back, else its own.
InstanceID RemapID(RemapPPtrTransfer& remap, InstanceID id)
{
    InstanceID remapped = (*remap.GetGenerateIDFunctor())(id, remap.GetMetaFlags());
    return remap.AssignsReferences() ? remapped : id;
}

ScriptingObjectPtr ResolveKept(RemapPPtrTransfer& remap, InstanceID id, ScriptingClassPtr fieldClass, bool& mismatch)
{
    ScriptReferenceResolution resolution;
    ScriptingObjectPtr object = TransferInstanceIDToScriptingObject(id, fieldClass, remap.GetFlags(), &resolution);
    mismatch = mismatch || resolution == kScriptReferenceClassMismatch;
    return object;
}

void RunCallbackCommandRemap(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    RemapPPtrTransfer& remap = Remapper(context);
    if (args.isAfterDeserialize && !remap.AssignsReferences())
        return;
    if (args.isBeforeSerialize && (remap.GetFlags() & kNoSerializationCallbacks) != 0)
        return;
    InvokeScriptSerializationCallback(args, context.location);
}

// A field holding no array is remapped as an empty one, which a write-back stores.
void RunArrayCommandRemap(const TransferCommandArgs& args, TransferCommandContext& context, int32_t remaining, const TransferCommand* next)
{
    if (context.location.base == nullptr)
        return;
    ScriptArrayAccessor accessor;
    accessor.Init(context.location, args);
    ScriptArraySlot slot = accessor.GetArray();
    if (slot.count == -1)
        slot = { CreateScriptingArray(args.elementClass, GetScriptingArrayElementSize(args.elementClass), 0), 0 };
    TransferCommandContext elements = context;
    elements.arraySlot = &slot;
    args.elementTransfer(args, elements, remaining, next);
    if (Remapper(context).AssignsReferences() && slot.count != -1)
        accessor.SetArray(slot.array, slot.count);
}

void TransferNestedObjectRemap(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    const TransferCommand* children = TakeChildCommands(context, args.childCount);
    TransferCommandContext nested = { GetNestedLocation(context.location, args), nullptr, context.transfer, nullptr };
    ScopedRemapMetaFlags flags(Remapper(context), args.metaFlags);
    RunTransferCommands(children, args.childCount, nested);
}

void TransferNestedArrayRemap(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    const TransferCommand* children = TakeChildCommands(context, args.childCount);
    ScriptArraySlot& slot = *context.arraySlot;
    ScopedRemapMetaFlags flags(Remapper(context), args.metaFlags);
    bool valueType = IsScriptingClassValueType(args.elementClass);
    int32_t elementSize = GetNestedElementSize(slot, args.elementClass);
    for (int32_t i = 0; i < slot.count && slot.array != nullptr; ++i)
    {
        TransferCommandContext element = { GetNestedElementLocation(slot, i, args.elementClass, valueType, elementSize), nullptr,
            context.transfer, nullptr };
        RunTransferCommands(children, args.childCount, element);
    }
}

void TransferObjectReferenceRemap(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    if (context.location.base == nullptr)
        return;
    RemapPPtrTransfer& remap = Remapper(context);
    ScriptingObjectPtr* field = reinterpret_cast<ScriptingObjectPtr*>(context.GetFieldAddress(args.offset));
    InstanceID kept;
    {
        ScopedRemapMetaFlags flags(remap, args.metaFlags);
        kept = RemapID(remap, GetInstanceIDFromScriptingObject(*field));
    }
    bool mismatch = false;
    StoreScriptingReference(field, ResolveKept(remap, kept, args.elementClass, mismatch));
    if (mismatch)
        LogScriptReferenceClassMismatch(args);
}

void TransferObjectReferenceArrayRemap(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    RemapPPtrTransfer& remap = Remapper(context);
    ScriptArraySlot& slot = *context.arraySlot;
    int32_t count = slot.array != nullptr && slot.count > 0 ? slot.count : 0;
    StagingVector<InstanceID> ids;
    VectorResizeExact(ids, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        ids[size_t(i)] = GetInstanceIDFromScriptingObject(GetScriptingArrayObjectElement(slot.array, i));
    {
        ScopedRemapMetaFlags flags(remap, args.metaFlags);
        for (InstanceID& id : ids)
            id = RemapID(remap, id);
    }
    bool mismatch = false;
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayObjectElement(slot.array, i, ResolveKept(remap, ids[size_t(i)], args.elementClass, mismatch));
    if (mismatch)
        LogScriptReferenceClassMismatch(args);
}

// The eight backgrounds in state order, then the font.
void RemapStyleReferences(RemapPPtrTransfer& remap, GUIStyle& style)
{
    for (GUIStyleState& state : style.m_States)
        remap.TransferPPtrInstanceID(state.m_Background);
    remap.TransferPPtrInstanceID(style.m_Font);
}

void TransferGUIStyleRemap(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    GUIStyle* style = static_cast<GUIStyle*>(GetOrCreateWrapperField(context, args));
    if (style == nullptr)
        return;
    ScopedRemapMetaFlags flags(Remapper(context), args.metaFlags);
    RemapStyleReferences(Remapper(context), *style);
}

void TransferGUIStyleArrayRemap(const TransferCommandArgs& args, TransferCommandContext& context, int32_t, const TransferCommand*)
{
    ScriptArraySlot& slot = *context.arraySlot;
    ScopedRemapMetaFlags flags(Remapper(context), args.metaFlags);
    for (int32_t i = 0; i < slot.count && slot.array != nullptr; ++i)
        if (GUIStyle* style = static_cast<GUIStyle*>(GetOrCreateWrapperElement(slot, i, args.elementClass)))
            RemapStyleReferences(Remapper(context), *style);
}

// Types that hold no references: the references-only command lists never call these.
void RemapNothing(const TransferCommandArgs&, TransferCommandContext&, int32_t, const TransferCommand*)
{
}

ScriptTransferKindFunctions MakeRemapFunctions()
{
    ScriptTransferKindFunctions functions = {};
    for (ScriptBuiltinFunctions& row : functions.builtins)
        row = { &RemapNothing, &RemapNothing, &RemapNothing };
    functions.builtins[kScriptGUIStyle] = { &TransferGUIStyleRemap, &TransferGUIStyleArrayRemap, nullptr };
    functions.callbackCommand = &RunCallbackCommandRemap;
    functions.arrayCommand = &RunArrayCommandRemap;
    functions.nestedValue = &TransferNestedObjectRemap;
    functions.nestedElement = &TransferNestedArrayRemap;
    functions.objectReferenceValue = &TransferObjectReferenceRemap;
    functions.objectReferenceElement = &TransferObjectReferenceArrayRemap;
    return functions;
}
}

const ScriptTransferKindFunctions& GetRemapPPtrFunctions()
{
    static const ScriptTransferKindFunctions s_Functions = script_remap_pptr::MakeRemapFunctions();
    return s_Functions;
}
