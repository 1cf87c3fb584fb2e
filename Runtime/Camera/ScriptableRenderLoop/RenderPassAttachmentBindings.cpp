// Script calls of RenderPassAttachment: its creation for a managed object and its fields. Instance
// calls check their receiver first and raise as their last act.
#include <cstring>
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderLoopBindings.h"
#include "Runtime/Graphics/RenderPassAttachment.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Null comes back both when the receiver does not resolve and when it resolves to an object of
// another type, so callers test the result before touching a member. Nothing is raised here: the
// resolver gets the caller's pending exception, and the caller must still hand it to RaisePending.
RenderPassAttachment* Self(ScriptingObjectPtr self, PendingScriptingException& pending)
{
    Object* object = static_cast<Object*>(ResolveSelfReceiver(self, pending));
    // The type test has to come before the cast, because static_cast from Object checks nothing at
    // run time.
    return object != nullptr && object->Is<RenderPassAttachment>() ? static_cast<RenderPassAttachment*>(object) : nullptr;
}

// Unlike the accessors, this call does not go through Self: the native object is made here, and
// self is the managed object to tie it to.
void RPA_Internal_CreateAttachment(ScriptingObjectPtr self)
{
    RenderPassAttachment* attachment = NewObject<RenderPassAttachment>(kMemBaseObject);
    attachment->Reset();
    if (self != nullptr)
        CreateScriptingWrapperLocked(self, attachment);
    // Awake comes last, so it runs on an attachment that has been reset and, when self is not
    // null, already tied to its managed object.
    attachment->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// One getter and setter per plain field.
#define ATTACHMENT_FIELD(Type, name, member)                                              \
    Type RPA_get_##name(ScriptingObjectPtr self)                                          \
    {                                                                                     \
        PendingScriptingException pending;                                                \
        RenderPassAttachment* attachment = Self(self, pending);                           \
        const Type value = attachment != nullptr ? attachment->member : Type();          \
        RaisePending(pending);                                                            \
        return value;                                                                     \
    }                                                                                     \
    void RPA_set_##name(ScriptingObjectPtr self, Type value)                              \
    {                                                                                     \
        PendingScriptingException pending;                                                \
        if (RenderPassAttachment* attachment = Self(self, pending))                       \
            attachment->member = value;                                                   \
        RaisePending(pending);                                                            \
    }
// Each line makes a getter and a setter whose names the call table below repeats: loadAction gives
// RPA_get_loadAction and RPA_set_loadAction. Without an attachment the getter answers Type(),
// which is zero for these types, and the setter drops the value.
ATTACHMENT_FIELD(int32_t, loadAction, m_LoadAction)
ATTACHMENT_FIELD(int32_t, storeAction, m_StoreAction)
ATTACHMENT_FIELD(int32_t, format, m_Format)
ATTACHMENT_FIELD(float, clearDepth, m_ClearDepth)
ATTACHMENT_FIELD(uint32_t, clearStencil, m_ClearStencil)
#undef ATTACHMENT_FIELD

// The injected accessors copy a record out of or into the script's variable.
enum RecordField
{
    kClearColorField,
    kLoadStoreTargetField,
    kResolveTargetField,
};

// Gives the address and byte count of one record, so that CopyField can serve fields of different
// types. The address points into the attachment itself: writing through it changes the field.
void* FieldOf(RenderPassAttachment& attachment, RecordField field, size_t& size)
{
    switch (field)
    {
        case kClearColorField:
            size = sizeof(attachment.m_ClearColor);
            return attachment.m_ClearColor;
        case kLoadStoreTargetField:
            size = sizeof(attachment.m_LoadStoreTarget);
            return &attachment.m_LoadStoreTarget;
        case kResolveTargetField:
            size = sizeof(attachment.m_ResolveTarget);
            return &attachment.m_ResolveTarget;
    }
    // Reached only for a value that is none of the enumerators; the six accessors below never pass
    // one.
    size = 0;
    return nullptr;
}

// Copies raw bytes in the direction toScript picks. The size comes from the native member, so the
// script's variable must have the same size and layout.
void CopyField(ScriptingObjectPtr self, void* scriptValue, RecordField which, bool toScript)
{
    PendingScriptingException pending;
    RenderPassAttachment* attachment = Self(self, pending);
    // With no attachment or no script variable nothing is copied and both sides keep their
    // contents, but the pending exception is still passed on below.
    if (attachment != nullptr && scriptValue != nullptr)
    {
        size_t size = 0;
        void* field = FieldOf(*attachment, which, size);
        if (toScript)
            std::memcpy(scriptValue, field, size);
        else
            std::memcpy(field, scriptValue, size);
    }
    RaisePending(pending);
}

// For example, this getter passes true, so the bytes of m_ClearColor go to out; the setter below
// passes false and the same bytes travel the other way.
void RPA_get_clearColor_Injected(ScriptingObjectPtr self, void* out) { CopyField(self, out, kClearColorField, true); }
void RPA_set_clearColor_Injected(ScriptingObjectPtr self, void* value) { CopyField(self, value, kClearColorField, false); }
void RPA_get_loadStoreTarget_Injected(ScriptingObjectPtr self, void* out) { CopyField(self, out, kLoadStoreTargetField, true); }
void RPA_set_loadStoreTarget_Injected(ScriptingObjectPtr self, void* value) { CopyField(self, value, kLoadStoreTargetField, false); }
void RPA_get_resolveTarget_Injected(ScriptingObjectPtr self, void* out) { CopyField(self, out, kResolveTargetField, true); }
void RPA_set_resolveTarget_Injected(ScriptingObjectPtr self, void* value) { CopyField(self, value, kResolveTargetField, false); }

// One name yields both halves of an entry: get_format becomes the string ending in "::get_format"
// and the function RPA_get_format. The cast drops the signature, so the compiler cannot check it
// against the managed declaration.
#define RPA_CALL(name) {"TovanEngine.Experimental.Rendering.RenderPassAttachment::" #name, reinterpret_cast<const void*>(RPA_##name)}
// An accessor missing from this table still compiles but is not registered. The null pair closes
// the table, so new entries go above it.
const InternalCallEntry kAttachmentCalls[] = {
    RPA_CALL(Internal_CreateAttachment),
    RPA_CALL(get_loadAction), RPA_CALL(set_loadAction),
    RPA_CALL(get_storeAction), RPA_CALL(set_storeAction),
    RPA_CALL(get_format), RPA_CALL(set_format),
    RPA_CALL(get_clearDepth), RPA_CALL(set_clearDepth),
    RPA_CALL(get_clearStencil), RPA_CALL(set_clearStencil),
    RPA_CALL(get_clearColor_Injected), RPA_CALL(set_clearColor_Injected),
    RPA_CALL(get_loadStoreTarget_Injected), RPA_CALL(set_loadStoreTarget_Injected),
    RPA_CALL(get_resolveTarget_Injected), RPA_CALL(set_resolveTarget_Injected),
    {nullptr, nullptr},
};
#undef RPA_CALL
}

// The functions above have internal linkage; their addresses leave this file only through the
// table passed on here.
void RegisterRenderPassAttachmentBindings()
{
    RegisterInternalCallBlock(kAttachmentCalls);
}
