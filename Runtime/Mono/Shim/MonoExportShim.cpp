// The engine's own build of the scripting runtime: Debian's Boehm-collector Mono 6.8, to which
// this library links, plus the exports that build lacks. Each is mapped onto public Mono calls;
// where Mono has no public equivalent the export is a documented no-op. The bridge opens this
// library by name and resolves every runtime function through it (the library's dependencies
// answer the standard names).
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include "Runtime/Mono/ScriptingRuntimeFunctionList.h"

extern "C" {
// The runtime's signatures of every export the engine resolves.
#define TOVAN_DECLARE_EXPORT(returnType, name, parameters) returnType name parameters;
TOVAN_SCRIPTING_RUNTIME_FUNCTIONS(TOVAN_DECLARE_EXPORT)
#undef TOVAN_DECLARE_EXPORT

// Public Mono calls the shim maps onto.
void mono_jit_cleanup(MonoDomain* domain);
int mono_runtime_set_main_args(int argc, char* argv[]);
MonoString* mono_string_empty_wrapper(void);
MonoArray* mono_array_new_full(MonoDomain* domain, MonoClass* arrayClass, uintptr_t* lengths, intptr_t* lowerBounds);
void* mono_method_get_generic_container(MonoMethod* method);
MonoClass* mono_class_get(MonoImage* image, uint32_t typeToken);
void mono_set_assemblies_path(const char* path);
void mono_domain_set_config(MonoDomain* domain, const char* baseDirectory, const char* configFile);
void mono_free(void* memory);
typedef void (*MonoLogCallback)(const char* domain, const char* level, const char* message, int32_t fatal, void* userData);
typedef void (*MonoPrintCallback)(const char* text, int32_t isStandardOutput);
void mono_trace_set_log_handler(MonoLogCallback callback, void* userData);
void mono_trace_set_printerr_handler(MonoPrintCallback callback);
}

#define TOVAN_SHIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// Element-type codes and flags of the runtime's metadata.
const int kTypeI1 = 0x04, kTypeR8 = 0x0d, kTypePointer = 0x0f, kTypeValueType = 0x11, kTypeGenericInstance = 0x15;
const int kTypeNativeInt = 0x18, kTypeNativeUInt = 0x19;
const uint32_t kFieldStatic = 0x10;
const uint32_t kTypeAttributeInterface = 0x20, kTypeAttributeAbstract = 0x80;

// Class user data lives in a side table: Debian's runtime has no slot for it in its classes.
std::mutex s_UserDataMutex;
std::unordered_map<MonoClass*, void*>& UserData()
{
    static std::unordered_map<MonoClass*, void*> s_UserData;
    return s_UserData;
}

int ClassTypeKind(MonoClass* klass)
{
    return mono_type_get_type(mono_class_get_type(klass));
}

bool IsBlittableKind(int kind)
{
    return (kind >= kTypeI1 && kind <= kTypeR8) || kind == kTypePointer || kind == kTypeNativeInt || kind == kTypeNativeUInt;
}

MonoArray* NewMultiDimensionalArray(MonoDomain* domain, MonoClass* elementClass, uintptr_t* lengths, uint32_t rank)
{
    return mono_array_new_full(domain, mono_array_class_get(elementClass, rank), lengths, nullptr);
}
}

// Shutdown steps the public interface does not offer: the JIT clean-up does what is needed.
TOVAN_SHIM_EXPORT void mono_thread_suspend_all_other_threads() {}
TOVAN_SHIM_EXPORT void mono_thread_pool_cleanup() {}
TOVAN_SHIM_EXPORT void mono_threads_set_shutting_down() {}
// This runtime build has no verifier or security modes to set: its default is what is wanted.
TOVAN_SHIM_EXPORT void mono_verifier_set_mode(int) {}
TOVAN_SHIM_EXPORT void mono_security_set_mode(int) {}
TOVAN_SHIM_EXPORT void mono_tovan_socket_security_enabled_set(int) {}
TOVAN_SHIM_EXPORT void mono_tovan_jit_cleanup(MonoDomain* domain) { mono_jit_cleanup(domain); }

// -1 tells the bridge to go through the accessors below.
TOVAN_SHIM_EXPORT int mono_class_get_userdata_offset() { return -1; }

TOVAN_SHIM_EXPORT void* mono_class_get_userdata(MonoClass* klass)
{
    std::lock_guard<std::mutex> lock(s_UserDataMutex);
    auto found = UserData().find(klass);
    return found != UserData().end() ? found->second : nullptr;
}

TOVAN_SHIM_EXPORT void mono_class_set_userdata(MonoClass* klass, void* userData)
{
    std::lock_guard<std::mutex> lock(s_UserDataMutex);
    UserData()[klass] = userData;
}

TOVAN_SHIM_EXPORT void mono_tovan_runtime_set_main_args(int argc, const char** argv)
{
    mono_runtime_set_main_args(argc, const_cast<char**>(argv));
}

// A value type whose instance fields are all numbers, pointers or such value types.
TOVAN_SHIM_EXPORT int mono_class_is_blittable(MonoClass* klass)
{
    if (!mono_class_is_valuetype(klass))
        return 0;
    if (mono_class_is_enum(klass))
        return 1;
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
    {
        if ((mono_field_get_flags(field) & kFieldStatic) != 0)
            continue;
        MonoType* type = mono_field_get_type(field);
        int kind = mono_type_get_type(type);
        if (kind == kTypeValueType)
        {
            MonoClass* fieldClass = mono_class_from_mono_type(type);
            if (fieldClass == klass || !mono_class_is_blittable(fieldClass))
                return 0;
        }
        else if (!IsBlittableKind(kind))
            return 0;
    }
    return 1;
}

TOVAN_SHIM_EXPORT MonoString* mono_tovan_string_empty_wrapper() { return mono_string_empty_wrapper(); }

TOVAN_SHIM_EXPORT MonoArray* mono_tovan_array_new_2d(MonoDomain* domain, MonoClass* elementClass, uint64_t size0, uint64_t size1)
{
    uintptr_t lengths[2] = { size0, size1 };
    return NewMultiDimensionalArray(domain, elementClass, lengths, 2);
}

TOVAN_SHIM_EXPORT MonoArray* mono_tovan_array_new_3d(MonoDomain* domain, MonoClass* elementClass, uint64_t size0, uint64_t size1, uint64_t size2)
{
    uintptr_t lengths[3] = { size0, size1, size2 };
    return NewMultiDimensionalArray(domain, elementClass, lengths, 3);
}

// A generic type definition: a generic name ("List`1") on a class that is not an instance.
TOVAN_SHIM_EXPORT int mono_class_is_generic(MonoClass* klass)
{
    return strchr(mono_class_get_name(klass), '`') != nullptr && ClassTypeKind(klass) != kTypeGenericInstance;
}

TOVAN_SHIM_EXPORT int mono_class_is_inflated(MonoClass* klass) { return ClassTypeKind(klass) == kTypeGenericInstance; }

TOVAN_SHIM_EXPORT int tovan_mono_method_is_generic(MonoMethod* method) { return mono_method_get_generic_container(method) != nullptr; }

// Methods of an instantiated generic class are instances of their definitions. An instantiated
// generic method has no generic container, so it is never taken for a definition either.
TOVAN_SHIM_EXPORT int tovan_mono_method_is_inflated(MonoMethod* method) { return mono_class_is_inflated(mono_method_get_class(method)); }

// The runtime looks native libraries up itself; the engine's fallback handler covers the data
// folder. No public call takes a plug-in callback.
TOVAN_SHIM_EXPORT void mono_set_find_plugin_callback(MonoFindPluginCallback) {}
// The runtime's default keeps the process alive on an unhandled exception in a thread.
TOVAN_SHIM_EXPORT void mono_runtime_unhandled_exception_policy_set(int) {}
// The layout of an assembly name is private to the runtime: nothing is parsed.
TOVAN_SHIM_EXPORT int mono_assembly_name_parse(const char*, MonoAssemblyName*) { return 0; }
TOVAN_SHIM_EXPORT MonoClass* mono_tovan_class_get(MonoImage* image, uint32_t typeToken) { return mono_class_get(image, typeToken); }
TOVAN_SHIM_EXPORT void mono_tovan_set_embeddinghostname(const char*) {}

TOVAN_SHIM_EXPORT void mono_set_assemblies_path_null_separated(const char* paths)
{
    std::string joined;
    for (const char* path = paths; *path != '\0'; path += strlen(path) + 1)
    {
        if (!joined.empty())
            joined += ':';
        joined += path;
    }
    mono_set_assemblies_path(joined.c_str());
}

TOVAN_SHIM_EXPORT int mono_gchandle_is_in_domain(uint32_t handle, MonoDomain* domain)
{
    MonoObject* target = mono_gchandle_get_target(handle);
    return target == nullptr || mono_domain_get() == domain;
}

TOVAN_SHIM_EXPORT int mono_tovan_class_is_interface(MonoClass* klass) { return (mono_class_get_flags(klass) & kTypeAttributeInterface) != 0; }
TOVAN_SHIM_EXPORT int mono_tovan_class_is_abstract(MonoClass* klass) { return (mono_class_get_flags(klass) & kTypeAttributeAbstract) != 0; }

TOVAN_SHIM_EXPORT void mono_tovan_domain_set_config(MonoDomain* domain, const char* baseDirectory, const char* configFile)
{
    mono_domain_set_config(domain, baseDirectory, configFile);
}

// Domain references only matter to a runtime that unloads domains under running threads.
TOVAN_SHIM_EXPORT void mono_thread_push_appdomain_ref(MonoDomain*) {}
TOVAN_SHIM_EXPORT void mono_thread_pop_appdomain_ref() {}

// The public interface keeps no last loader error: a general type-load exception stands for it.
TOVAN_SHIM_EXPORT MonoException* mono_tovan_loader_get_last_error_and_error_prepare_exception()
{
    return mono_exception_from_name_msg(mono_get_corlib(), "System", "TypeLoadException", "The runtime could not load a member's signature");
}

// The print hook: the runtime's log messages (warnings, error reports such as a script's
// FailFast) and its error-stream prints go through the engine's vprintf-form function instead of
// straight to the standard error. A fatal message still ends the process, as the runtime's own
// writer does. A null function keeps what was installed last.
namespace
{
typedef int (*EnginePrintFunction)(const char* format, va_list args);
std::atomic<EnginePrintFunction> s_EnginePrint { nullptr };

void PrintThroughEngine(const char* format, ...)
{
    EnginePrintFunction print = s_EnginePrint.load();
    if (print == nullptr)
        return;
    va_list args;
    va_start(args, format);
    print(format, args);
    va_end(args);
}

// The message as the runtime's own writer prints it, one line.
void ForwardLogMessage(const char*, const char*, const char* message, int32_t fatal, void*)
{
    PrintThroughEngine("%s\n", message != nullptr ? message : "");
    if (fatal != 0)
        abort();
}

void ForwardErrorPrint(const char* text, int32_t)
{
    PrintThroughEngine("%s", text != nullptr ? text : "");
}
}

TOVAN_SHIM_EXPORT void mono_tovan_set_vprintf_func(void* printFunction)
{
    if (printFunction == nullptr)
        return;
    s_EnginePrint.store(reinterpret_cast<EnginePrintFunction>(printFunction));
    mono_trace_set_log_handler(ForwardLogMessage, nullptr);
    mono_trace_set_printerr_handler(ForwardErrorPrint);
}

// Heap liveness: MonoLivenessShim.cpp.

// A reflection method object holds its runtime method right after the object header.
TOVAN_SHIM_EXPORT MonoMethod* tovan_mono_reflection_method_get_method(MonoReflectionMethod* method)
{
    if (method == nullptr)
        return nullptr;
    MonoMethod* result;
    memcpy(&result, reinterpret_cast<const char*>(method) + 16, sizeof(result));
    return result;
}

TOVAN_SHIM_EXPORT void mono_tovan_g_free(void* memory) { mono_free(memory); }
