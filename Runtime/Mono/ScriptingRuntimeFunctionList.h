#pragma once
// Every function of the scripting runtime the engine calls, in lookup order: return type, export
// name, parameters. All are required; the order only decides the order of the messages about
// missing exports. Names with "tovan" are provided by the engine's own runtime build (here the
// export shim in Runtime/Mono/Shim). Only the bridge's sources include this list.
#include <cstddef>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

#define TOVAN_SCRIPTING_RUNTIME_FUNCTIONS(X) \
    /* shutdown */ \
    X(void, mono_thread_suspend_all_other_threads, ()) \
    X(void, mono_thread_pool_cleanup, ()) \
    X(void, mono_threads_set_shutting_down, ()) \
    X(void, mono_runtime_set_shutting_down, ()) \
    X(int, mono_runtime_is_shutting_down, ()) \
    X(int, mono_domain_finalize, (MonoDomain* domain, uint32_t timeout)) \
    X(void, mono_runtime_cleanup, (MonoDomain* domain)) \
    X(MonoMethod*, mono_object_get_virtual_method, (MonoObject* object, MonoMethod* method)) \
    X(void, mono_verifier_set_mode, (int mode)) \
    X(void, mono_security_set_mode, (int mode)) \
    X(void, mono_add_internal_call, (const char* name, const void* function)) \
    /* JIT start, run and shutdown */ \
    X(void, mono_tovan_jit_cleanup, (MonoDomain* domain)) \
    X(MonoDomain*, mono_jit_init, (const char* file)) \
    X(MonoDomain*, mono_jit_init_version, (const char* rootDomainName, const char* runtimeVersion)) \
    X(int, mono_jit_exec, (MonoDomain* domain, MonoAssembly* assembly, int argc, char** argv)) \
    X(void*, mono_jit_info_get_code_start, (MonoJitInfo* info)) \
    X(int, mono_jit_info_get_code_size, (MonoJitInfo* info)) \
    X(MonoClass*, mono_class_from_name, (MonoImage* image, const char* nameSpace, const char* name)) \
    X(MonoClass*, mono_class_from_name_case, (MonoImage* image, const char* nameSpace, const char* name)) \
    X(MonoAssembly*, mono_domain_assembly_open, (MonoDomain* domain, const char* name)) \
    X(MonoDomain*, mono_domain_create_appdomain, (char* friendlyName, char* configurationFile)) \
    X(void, mono_domain_unload, (MonoDomain* domain)) \
    X(MonoObject*, mono_object_new, (MonoDomain* domain, MonoClass* klass)) \
    X(void, mono_runtime_object_init, (MonoObject* object)) \
    X(MonoObject*, mono_runtime_invoke, (MonoMethod* method, void* target, void** arguments, MonoObject** exception)) \
    X(void, mono_field_set_value, (MonoObject* object, MonoClassField* field, void* value)) \
    X(void, mono_field_get_value, (MonoObject* object, MonoClassField* field, void* value)) \
    X(uint32_t, mono_field_get_offset, (MonoClassField* field)) \
    X(MonoClassField*, mono_class_get_fields, (MonoClass* klass, void** iterator)) \
    X(MonoClass*, mono_class_get_nested_types, (MonoClass* klass, void** iterator)) \
    X(MonoMethod*, mono_class_get_methods, (MonoClass* klass, void** iterator)) \
    X(int, mono_class_get_userdata_offset, ()) \
    X(void*, mono_class_get_userdata, (MonoClass* klass)) \
    X(void, mono_class_set_userdata, (MonoClass* klass, void* userData)) \
    X(MonoDomain*, mono_domain_get, ()) \
    X(MonoDomain*, mono_get_root_domain, ()) \
    X(int32_t, mono_domain_get_id, (MonoDomain* domain)) \
    X(void, mono_assembly_foreach, (MonoAssemblyVisitor visitor, void* userData)) \
    X(void, mono_image_close, (MonoImage* image)) \
    X(void, mono_tovan_socket_security_enabled_set, (int enabled)) \
    X(const char*, mono_image_get_name, (MonoImage* image)) \
    X(MonoClass*, mono_get_object_class, ()) \
    X(void, mono_set_signal_chaining, (int chain)) \
    X(void, mono_tovan_runtime_set_main_args, (int argc, const char** argv)) \
    X(MonoObject*, mono_runtime_invoke_array, (MonoMethod* method, void* target, MonoArray* arguments, MonoObject** exception)) \
    X(char*, mono_array_addr_with_size, (MonoArray* array, int size, uintptr_t index)) \
    X(const char*, mono_field_get_name, (MonoClassField* field)) \
    X(MonoClass*, mono_field_get_parent, (MonoClassField* field)) \
    X(MonoType*, mono_field_get_type, (MonoClassField* field)) \
    X(int, mono_type_get_type, (MonoType* type)) \
    X(const char*, mono_method_get_name, (MonoMethod* method)) \
    X(char*, mono_method_full_name, (MonoMethod* method, int signature)) \
    X(MonoImage*, mono_assembly_get_image, (MonoAssembly* assembly)) \
    X(MonoClass*, mono_method_get_class, (MonoMethod* method)) \
    X(MonoClass*, mono_object_get_class, (MonoObject* object)) \
    X(MonoObject*, mono_object_isinst, (MonoObject* object, MonoClass* klass)) \
    X(int, mono_class_is_valuetype, (MonoClass* klass)) \
    X(int, mono_class_is_blittable, (MonoClass* klass)) \
    X(uint32_t, mono_signature_get_param_count, (MonoMethodSignature* signature)) \
    /* strings */ \
    X(char*, mono_string_to_utf8, (MonoString* string)) \
    X(MonoString*, mono_tovan_string_empty_wrapper, ()) \
    X(MonoString*, mono_string_new_wrapper, (const char* text)) \
    X(MonoString*, mono_string_new_len, (MonoDomain* domain, const char* text, uint32_t length)) \
    X(MonoString*, mono_string_from_utf16, (const uint16_t* text)) \
    X(MonoClass*, mono_class_get_parent, (MonoClass* klass)) \
    X(const char*, mono_class_get_namespace, (MonoClass* klass)) \
    X(int, mono_class_is_subclass_of, (MonoClass* klass, MonoClass* parent, int checkInterfaces)) \
    X(const char*, mono_class_get_name, (MonoClass* klass)) \
    X(char*, mono_type_get_name, (MonoType* type)) \
    X(MonoClass*, mono_type_get_class, (MonoType* type)) \
    /* exceptions */ \
    X(MonoException*, mono_exception_from_name_msg, (MonoImage* image, const char* nameSpace, const char* name, const char* message)) \
    X(MonoException*, mono_exception_from_name_two_strings, (MonoImage* image, const char* nameSpace, const char* name, MonoString* a, MonoString* b)) \
    X(MonoException*, mono_get_exception_argument_null, (const char* argument)) \
    X(void, mono_raise_exception, (MonoException* exception)) \
    X(MonoClass*, mono_get_exception_class, ()) \
    /* core library classes */ \
    X(MonoClass*, mono_get_array_class, ()) \
    X(MonoClass*, mono_get_string_class, ()) \
    X(MonoClass*, mono_get_boolean_class, ()) \
    X(MonoClass*, mono_get_byte_class, ()) \
    X(MonoClass*, mono_get_char_class, ()) \
    X(MonoClass*, mono_get_int16_class, ()) \
    X(MonoClass*, mono_get_int32_class, ()) \
    X(MonoClass*, mono_get_int64_class, ()) \
    X(MonoClass*, mono_get_single_class, ()) \
    X(MonoClass*, mono_get_double_class, ()) \
    /* arrays */ \
    X(MonoArray*, mono_array_new, (MonoDomain* domain, MonoClass* elementClass, uintptr_t length)) \
    X(MonoArray*, mono_tovan_array_new_2d, (MonoDomain* domain, MonoClass* elementClass, uint64_t size0, uint64_t size1)) \
    X(MonoArray*, mono_tovan_array_new_3d, (MonoDomain* domain, MonoClass* elementClass, uint64_t size0, uint64_t size1, uint64_t size2)) \
    X(MonoClass*, mono_array_class_get, (MonoClass* elementClass, uint32_t rank)) \
    X(int32_t, mono_class_array_element_size, (MonoClass* klass)) \
    X(MonoReflectionType*, mono_type_get_object, (MonoDomain* domain, MonoType* type)) \
    X(int, mono_class_is_generic, (MonoClass* klass)) \
    X(int, mono_class_is_inflated, (MonoClass* klass)) \
    X(int, tovan_mono_method_is_generic, (MonoMethod* method)) \
    X(int, tovan_mono_method_is_inflated, (MonoMethod* method)) \
    /* threads */ \
    X(MonoThread*, mono_thread_attach, (MonoDomain* domain)) \
    X(void, mono_thread_detach, (MonoThread* thread)) \
    X(void, mono_thread_exit, ()) \
    X(MonoThread*, mono_thread_current, ()) \
    X(void, mono_thread_set_main, (MonoThread* thread)) \
    X(void, mono_set_find_plugin_callback, (MonoFindPluginCallback callback)) \
    X(void, mono_security_enable_core_clr, ()) \
    X(void, mono_security_set_core_clr_platform_callback, (MonoCoreClrPlatformCallback callback)) \
    X(void, mono_runtime_unhandled_exception_policy_set, (int policy)) \
    X(MonoClass*, mono_class_get_nesting_type, (MonoClass* klass)) \
    X(MonoVTable*, mono_class_vtable, (MonoDomain* domain, MonoClass* klass)) \
    X(MonoReflectionMethod*, mono_method_get_object, (MonoDomain* domain, MonoMethod* method, MonoClass* refClass)) \
    X(MonoMethodSignature*, mono_method_signature, (MonoMethod* method)) \
    X(MonoType*, mono_signature_get_params, (MonoMethodSignature* signature, void** iterator)) \
    X(MonoType*, mono_signature_get_return_type, (MonoMethodSignature* signature)) \
    X(MonoType*, mono_class_get_type, (MonoClass* klass)) \
    /* debugger */ \
    X(void, mono_debug_init, (int format)) \
    X(int, mono_is_debugger_attached, ()) \
    X(void*, mono_debug_open_image_from_memory, (MonoImage* image, const uint8_t* data, int size)) \
    X(uint32_t, mono_field_get_flags, (MonoClassField* field)) \
    X(MonoImage*, mono_image_open_from_data_full, (char* data, uint32_t size, int needCopy, int* status, int refOnly)) \
    X(MonoImage*, mono_image_open_from_data_with_name, (char* data, uint32_t size, int needCopy, int* status, int refOnly, const char* name)) \
    /* assemblies */ \
    X(MonoAssembly*, mono_assembly_load_from, (MonoImage* image, const char* name, int* status)) \
    X(int, mono_assembly_fill_assembly_name, (MonoImage* image, MonoAssemblyName* name)) \
    X(char*, mono_stringify_assembly_name, (MonoAssemblyName* name)) \
    X(int, mono_assembly_name_parse, (const char* text, MonoAssemblyName* name)) \
    X(MonoAssembly*, mono_assembly_loaded, (MonoAssemblyName* name)) \
    X(int, mono_image_get_table_rows, (MonoImage* image, int table)) \
    X(MonoClass*, mono_tovan_class_get, (MonoImage* image, uint32_t typeToken)) \
    X(int, mono_metadata_signature_equal, (MonoMethodSignature* a, MonoMethodSignature* b)) \
    X(MonoObject*, mono_value_box, (MonoDomain* domain, MonoClass* klass, void* value)) \
    X(MonoImage*, mono_class_get_image, (MonoClass* klass)) \
    X(int, mono_signature_is_instance, (MonoMethodSignature* signature)) \
    X(MonoMethod*, mono_method_get_last_managed, ()) \
    X(MonoClass*, mono_get_enum_class, ()) \
    X(MonoType*, mono_class_get_byref_type, (MonoClass* klass)) \
    X(void, mono_field_static_get_value, (MonoVTable* vtable, MonoClassField* field, void* value)) \
    X(void, mono_tovan_set_embeddinghostname, (const char* name)) \
    X(void, mono_set_assemblies_path_null_separated, (const char* paths)) \
    /* GC handles */ \
    X(uint32_t, mono_gchandle_new, (MonoObject* object, int pinned)) \
    X(MonoObject*, mono_gchandle_get_target, (uint32_t handle)) \
    X(uint32_t, mono_gchandle_new_weakref, (MonoObject* object, int trackResurrection)) \
    X(int, mono_gchandle_is_in_domain, (uint32_t handle, MonoDomain* domain)) \
    X(MonoObject*, mono_assembly_get_object, (MonoDomain* domain, MonoAssembly* assembly)) \
    X(void, mono_gchandle_free, (uint32_t handle)) \
    /* stack walking, delegates, source locations */ \
    X(void, mono_stack_walk, (MonoStackWalkVisitor visitor, void* userData)) \
    X(char*, mono_pmip, (void* address)) \
    X(MonoObject*, mono_runtime_delegate_invoke, (MonoObject* delegate, void** arguments, MonoObject** exception)) \
    X(MonoJitInfo*, mono_jit_info_table_find, (MonoDomain* domain, void* address)) \
    X(MonoDebugSourceLocation*, mono_debug_lookup_source_location, (MonoMethod* method, uint32_t address, MonoDomain* domain)) \
    X(void, mono_debug_free_source_location, (MonoDebugSourceLocation* location)) \
    X(MonoProperty*, mono_class_get_properties, (MonoClass* klass, void** iterator)) \
    X(MonoMethod*, mono_property_get_get_method, (MonoProperty* property)) \
    X(MonoObject*, mono_object_new_alloc_specific, (MonoVTable* vtable)) \
    X(MonoObject*, mono_object_new_specific, (MonoVTable* vtable)) \
    /* garbage collector */ \
    X(void, mono_gc_collect, (int generation)) \
    X(void*, mono_threads_enter_gc_unsafe_region, (void** stackData)) \
    X(void, mono_threads_exit_gc_unsafe_region, (void* cookie, void** stackData)) \
    X(int, mono_gc_max_generation, ()) \
    X(int64_t, mono_gc_get_used_size, ()) \
    X(int64_t, mono_gc_get_heap_size, ()) \
    X(void, mono_gc_wbarrier_generic_store, (void* slot, MonoObject* value)) \
    /* images, assemblies, enums, sizes, tokens, interfaces, members by name */ \
    X(MonoAssembly*, mono_image_get_assembly, (MonoImage* image)) \
    X(MonoAssembly*, mono_assembly_open, (const char* path, int* status)) \
    X(int, mono_class_is_enum, (MonoClass* klass)) \
    X(MonoType*, mono_class_enum_basetype, (MonoClass* klass)) \
    X(int32_t, mono_class_instance_size, (MonoClass* klass)) \
    X(unsigned, mono_object_get_size, (MonoObject* object)) \
    X(uint32_t, mono_class_get_type_token, (MonoClass* klass)) \
    X(const char*, mono_image_get_filename, (MonoImage* image)) \
    X(MonoAssembly*, mono_assembly_load_from_full, (MonoImage* image, const char* name, int* status, int refOnly)) \
    X(MonoClass*, mono_class_get_interfaces, (MonoClass* klass, void** iterator)) \
    X(void, mono_assembly_close, (MonoAssembly* assembly)) \
    X(MonoProperty*, mono_class_get_property_from_name, (MonoClass* klass, const char* name)) \
    X(MonoMethod*, mono_class_get_method_from_name, (MonoClass* klass, const char* name, int parameterCount)) \
    X(MonoClass*, mono_class_from_mono_type, (MonoType* type)) \
    X(int, mono_class_get_rank, (MonoClass* klass)) \
    X(MonoClass*, mono_class_get_element_class, (MonoClass* klass)) \
    X(int, mono_tovan_class_is_interface, (MonoClass* klass)) \
    X(int, mono_tovan_class_is_abstract, (MonoClass* klass)) \
    X(int32_t, mono_array_element_size, (MonoClass* arrayClass)) \
    /* domains, main entry, core library */ \
    X(int, mono_domain_set, (MonoDomain* domain, int force)) \
    X(void, mono_tovan_domain_set_config, (MonoDomain* domain, const char* baseDirectory, const char* configFile)) \
    X(void, mono_thread_push_appdomain_ref, (MonoDomain* domain)) \
    X(void, mono_thread_pop_appdomain_ref, ()) \
    X(int, mono_runtime_exec_main, (MonoMethod* method, MonoArray* arguments, MonoObject** exception)) \
    X(MonoImage*, mono_get_corlib, ()) \
    X(MonoClassField*, mono_class_get_field_from_name, (MonoClass* klass, const char* name)) \
    X(uint32_t, mono_class_get_flags, (MonoClass* klass)) \
    /* options and configuration */ \
    X(uint32_t, mono_parse_default_optimizations, (const char* text)) \
    X(void, mono_set_defaults, (int verboseLevel, uint32_t optimizations)) \
    X(void, mono_config_parse, (const char* file)) \
    X(void, mono_set_dirs, (const char* assemblyDirectory, const char* configDirectory)) \
    X(void, mono_set_break_policy, (MonoBreakPolicyCallback policy)) \
    X(void, mono_jit_parse_options, (int argc, char** argv)) \
    /* unboxing; custom attributes */ \
    X(void*, mono_object_unbox, (MonoObject* object)) \
    X(MonoObject*, mono_custom_attrs_get_attr, (MonoCustomAttrInfo* info, MonoClass* attributeClass)) \
    X(MonoArray*, mono_custom_attrs_construct, (MonoCustomAttrInfo* info)) \
    X(int, mono_custom_attrs_has_attr, (MonoCustomAttrInfo* info, MonoClass* attributeClass)) \
    X(MonoCustomAttrInfo*, mono_custom_attrs_from_field, (MonoClass* klass, MonoClassField* field)) \
    X(MonoCustomAttrInfo*, mono_custom_attrs_from_method, (MonoMethod* method)) \
    X(MonoCustomAttrInfo*, mono_custom_attrs_from_class, (MonoClass* klass)) \
    X(MonoCustomAttrInfo*, mono_custom_attrs_from_assembly, (MonoAssembly* assembly)) \
    X(MonoArray*, mono_reflection_get_custom_attrs_by_type, (MonoObject* object, MonoClass* attributeClass, void* error)) \
    X(void, mono_custom_attrs_free, (MonoCustomAttrInfo* info)) \
    /* loader errors, native-library fallback, print hook */ \
    X(MonoException*, mono_tovan_loader_get_last_error_and_error_prepare_exception, ()) \
    X(void*, mono_dl_fallback_register, (MonoDlFallbackLoad load, MonoDlFallbackSymbol symbol, MonoDlFallbackClose close, void* userData)) \
    X(void, mono_dl_fallback_unregister, (void* handler)) \
    /* the native imports of each assembly as it loads */ \
    X(void, mono_install_assembly_load_hook, (MonoAssemblyLoadFunc func, void* userData)) \
    X(const MonoTableInfo*, mono_image_get_table_info, (MonoImage* image, int tableId)) \
    X(int, mono_table_info_get_rows, (const MonoTableInfo* table)) \
    X(uint32_t, mono_metadata_decode_row_col, (const MonoTableInfo* table, int row, unsigned column)) \
    X(const char*, mono_metadata_string_heap, (MonoImage* image, uint32_t index)) \
    X(void, mono_dllmap_insert, (MonoImage* assembly, const char* dll, const char* func, const char* targetDll, const char* targetFunc)) \
    X(void, mono_tovan_set_vprintf_func, (void* printFunction)) \
    /* heap liveness */ \
    X(void, mono_tovan_liveness_stop_gc_world, ()) \
    X(void, mono_tovan_liveness_finalize, (void* state)) \
    X(void, mono_tovan_liveness_start_gc_world, ()) \
    X(void, mono_tovan_liveness_free_struct, (void* state)) \
    X(void*, mono_tovan_liveness_calculation_begin, (MonoClass* filter, int maxObjects, MonoLivenessReport report, void* userData, MonoLivenessWorldHook onWorldStop, MonoLivenessWorldHook onWorldStart)) \
    X(void, mono_tovan_liveness_calculation_end, (void* state)) \
    X(void, mono_tovan_liveness_calculation_from_root, (MonoObject* root, void* state)) \
    X(void, mono_tovan_liveness_calculation_from_statics, (void* state)) \
    /* reflection method handle, freeing runtime text, tracing */ \
    X(MonoMethod*, tovan_mono_reflection_method_get_method, (MonoReflectionMethod* method)) \
    X(void, mono_tovan_g_free, (void* memory)) \
    X(void, mono_trace_set_level_string, (const char* level)) \
    X(void, mono_trace_set_mask_string, (const char* mask))
