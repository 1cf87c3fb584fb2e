// Script calls of TovanWebRequest and its handlers. A wrapper's native-pointer field holds a handle
// of one of the tables below, never an address, so a destroyed or forged value raises "<class> has
// already been destroyed" instead of reaching freed memory. Raising unwinds past native frames
// without running destructors: every check runs before anything is converted or allocated, and
// calls that convert strings first raise from their outermost frame only.
#include "Modules/TovanWebRequest/WebRequestBindings.h"
#include "Modules/TovanWebRequest/WebRequestBindingSupport.h"
#include <cstring>
#include "Modules/TovanWebRequest/DownloadHandlerScript.h"
#include "Modules/TovanWebRequest/TovanWebRequest.h"
#include "Modules/TovanWebRequest/TovanWebRequestAsyncOperation.h"
#include "Runtime/Settings/AsyncOperationScriptReferences.h"
#include "Modules/TovanWebRequest/UploadHandler.h"
#include "Modules/TovanWebRequest/WebRequestError.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Runtime/Core/Containers/ScriptHandleTable.h"
#include "Runtime/Mono/ScriptHeldRecords.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
const char kWebAssembly[] = "TovanEngine.TovanWebRequestModule.dll";
const char kWebNamespace[] = "TovanEngine.Networking";

// The managed classes and methods the module calls, looked up on first use after each domain load.
struct WebRequestScriptCache
{
    bool built = false;
    ScriptingMethodPtr receiveData = nullptr;
    ScriptingMethodPtr getProgress = nullptr;
    ScriptingMethodPtr completeContent = nullptr;
    ScriptingMethodPtr receiveContentLength = nullptr;
    ScriptingClassPtr asyncOperationClass = nullptr;
    ScriptingMethodPtr redirectTo = nullptr;
};
// No lock guards the cache, so it must be used from the main thread, where managed code runs.
WebRequestScriptCache s_ScriptCache;

// The pointers belong to one domain and must not be used in the next. Assigning a fresh record
// also sets built to false, so the next use looks them up again.
void ClearWebRequestScriptCache() { s_ScriptCache = WebRequestScriptCache(); }
// The cache is rebuilt on first use after a domain load, not at the load itself.
void AfterWebRequestDomainSetup() {}

const WebRequestScriptCache& GetWebRequestScriptCache()
{
    if (s_ScriptCache.built)
        return s_ScriptCache;
    // Set before the lookups and whatever they find: a missing class or method stays null until
    // the cache is cleared, instead of being searched for again at each use.
    s_ScriptCache.built = true;
    s_ScriptCache.receiveData = FindScriptingMethod(kWebAssembly, kWebNamespace, "DownloadHandler", "ReceiveData");
    s_ScriptCache.getProgress = FindScriptingMethod(kWebAssembly, kWebNamespace, "DownloadHandler", "GetProgress");
    s_ScriptCache.completeContent = FindScriptingMethod(kWebAssembly, kWebNamespace, "DownloadHandler", "CompleteContent");
    s_ScriptCache.receiveContentLength = FindScriptingMethod(kWebAssembly, kWebNamespace, "DownloadHandler", "ReceiveContentLength");
    s_ScriptCache.asyncOperationClass = FindScriptingClass(kWebAssembly, kWebNamespace, "TovanWebRequestAsyncOperation");
    s_ScriptCache.redirectTo = GetScriptingMethod(kWebAssembly, "TovanEngineInternal", "WebRequestUtils", "RedirectTo");
    return s_ScriptCache;
}

// The redirect resolver that RegisterWebRequestBindings installs: asks the managed
// RedirectTo(base, location) for the next URL. It must be called on a thread that may run managed
// code.
core::string ResolveRedirectWithScript(const char* base, const char* location)
{
    ScriptingMethodPtr method = GetWebRequestScriptCache().redirectTo;
    // Without the managed method the location is used as it stands, which works only for an
    // absolute one.
    if (method == nullptr)
        return core::string(location, kMemWebRequest);
    ScriptingInvocation invocation(method);
    // The exception is taken below and logged there with the redirect prefix, so the invocation
    // must not log it as well.
    invocation.logExceptions = false;
    invocation.Arguments().AddString(base);
    invocation.Arguments().AddString(location);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, 0, "TovanWebRequest redirect failed: ", true);
        return core::string(kMemString);
    }
    // A null result ends like an exception, in an empty string: a managed failure does not leave
    // this function as an exception.
    return result != nullptr ? ScriptingStringToUtf8(reinterpret_cast<ScriptingStringPtr>(result)) : core::string(kMemString);
}

// ---- Handles ----------------------------------------------------------------------------------

ScriptHandleTable& RequestHandles()
{
    // Made on the first call. Each kind of record has a table of its own, so a resolved record,
    // which comes back untyped, can be cast to one known base.
    static ScriptHandleTable s_Table(kMemWebRequest);
    return s_Table;
}
ScriptHandleTable& UploadHandles()
{
    static ScriptHandleTable s_Table(kMemWebRequest);
    return s_Table;
}
ScriptHandleTable& DownloadHandles()
{
    static ScriptHandleTable s_Table(kMemWebRequest);
    return s_Table;
}

ScriptHandle WrapperHandle(ScriptingObjectPtr wrapper)
{
    // The field is read as a number and never dereferenced here. A null wrapper becomes the null
    // handle, so Resolve needs no null check of its own.
    return wrapper != nullptr ? ScriptHandle(reinterpret_cast<uintptr_t>(GetScriptingObjectCachedPtr(wrapper))) : kNullScriptHandle;
}

void* Resolve(ScriptHandleTable& table, ScriptingObjectPtr wrapper)
{
    ScriptHandleStatus status;
    // The status is discarded: callers get a record or null, and turn null into an exception or
    // into doing nothing.
    return table.Resolve(WrapperHandle(wrapper), status);
}

void Adopt(ScriptHandleTable& table, ScriptingObjectPtr wrapper, void* record)
{
    // The table keeps a bare pointer and no reference is added. The creator's reference passes to
    // the handle, and the destroy functions below drop it when they release the handle.
    SetScriptingObjectCachedPtr(wrapper, reinterpret_cast<void*>(uintptr_t(table.Register(record))));
}

TovanWebRequest& RequestOrRaise(ScriptingObjectPtr self)
{
    TovanWebRequest* request = static_cast<TovanWebRequest*>(Resolve(RequestHandles(), self));
    // The raise does not return, so the dereference below is reached only with a live record.
    if (request == nullptr)
        RaiseNullReferenceException("TovanWebRequest has already been destroyed");
    return *request;
}

TovanWebRequest& ModifiableOrRaise(ScriptingObjectPtr self, const char* message)
{
    // Destroyed is tested before already sent, so a disposed request raises the null-reference
    // exception whatever state it was in. IsModifiable turns false at Begin, before the state
    // leaves Created, which keeps setters from changing what the steps are reading.
    TovanWebRequest& request = RequestOrRaise(self);
    if (!request.IsModifiable())
        RaiseInvalidOperationException("%s", message);
    return request;
}

// The record is cast to the base the table stores and then checked for the wanted kind. A live
// handler of another kind raises the same exception as a destroyed one: a buffer call on a script
// handler's wrapper gets "DownloadHandlerBuffer has already been destroyed".
template<class Handler>
Handler& DownloadOrRaise(ScriptingObjectPtr self, const char* className)
{
    Handler* handler = dynamic_cast<Handler*>(static_cast<DownloadHandler*>(Resolve(DownloadHandles(), self)));
    if (handler == nullptr)
        RaiseNullReferenceException("%s has already been destroyed", className);
    return *handler;
}

UploadHandlerRaw& UploadOrRaise(ScriptingObjectPtr self)
{
    UploadHandlerRaw* handler = dynamic_cast<UploadHandlerRaw*>(static_cast<UploadHandler*>(Resolve(UploadHandles(), self)));
    if (handler == nullptr)
        RaiseNullReferenceException("UploadHandlerRaw has already been destroyed");
    return *handler;
}

ScriptingArrayPtr CopyToByteArray(const uint8_t* data, uint64_t length)
{
    // Managed arrays count in int32, so longer data is cut: 3,000,000,000 bytes give an array of
    // 2,147,483,647. Length 0 gives an empty array, not null, and skips the copy because there is
    // no element 0 to take the address of.
    const int32_t count = length > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(length);
    ScriptingArrayPtr array = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonByte), 1, count);
    if (count > 0 && data != nullptr)
        memcpy(GetScriptingArrayElementPtr(array, 0, 1), data, size_t(count));
    return array;
}

// ---- The script download handler over its managed object -------------------------------------

class ManagedDownloadHandlerScript final : public DownloadHandlerScript
{
public:
    // The handle is strong; left unreleased, it would keep the script's array alive after the
    // handler is gone.
    ~ManagedDownloadHandlerScript() override { m_Preallocated.Release(); }

    void OnBindScriptingObject(void* object) override
    {
        // Binding to nothing ends in the disposed state: no method pointers, and the handler is
        // not added to the module's script handlers.
        if (object == nullptr)
        {
            WarningString("DownloadHandlerScript::OnBindScriptingObject - bound to NULL scripting object");
            OnDispose();
            return;
        }
        const WebRequestScriptCache& cache = GetWebRequestScriptCache();
        ScriptingClassPtr klass = GetScriptingObjectClass(static_cast<ScriptingObjectPtr>(object));
        // The cached base-class method serves only as a test that the managed class was found. The
        // pointer kept is looked up from the object's own class, so that a script's override is
        // the one called.
        m_ReceiveData = cache.receiveData != nullptr ? FindScriptingMethodInHierarchy("ReceiveData", klass, nullptr) : nullptr;
        m_GetProgress = cache.getProgress != nullptr ? FindScriptingMethodInHierarchy("GetProgress", klass, nullptr) : nullptr;
        m_ReceiveContentLength = cache.receiveContentLength != nullptr ? FindScriptingMethodInHierarchy("ReceiveContentLength", klass, nullptr) : nullptr;
        m_CompleteContent = cache.completeContent != nullptr ? FindScriptingMethodInHierarchy("CompleteContent", klass, nullptr) : nullptr;
        GetWebRequestModule().AddScriptHandler(this);
    }

    void OnDispose() override
    {
        // With the pointers cleared, later length, data and completion calls answer true without
        // entering managed code, and progress answers 0.
        m_ReceiveData = m_GetProgress = m_ReceiveContentLength = m_CompleteContent = nullptr;
        DownloadHandlerScript::OnDispose();
    }

    void SetPreallocatedBuffer(ScriptingArrayPtr array)
    {
        // The old array is let go and the length set to 0 before the null test, so passing null
        // returns the handler to a new array for each chunk. The strong handle taken below keeps
        // the script's array alive between chunks.
        m_Preallocated.Release();
        m_PreallocatedLength = 0;
        if (array == nullptr)
            return;
        m_Preallocated.AcquireStrong(array);
        m_PreallocatedLength = GetScriptingArrayLength(array);
    }

protected:
    bool ScriptReceiveContentLength(uint32_t length) override
    {
        // A managed class without the method accepts any length. When there is one, its return
        // value is not looked at: only an exception turns the answer to false.
        if (m_ReceiveContentLength == nullptr)
            return true;
        ScriptingInvocation invocation(m_ReceiveContentLength);
        invocation.target = Object();
        invocation.Arguments().AddInt(int32_t(length));
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        return exception == nullptr;
    }

    uint8_t* ScriptChunkBuffer(uint32_t wanted, uint32_t& capacity) override
    {
        ScriptingArrayPtr array = static_cast<ScriptingArrayPtr>(m_Preallocated.GetTarget());
        // A preallocated array is reused for each chunk; a missing or empty one is replaced by a
        // new array of the wanted size. The capacity is the array's real length and may be less
        // than wanted: 1,024 bytes preallocated and 4,096 wanted give 1,024, so the caller must
        // fill no more than that. A capacity of 0 goes with a null buffer.
        if (array == nullptr || m_PreallocatedLength <= 0)
            array = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonByte), 1, int32_t(wanted));
        m_Chunk = array;
        capacity = uint32_t(GetScriptingArrayLength(array));
        return capacity > 0 ? static_cast<uint8_t*>(GetScriptingArrayElementPtr(array, 0, 1)) : nullptr;
    }

    bool ScriptReceiveData(uint32_t length) override
    {
        if (m_ReceiveData == nullptr)
            return true;
        ScriptingInvocation invocation(m_ReceiveData);
        invocation.target = Object();
        // The script gets the whole array, which may be longer than the data in it; the length
        // passed next says how many bytes count.
        invocation.Arguments().AddArray(m_Chunk);
        invocation.Arguments().AddInt(int32_t(length));
        ScriptingExceptionPtr exception = nullptr;
        const bool taken = invocation.InvokeBool(&exception);
        // A bare pointer does not keep the array alive, so it is dropped as soon as the data is
        // delivered; ScriptChunkBuffer sets it again for the next chunk.
        m_Chunk = nullptr;
        // The script refuses the data by returning false, and an exception counts as a refusal
        // too.
        return exception == nullptr && taken;
    }

    bool ScriptCompleteContent() override
    {
        // As for the content length, a missing method counts as success and only an exception as
        // failure.
        if (m_CompleteContent == nullptr)
            return true;
        ScriptingInvocation invocation(m_CompleteContent);
        invocation.target = Object();
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        return exception == nullptr;
    }

    float ScriptGetProgress() const override
    {
        if (m_GetProgress == nullptr)
            return 0.0f;
        ScriptingInvocation invocation(m_GetProgress);
        // The const_cast is needed because Object() goes through the non-const GetScriptingObject;
        // the handler is not changed.
        invocation.target = const_cast<ManagedDownloadHandlerScript*>(this)->Object();
        ScriptingExceptionPtr exception = nullptr;
        const float progress = invocation.InvokeFloat(&exception);
        // The negated comparison catches NaN as well: NaN and -0.2 give 0, 1.5 gives 1, and 0.4
        // passes unchanged.
        if (exception != nullptr || !(progress > 0.0f))
            return 0.0f;
        return progress > 1.0f ? 1.0f : progress;
    }

private:
    // The object BindHandler bound, read from its handle at each call rather than kept as a
    // pointer, which could go stale once the handle is released.
    ScriptingObjectPtr Object() { return static_cast<ScriptingObjectPtr>(GetScriptingObject().GetTarget()); }

    ScriptingMethodPtr m_ReceiveData = nullptr;
    ScriptingMethodPtr m_GetProgress = nullptr;
    ScriptingMethodPtr m_ReceiveContentLength = nullptr;
    ScriptingMethodPtr m_CompleteContent = nullptr;
    ScriptingGCHandle m_Preallocated;
    int32_t m_PreallocatedLength = 0;
    // The chunk array between its filling and its delivery (no managed allocation comes between).
    ScriptingArrayPtr m_Chunk = nullptr;
};

// ---- Handler creation and destruction ---------------------------------------------------------

template<class Handler>
void BindHandler(ScriptHandleTable& table, ScriptingObjectPtr self, Handler* handler)
{
    // The wrapper gets its handle first, so whatever resolves the wrapper during
    // OnBindScriptingObject already finds the handler. The handler's creation reference goes with
    // the handle.
    Adopt(table, self, handler);
    ScriptingGCHandle& holder = handler->GetScriptingObject();
    // A handler bound earlier is disposed and lets go of its old object before it takes the new
    // one.
    if (holder.HasHandle())
    {
        handler->OnDispose();
        holder.Release();
    }
    // The strong handle keeps the wrapper from being collected, and so from being finalized, while
    // the handler holds it. It is also where the request's handler getters find the wrapper again.
    holder.AcquireStrong(self);
    handler->OnBindScriptingObject(self);
}

// Drops the wrapper's share in a handler: the table entry, the handle on the managed object and
// one reference. A request that still holds the handler keeps the native object in memory,
// detached from its script object. A handle released before resolves to null, so a second call
// does nothing.
template<class Handler>
void DestroyHandlerOnMainThread(ScriptHandleTable& table, ScriptHandle handle)
{
    ScriptHandleStatus status;
    Handler* handler = static_cast<Handler*>(table.Resolve(handle, status));
    if (handler == nullptr)
        return;
    // Released before OnDispose, so that a script call made during the disposal no longer finds
    // the handler.
    table.Release(handle);
    if (handler->GetScriptingObject().HasHandle())
    {
        handler->OnDispose();
        handler->GetScriptingObject().Release();
    }
    handler->Release();
}

// The pointer argument carries a handle number, not an address, to fit the one-argument callback
// that QueueMainThreadRelease and ReleaseEveryHandle work with.
void DestroyUploadByHandle(void* handle) { DestroyHandlerOnMainThread<UploadHandler>(UploadHandles(), ScriptHandle(uintptr_t(handle))); }
void DestroyDownloadByHandle(void* handle) { DestroyHandlerOnMainThread<DownloadHandler>(DownloadHandles(), ScriptHandle(uintptr_t(handle))); }

// Dispose and the finalizer both come here, in either order; the field is cleared first, and from
// the finalizer thread the handler goes on the main thread, which owns the tables.
void DestroyFromScript(ScriptingObjectPtr self, void (*destroy)(void*))
{
    const ScriptHandle handle = WrapperHandle(self);
    // An empty field means that an earlier Dispose or finalizer has been here.
    if (handle == kNullScriptHandle)
        return;
    SetScriptingObjectCachedPtr(self, nullptr);
    // The handle is queued, not the wrapper, which may have been collected by the time the main
    // thread gets to it. If the handle has been released meanwhile, the destroy function finds
    // nothing and returns.
    if (IsMainThread())
        destroy(reinterpret_cast<void*>(uintptr_t(handle)));
    else
        QueueMainThreadRelease(destroy, reinterpret_cast<void*>(uintptr_t(handle)));
}

void UploadHandler_InternalCreateRaw(ScriptingObjectPtr self, ScriptingArrayPtr data)
{
    RaiseNullReferenceIfNull(self);
    // Null and empty differ: null makes a handler without payload, whose Read answers kReadError,
    // while an array of length 0 raises.
    if (data != nullptr && GetScriptingArrayLength(data) < 1)
        RaiseArgumentException("Cannot create a data handler without payload data");
    const int32_t length = data != nullptr ? GetScriptingArrayLength(data) : 0;
    // Element 0 is asked for only when there is one. The constructor copies the bytes, so later
    // changes to the script's array do not reach the body.
    UploadHandlerRaw* handler = TOVAN_NEW(UploadHandlerRaw, kMemWebRequest)(length > 0 ? GetScriptingArrayElementPtr(data, 0, 1) : nullptr, size_t(length));
    BindHandler(UploadHandles(), self, handler);
}

void UploadHandler_InternalDestroy(ScriptingObjectPtr self) { DestroyFromScript(self, &DestroyUploadByHandle); }

ScriptingArrayPtr UploadHandlerRaw_InternalGetData(ScriptingObjectPtr self)
{
    UploadHandlerRaw& handler = UploadOrRaise(self);
    return CopyToByteArray(handler.GetData() != nullptr ? handler.GetData() + (handler.GetSize() - handler.GetRemaining()) : nullptr, handler.GetRemaining());
}

float UploadHandlerRaw_InternalGetProgress(ScriptingObjectPtr self) { return UploadOrRaise(self).GetProgress(); }

ScriptingStringPtr UploadHandlerRaw_InternalGetContentType(ScriptingObjectPtr self)
{
    return CreateScriptingString(UploadOrRaise(self).GetContentType().c_str());
}

void UploadHandlerRaw_InternalSetContentType(ScriptingObjectPtr self, ScriptingStringPtr type)
{
    UploadHandlerRaw& handler = UploadOrRaise(self);
    // The converted string is a temporary that lasts to the end of the statement, long enough for
    // SetContentType to copy it. A null type is stored as empty text.
    handler.SetContentType(type != nullptr ? ScriptingStringToUtf8(type).c_str() : "");
}

void DownloadHandler_InternalCreateBuffer(ScriptingObjectPtr self)
{
    RaiseNullReferenceIfNull(self);
    // The explicit template argument makes the table record a DownloadHandler pointer, the type
    // that lookups in this table cast back to.
    BindHandler<DownloadHandler>(DownloadHandles(), self, TOVAN_NEW(DownloadHandlerBuffer, kMemWebRequest)());
}

void DownloadHandler_InternalCreateScript(ScriptingObjectPtr self)
{
    RaiseNullReferenceIfNull(self);
    BindHandler<DownloadHandler>(DownloadHandles(), self, TOVAN_NEW(ManagedDownloadHandlerScript, kMemWebRequest)());
}

// Reports failure by its result instead of raising, because the converted path is a native string
// whose destructor has to run. The caller raises once this frame is gone.
bool CreateFileHandler(ScriptingObjectPtr self, ScriptingStringPtr path)
{
    DownloadHandlerVFS* handler = TOVAN_NEW(DownloadHandlerVFS, kMemWebRequest)();
    if (!handler->Open(ScriptingStringToUtf8(path).c_str()))
    {
        // The handler is not in the table or bound to the wrapper yet, so dropping the creator's
        // reference is all the cleanup there is.
        handler->Release();
        return false;
    }
    BindHandler<DownloadHandler>(DownloadHandles(), self, handler);
    return true;
}

void DownloadHandler_InternalCreateVFS(ScriptingObjectPtr self, ScriptingStringPtr path)
{
    RaiseNullReferenceIfNull(self);
    RaiseNullReferenceIfNull(path);
    if (!CreateFileHandler(self, path))
    {
        // The exception is built in a statement of its own, so that the temporary path string is
        // destroyed before the raise unwinds past this frame.
        ScriptingExceptionPtr exception = CreateArgumentException("Failed to create file %s", ScriptingStringToUtf8(path).c_str());
        RaiseScriptingException(exception);
    }
}

void DownloadHandler_InternalDestroy(ScriptingObjectPtr self) { DestroyFromScript(self, &DestroyDownloadByHandle); }

// Asked for by the base class, so a live handler of any kind passes the cast; the calls for one
// kind below name their own class.
bool DownloadHandler_get_isDone(ScriptingObjectPtr self) { return DownloadOrRaise<DownloadHandler>(self, "DownloadHandler").IsDone(); }

ScriptingStringPtr DownloadHandler_GetContentType(ScriptingObjectPtr self)
{
    DownloadHandler& handler = DownloadOrRaise<DownloadHandler>(self, "DownloadHandler");
    return CreateScriptingString(handler.GetContentType().c_str());
}

ScriptingArrayPtr DownloadHandlerBuffer_InternalGetData(ScriptingObjectPtr self)
{
    DownloadHandlerBuffer& handler = DownloadOrRaise<DownloadHandlerBuffer>(self, "DownloadHandlerBuffer");
    // Each call makes a new managed copy, so a script that needs the bytes repeatedly should keep
    // the array.
    return CopyToByteArray(handler.GetData(), handler.GetDataLength());
}

void DownloadHandlerScript_InternalSetPreallocatedBuffer(ScriptingObjectPtr self, ScriptingArrayPtr array)
{
    // Of the handlers created here, only those from InternalCreateScript pass this cast; the array
    // belongs to the managed subclass, not to DownloadHandlerScript.
    DownloadOrRaise<ManagedDownloadHandlerScript>(self, "DownloadHandlerScript").SetPreallocatedBuffer(array);
}

bool DownloadHandlerFile_get_removeFileOnAbort(ScriptingObjectPtr self)
{
    // The managed DownloadHandlerFile is served by the native DownloadHandlerVFS, which is the
    // name the exception shows.
    return DownloadOrRaise<DownloadHandlerVFS>(self, "DownloadHandlerVFS").GetRemoveFileOnAbort();
}

void DownloadHandlerFile_set_removeFileOnAbort(ScriptingObjectPtr self, bool remove)
{
    DownloadOrRaise<DownloadHandlerVFS>(self, "DownloadHandlerVFS").SetRemoveFileOnAbort(remove);
}

// ---- TovanWebRequest --------------------------------------------------------------------------

void ReleaseRequestByHandle(void* handle)
{
    ScriptHandleStatus status;
    const ScriptHandle value = ScriptHandle(uintptr_t(handle));
    TovanWebRequest* request = static_cast<TovanWebRequest*>(RequestHandles().Resolve(value, status));
    // Released before, for example by the shutdown when the finalizer runs late.
    if (request == nullptr)
        return;
    RequestHandles().Release(value);
    // Releasing alone might not end the request, since its async operation holds a reference of
    // its own. Abort stops it when the script lets go, and needs the main thread, which
    // DestroyFromScript provides.
    request->Abort();
    request->Release();
}

void TovanWebRequest_InternalCreate(ScriptingObjectPtr self)
{
    RaiseNullReferenceIfNull(self);
    TovanWebRequest* request = GetWebRequestModule().CreateWebRequest();
    if (request == nullptr)
    {
        ErrorString("Unable to initialize TovanWebRequest");
        return;
    }
    // The reference CreateWebRequest made for its creator now belongs to the handle;
    // ReleaseRequestByHandle drops it.
    Adopt(RequestHandles(), self, request);
}

void TovanWebRequest_InternalDestroy(ScriptingObjectPtr self) { DestroyFromScript(self, &ReleaseRequestByHandle); }

ScriptingObjectPtr TovanWebRequest_InternalBegin(ScriptingObjectPtr self)
{
    // A second send is refused before the operation is allocated, because the raise would leave
    // the operation behind.
    TovanWebRequest& request = ModifiableOrRaise(self, "TovanWebRequest has already been sent; cannot begin sending the request again");
    ScriptingClassPtr klass = GetWebRequestScriptCache().asyncOperationClass;
    TovanWebRequestAsyncOperation* operation = TOVAN_NEW(TovanWebRequestAsyncOperation, kMemWebRequest)(&request);
    // Attached before Begin, because the queued steps may end the request on other threads before
    // this function goes on, and its completion runs through the operation.
    request.SetAsyncOperation(operation);
    const int32_t error = request.Begin();
    // Results 0 and 1 go on as sent. For a higher one the operation is detached and its first
    // reference dropped before the raise, since nothing after the raise runs.
    if (error > 1)
    {
        request.SetAsyncOperation(nullptr);
        operation->Release();
        RaiseInvalidOperationException("%s", GetWebRequestErrorText(error));
    }
    // The managed object is made after sending. If its class or the object is missing, the request
    // still runs and the script gets null, with nothing to wait on.
    ScriptingObjectPtr wrapper = klass != nullptr ? CreateScriptingObject(klass) : nullptr;
    if (wrapper == nullptr)
    {
        // No wrapper will drop the first reference, so it goes here; the request keeps the
        // operation alive through the reference SetAsyncOperation took.
        operation->Release();
        return nullptr;
    }
    // The wrapper holds the operation's first reference; its finalizer drops it.
    AdoptOperationForScript(wrapper, operation);
    return wrapper;
}

// Needs a live request but not a modifiable one: an abort may come before, during or after the
// sending.
void TovanWebRequest_InternalAbort(ScriptingObjectPtr self) { RequestOrRaise(self).Abort(); }

int32_t TovanWebRequest_InternalGetMethod(ScriptingObjectPtr self) { return RequestOrRaise(self).GetMethod(); }

void TovanWebRequest_InternalSetMethod(ScriptingObjectPtr self, int32_t method)
{
    ModifiableOrRaise(self, "TovanWebRequest has already been sent and its request method can no longer be altered").SetMethod(method);
}

ScriptingStringPtr TovanWebRequest_InternalGetCustomMethod(ScriptingObjectPtr self)
{
    return CreateScriptingString(RequestOrRaise(self).GetCustomMethod().c_str());
}

// The string converts only after the checks; a request whose state changed meanwhile (it cannot
// here, every call runs on the main thread) would raise 31.
void TovanWebRequest_InternalSetCustomMethod(ScriptingObjectPtr self, ScriptingStringPtr verb)
{
    TovanWebRequest& request = ModifiableOrRaise(self, "TovanWebRequest has already been sent and its request method can no longer be altered");
    // Raised before the conversion, so that no native string is alive when the raise unwinds.
    RaiseNullReferenceIfNull(verb);
    request.SetCustomMethod(ScriptingStringToUtf8(verb).c_str());
}

ScriptingStringPtr TovanWebRequest_InternalGetUrl(ScriptingObjectPtr self) { return CreateScriptingString(RequestOrRaise(self).GetUrl().c_str()); }

void TovanWebRequest_InternalSetUrl(ScriptingObjectPtr self, ScriptingStringPtr url)
{
    TovanWebRequest& request = ModifiableOrRaise(self, "TovanWebRequest has already been sent and its URL cannot be altered");
    // A null URL is stored as empty text instead of raising, unlike a null custom method or
    // header.
    request.SetUrl(url != nullptr ? ScriptingStringToUtf8(url).c_str() : "");
}

// Gives the two converted strings a frame of their own: they are destroyed when it returns, so the
// caller can raise on the error code without leaking them.
int32_t SetHeaderFromScript(TovanWebRequest& request, ScriptingStringPtr name, ScriptingStringPtr value)
{
    const core::string nameText = ScriptingStringToUtf8(name);
    const core::string valueText = ScriptingStringToUtf8(value);
    return request.SetRequestHeader(nameText.c_str(), valueText.c_str());
}

void TovanWebRequest_InternalSetRequestHeader(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingStringPtr value)
{
    TovanWebRequest& request = ModifiableOrRaise(self, "TovanWebRequest has already been sent and its request headers cannot be altered");
    RaiseNullReferenceIfNull(name);
    RaiseNullReferenceIfNull(value);
    const int32_t error = SetHeaderFromScript(request, name, value);
    if (error != 0)
        RaiseInvalidOperationException("%s", GetWebRequestErrorText(error));
}

ScriptingStringPtr FindHeaderValue(const HttpHeaders* headers, ScriptingStringPtr name)
{
    // Null stands for each kind of miss: no response yet, a null name, or a header that is not
    // there. None of them raises.
    if (headers == nullptr || name == nullptr)
        return nullptr;
    const core::string* value = headers->Find(ScriptingStringToUtf8(name).c_str());
    return value != nullptr ? CreateScriptingString(value->c_str()) : nullptr;
}

ScriptingStringPtr TovanWebRequest_GetRequestHeader(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return FindHeaderValue(&RequestOrRaise(self).GetRequestHeaders(), name);
}

ScriptingStringPtr TovanWebRequest_GetResponseHeader(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return FindHeaderValue(RequestOrRaise(self).GetResponseHeaders(), name);
}

ScriptingArrayPtr TovanWebRequest_InternalGetResponseHeaderKeys(ScriptingObjectPtr self)
{
    TovanWebRequest& request = RequestOrRaise(self);
    DownloadHandler* download = request.GetDownloadHandler();
    // Keys are given once the request is done, or earlier when its download handler is already
    // receiving data. Without a download handler the script gets null until the end.
    if (!request.IsDone() && (download == nullptr || !download->IsReceivingData()))
        return nullptr;
    const HttpHeaders* headers = request.GetResponseHeaders();
    if (headers == nullptr || headers->Count() == 0)
        return nullptr;
    // The elements are string references, hence the pointer size. Keys keep the order of the
    // headers, so key i names header i.
    ScriptingArrayPtr keys = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonString), sizeof(void*), int32_t(headers->Count()));
    for (size_t i = 0; i < headers->Count(); ++i)
        SetScriptingArrayStringElement(keys, int32_t(i), CreateScriptingString(headers->At(i).name.c_str()));
    return keys;
}

int64_t TovanWebRequest_get_responseCode(ScriptingObjectPtr self) { return RequestOrRaise(self).GetResponseCode(); }

// The two states whose result is an error to show. Done is left out, so a request that ended well
// reports none.
bool IsFailedState(int32_t state) { return state == kWebRequestNetworkError || state == kWebRequestHttpError; }

int32_t TovanWebRequest_InternalGetError(ScriptingObjectPtr self)
{
    TovanWebRequest& request = RequestOrRaise(self);
    // The state decides: outside the two failed states the answer is 0, whatever the result holds.
    return IsFailedState(request.GetState()) ? request.GetResult() : 0;
}

ScriptingStringPtr TovanWebRequest_get_error(ScriptingObjectPtr self)
{
    TovanWebRequest& request = RequestOrRaise(self);
    // Null rather than empty text means no error, which lets a script test for null.
    const char* text = IsFailedState(request.GetState()) ? GetWebRequestErrorText(request.GetResult()) : nullptr;
    return text != nullptr ? CreateScriptingString(text) : nullptr;
}

bool TovanWebRequest_get_isModifiable(ScriptingObjectPtr self) { return RequestOrRaise(self).IsModifiable(); }
bool TovanWebRequest_get_isDone(ScriptingObjectPtr self) { return RequestOrRaise(self).IsDone(); }
bool TovanWebRequest_get_isNetworkError(ScriptingObjectPtr self) { return RequestOrRaise(self).GetState() == kWebRequestNetworkError; }
bool TovanWebRequest_get_isHttpError(ScriptingObjectPtr self) { return RequestOrRaise(self).GetState() == kWebRequestHttpError; }

float TovanWebRequest_get_uploadProgress(ScriptingObjectPtr self)
{
    TovanWebRequest& request = RequestOrRaise(self);
    // -1 tells a request not yet sent from one that is sent but has moved nothing, which reads 0
    // or more. It ends at Begin, not at the first byte, because IsModifiable turns false there
    // while the state is still Created.
    return request.IsModifiable() ? -1.0f : request.GetUploadProgress();
}

float TovanWebRequest_get_downloadProgress(ScriptingObjectPtr self)
{
    TovanWebRequest& request = RequestOrRaise(self);
    return request.IsModifiable() ? -1.0f : request.GetDownloadProgress();
}

uint64_t TovanWebRequest_get_uploadedBytes(ScriptingObjectPtr self) { return RequestOrRaise(self).GetUploadedBytes(); }
uint64_t TovanWebRequest_get_downloadedBytes(ScriptingObjectPtr self) { return RequestOrRaise(self).GetDownloadedBytes(); }
int32_t TovanWebRequest_get_redirectLimit(ScriptingObjectPtr self) { return RequestOrRaise(self).GetRedirectLimiter().GetLimit(); }

void TovanWebRequest_set_redirectLimit(ScriptingObjectPtr self, int32_t limit)
{
    TovanWebRequest& request = ModifiableOrRaise(self, "TovanWebRequest has already been sent and its redirect limit cannot be altered");
    // Too high a limit is an argument error that names the maximum; whatever else SetLimit refuses
    // comes back as a code and raises an invalid operation.
    if (limit > RedirectLimiter::kMaxLimit)
        RaiseArgumentException("Cannot set a redirect limit higher than %d redirects", int(RedirectLimiter::kMaxLimit));
    const int32_t error = request.GetRedirectLimiter().SetLimit(limit);
    if (error != 0)
        RaiseInvalidOperationException("%s", GetWebRequestErrorText(error));
}

bool TovanWebRequest_get_chunkedTransfer(ScriptingObjectPtr self) { return RequestOrRaise(self).GetChunkedTransfer(); }

void TovanWebRequest_set_chunkedTransfer(ScriptingObjectPtr self, bool chunked)
{
    ModifiableOrRaise(self, "TovanWebRequest has already been sent and its chunked transfer encoding setting cannot be altered").SetChunkedTransfer(chunked);
}

bool TovanWebRequest_get_useHttpContinue(ScriptingObjectPtr self) { return RequestOrRaise(self).GetUseHttpContinue(); }

void TovanWebRequest_set_useHttpContinue(ScriptingObjectPtr self, bool use)
{
    ModifiableOrRaise(self, "TovanWebRequest has already been sent and its 100-Continue setting cannot be altered").SetUseHttpContinue(use);
}

// Whole seconds, rounded down: 1,500 ms set by a native client reads as 1.
int32_t TovanWebRequest_get_timeout(ScriptingObjectPtr self) { return int32_t(RequestOrRaise(self).GetTimeoutMs() / 1000); }

void TovanWebRequest_set_timeout(ScriptingObjectPtr self, int32_t seconds)
{
    // A negative timeout is stored as 0. The widening comes before the multiplication, because
    // 3,000,000 seconds make 3,000,000,000 ms, too many for an int32.
    ModifiableOrRaise(self, "TovanWebRequest has already been sent; cannot modify the timeout").SetTimeoutMs(int64_t(seconds > 0 ? seconds : 0) * 1000);
}

ScriptingObjectPtr HandlerWrapperOrRaise(ScriptingGCHandle& holder, const char* className)
{
    // A request can hold a handler whose wrapper is disposed: its reference keeps the native
    // object, but DestroyHandlerOnMainThread has released the handle on the managed one. The
    // target is then null and the script gets the exception.
    ScriptingObjectPtr wrapper = static_cast<ScriptingObjectPtr>(holder.GetTarget());
    if (wrapper == nullptr)
        RaiseNullReferenceException("%s has already been destroyed", className);
    return wrapper;
}

ScriptingObjectPtr TovanWebRequest_get_uploadHandler(ScriptingObjectPtr self)
{
    UploadHandler* handler = RequestOrRaise(self).GetUploadHandler();
    // Null means that the request has no handler; a handler whose wrapper is gone raises instead.
    return handler != nullptr ? HandlerWrapperOrRaise(handler->GetScriptingObject(), "UploadHandler") : nullptr;
}

ScriptingObjectPtr TovanWebRequest_get_downloadHandler(ScriptingObjectPtr self)
{
    DownloadHandler* handler = RequestOrRaise(self).GetDownloadHandler();
    return handler != nullptr ? HandlerWrapperOrRaise(handler->GetScriptingObject(), "DownloadHandler") : nullptr;
}

void TovanWebRequest_set_uploadHandler(ScriptingObjectPtr self, ScriptingObjectPtr handler)
{
    TovanWebRequest& request = ModifiableOrRaise(self, "TovanWebRequest has already been sent; cannot modify the upload handler");
    UploadHandler* native = static_cast<UploadHandler*>(Resolve(UploadHandles(), handler));
    // A null argument is allowed and goes on as no handler. A wrapper that no longer resolves must
    // raise, or it would silently be taken for null.
    if (handler != nullptr && native == nullptr)
        RaiseNullReferenceException("UploadHandler has already been destroyed");
    // The request takes a reference of its own, so disposing the wrapper while the request runs
    // does not free the body source.
    request.SetUploadHandler(native);
}

void TovanWebRequest_set_downloadHandler(ScriptingObjectPtr self, ScriptingObjectPtr handler)
{
    TovanWebRequest& request = ModifiableOrRaise(self, "TovanWebRequest has already been sent; cannot modify the download handler");
    DownloadHandler* native = static_cast<DownloadHandler*>(Resolve(DownloadHandles(), handler));
    // As for the upload handler, null is accepted and only a wrapper without a live handler
    // raises.
    if (handler != nullptr && native == nullptr)
        RaiseNullReferenceException("DownloadHandler has already been destroyed");
    request.SetDownloadHandler(native);
}

// The adjacent literals join into the full managed name. The cast erases the function's type, so
// the compiler cannot compare it with the managed declaration: a changed parameter has to be
// changed on both sides.
#define WEB_CALL(className, name, function) {"TovanEngine.Networking." className "::" name, reinterpret_cast<const void*>(function)}
// Builds the name and the function from one word: REQUEST_CALL(get_isDone) gives
// "TovanEngine.Networking.TovanWebRequest::get_isDone" and TovanWebRequest_get_isDone. A function
// without that prefix cannot be listed this way.
#define REQUEST_CALL(name) WEB_CALL("TovanWebRequest", #name, TovanWebRequest_##name)
// The null pair closes the table, so new entries go before it.
const InternalCallEntry kWebRequestCalls[] = {
    WEB_CALL("UploadHandler", "InternalCreateRaw", UploadHandler_InternalCreateRaw),
    WEB_CALL("UploadHandler", "InternalDestroy", UploadHandler_InternalDestroy),
    WEB_CALL("UploadHandlerRaw", "InternalGetData", UploadHandlerRaw_InternalGetData),
    WEB_CALL("UploadHandlerRaw", "InternalGetProgress", UploadHandlerRaw_InternalGetProgress),
    WEB_CALL("UploadHandlerRaw", "InternalGetContentType", UploadHandlerRaw_InternalGetContentType),
    WEB_CALL("UploadHandlerRaw", "InternalSetContentType", UploadHandlerRaw_InternalSetContentType),
    WEB_CALL("DownloadHandler", "InternalCreateBuffer", DownloadHandler_InternalCreateBuffer),
    WEB_CALL("DownloadHandler", "InternalCreateScript", DownloadHandler_InternalCreateScript),
    WEB_CALL("DownloadHandler", "InternalCreateVFS", DownloadHandler_InternalCreateVFS),
    WEB_CALL("DownloadHandler", "InternalDestroy", DownloadHandler_InternalDestroy),
    WEB_CALL("DownloadHandler", "get_isDone", DownloadHandler_get_isDone),
    WEB_CALL("DownloadHandler", "GetContentType", DownloadHandler_GetContentType),
    WEB_CALL("DownloadHandlerBuffer", "InternalGetData", DownloadHandlerBuffer_InternalGetData),
    WEB_CALL("DownloadHandlerScript", "InternalSetPreallocatedBuffer", DownloadHandlerScript_InternalSetPreallocatedBuffer),
    WEB_CALL("DownloadHandlerFile", "get_removeFileOnAbort", DownloadHandlerFile_get_removeFileOnAbort),
    WEB_CALL("DownloadHandlerFile", "set_removeFileOnAbort", DownloadHandlerFile_set_removeFileOnAbort),
    REQUEST_CALL(InternalCreate),
    REQUEST_CALL(InternalDestroy),
    REQUEST_CALL(InternalBegin),
    REQUEST_CALL(InternalAbort),
    REQUEST_CALL(InternalGetMethod),
    REQUEST_CALL(InternalSetMethod),
    REQUEST_CALL(InternalGetCustomMethod),
    REQUEST_CALL(InternalSetCustomMethod),
    REQUEST_CALL(InternalGetUrl),
    REQUEST_CALL(InternalSetUrl),
    REQUEST_CALL(InternalSetRequestHeader),
    REQUEST_CALL(GetRequestHeader),
    REQUEST_CALL(GetResponseHeader),
    REQUEST_CALL(InternalGetResponseHeaderKeys),
    REQUEST_CALL(get_responseCode),
    REQUEST_CALL(InternalGetError),
    REQUEST_CALL(get_error),
    REQUEST_CALL(get_isModifiable),
    REQUEST_CALL(get_isDone),
    REQUEST_CALL(get_isNetworkError),
    REQUEST_CALL(get_isHttpError),
    REQUEST_CALL(get_uploadProgress),
    REQUEST_CALL(get_downloadProgress),
    REQUEST_CALL(get_uploadedBytes),
    REQUEST_CALL(get_downloadedBytes),
    REQUEST_CALL(get_redirectLimit),
    REQUEST_CALL(set_redirectLimit),
    REQUEST_CALL(get_chunkedTransfer),
    REQUEST_CALL(set_chunkedTransfer),
    REQUEST_CALL(get_useHttpContinue),
    REQUEST_CALL(set_useHttpContinue),
    REQUEST_CALL(get_timeout),
    REQUEST_CALL(set_timeout),
    REQUEST_CALL(get_uploadHandler),
    REQUEST_CALL(get_downloadHandler),
    REQUEST_CALL(set_uploadHandler),
    REQUEST_CALL(set_downloadHandler),
    {nullptr, nullptr},
};
#undef REQUEST_CALL
#undef WEB_CALL
}

// Gives other handler modules access to the file's own table. It checks that the handle is live,
// not which kind the handler is; DownloadHandlerOrRaise adds that cast.
DownloadHandler* ResolveDownloadHandler(ScriptingObjectPtr wrapper)
{
    return static_cast<DownloadHandler*>(Resolve(DownloadHandles(), wrapper));
}

void BindDownloadHandler(ScriptingObjectPtr self, DownloadHandler* handler)
{
    // The caller's creation reference passes to the wrapper's handle, so the caller must not
    // release it afterwards. DownloadHandler's InternalDestroy then ends such a handler like the
    // ones created here.
    BindHandler<DownloadHandler>(DownloadHandles(), self, handler);
}

ScriptingArrayPtr CopyBytesToScriptingArray(const uint8_t* data, uint64_t length)
{
    // Keeps the limits of CopyToByteArray: data is cut at INT32_MAX bytes and length 0 gives an
    // empty array.
    return CopyToByteArray(data, length);
}

void ReleaseEveryHandle(ScriptHandleTable& table, void (*release)(void*))
{
    dynamic_array<ScriptHandle> handles(kMemTempAlloc);
    // The live handles are copied out first, because each release takes an entry from the table
    // being walked. A handle that has gone meanwhile resolves to null in the release function.
    table.GetLiveHandles(handles);
    for (ScriptHandle handle : handles)
        release(reinterpret_cast<void*>(uintptr_t(handle)));
}

// The runtime's shutdown: what script objects still hold goes, requests before the handlers they
// hold references of. A finalizer that runs later finds its handle released and does nothing.
void ReleaseWebRequestsHeldByScripts()
{
    // Takes the same path as a script's Dispose, so a request still running is aborted before its
    // handlers lose their managed objects.
    ReleaseEveryHandle(RequestHandles(), &ReleaseRequestByHandle);
    ReleaseEveryHandle(UploadHandles(), &DestroyUploadByHandle);
    ReleaseEveryHandle(DownloadHandles(), &DestroyDownloadByHandle);
}

void RegisterWebRequestBindings()
{
    RegisterInternalCallBlock(kWebRequestCalls);
    ReleaseScriptHeldRecordsAtShutdown(&ReleaseWebRequestsHeldByScripts);
    // Without the clearing callback, method pointers of an unloaded domain would still be called
    // after the next load.
    RegisterScriptingDomainCallbacks(&AfterWebRequestDomainSetup, &ClearWebRequestScriptCache);
    // Relative redirect locations depend on this resolver; without one they would be used
    // unresolved.
    SetWebRedirectResolver(&ResolveRedirectWithScript);
}
