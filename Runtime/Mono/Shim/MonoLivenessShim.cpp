// Heap liveness for the unused-asset collection: which managed objects of a given class (the
// engine's Object) are reachable from chosen roots and from static fields. Debian's runtime has
// no such walk, so the shim follows references itself through the public reflection interface:
// every reference field of an object (inside structs and arrays of structs too), each element of
// reference arrays, one visit per object, with an explicit work list. Reachable objects of the
// class are reported in batches to the caller's function.
//
// Statics are read from every class of the loaded images that is not a generic definition.
// Statics of generic instances (List<T>-style classes closed over a type argument) are not
// walked: the runtime's public interface cannot enumerate the instantiations it has made.
//
// Runs on the main thread while the caller holds everything else still; the collector is Boehm's
// and does not move objects, so addresses stay valid during the walk.
#include <cstdint>
#include <unordered_map>
#include <vector>
#include "Runtime/Mono/ScriptingRuntimeFunctionList.h"

extern "C" {
#define TOVAN_DECLARE_LIVENESS_IMPORT(returnType, name, parameters) returnType name parameters;
TOVAN_SCRIPTING_RUNTIME_FUNCTIONS(TOVAN_DECLARE_LIVENESS_IMPORT)
#undef TOVAN_DECLARE_LIVENESS_IMPORT
uintptr_t mono_array_length(MonoArray* array);
MonoClass* mono_class_get(MonoImage* image, uint32_t typeToken);
int32_t mono_class_value_size(MonoClass* klass, uint32_t* alignment);
MonoClass* mono_class_get_nesting_type(MonoClass* klass);
void* mono_vtable_get_static_field_data(MonoVTable* vtable);
}

#define TOVAN_LIVENESS_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// Element-type codes of the runtime's metadata.
const int kLivenessTypeValueType = 0x11, kLivenessTypeClass = 0x12, kLivenessTypeArray = 0x14;
const int kLivenessTypeGenericInstance = 0x15, kLivenessTypeObject = 0x1c, kLivenessTypeSingleArray = 0x1d;
const uint32_t kFieldAttributeStatic = 0x10, kFieldAttributeLiteral = 0x40;
const int kTypeDefinitionTable = 2;
const uint32_t kTypeDefinitionToken = 0x02000000;
// Managed objects start with the vtable and the sync block; a struct's field offsets count them.
const uint32_t kObjectHeaderSize = 2 * sizeof(void*);
const size_t kReportBatchSize = 1024;

// What the walk needs of a class: where its instances hold references, and whether its objects
// are reported.
struct ClassLayout
{
    std::vector<uint32_t> referenceOffsets;
    bool reported = false;
    bool isArray = false;
    bool elementIsReference = false;
    int32_t elementSize = 0;
    // For arrays of structs: the reference offsets inside one element.
    std::vector<uint32_t> elementReferenceOffsets;
};

// The objects visited so far: open addressing over addresses, kept under half full.
class VisitedObjects
{
public:
    explicit VisitedObjects(size_t expected)
    {
        size_t capacity = 1024;
        while (capacity < 2 * expected)
            capacity *= 2;
        m_Slots.assign(capacity, nullptr);
    }

    // True when the object was not there yet.
    bool Insert(MonoObject* object)
    {
        if (2 * (m_Count + 1) > m_Slots.size())
            Grow();
        return InsertInto(m_Slots, object);
    }

private:
    bool InsertInto(std::vector<MonoObject*>& slots, MonoObject* object)
    {
        const size_t mask = slots.size() - 1;
        // Objects are at least 16-byte aligned: the low bits carry nothing.
        size_t i = (uintptr_t(object) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;
        for (;; i = (i + 1) & mask)
        {
            if (slots[i] == object)
                return false;
            if (slots[i] == nullptr)
            {
                slots[i] = object;
                ++m_Count;
                return true;
            }
        }
    }

    void Grow()
    {
        std::vector<MonoObject*> old(m_Slots.size() * 2, nullptr);
        old.swap(m_Slots);
        m_Count = 0;
        for (MonoObject* object : old)
            if (object != nullptr)
                InsertInto(m_Slots, object);
    }

    std::vector<MonoObject*> m_Slots;
    size_t m_Count = 0;
};

struct LivenessState
{
    LivenessState(MonoClass* f, MonoLivenessReport r, void* u, size_t expected) : filter(f), report(r), userData(u), visited(expected) {}

    MonoClass* filter;
    MonoLivenessReport report;
    void* userData;
    VisitedObjects visited;
    std::vector<MonoObject*> pending;
    std::vector<MonoObject*> batch;
    std::unordered_map<MonoClass*, ClassLayout> layouts;
    // Objects of one class tend to come together: the last layout looked up.
    MonoClass* lastClass = nullptr;
    const ClassLayout* lastLayout = nullptr;
};

bool IsReferenceType(MonoType* type)
{
    switch (mono_type_get_type(type))
    {
    case kLivenessTypeClass:
    case kLivenessTypeObject:
    case kLivenessTypeArray:
    case kLivenessTypeSingleArray:
        return true;
    case kLivenessTypeGenericInstance:
        return !mono_class_is_valuetype(mono_class_from_mono_type(type));
    default:
        return false;
    }
}

bool IsStructType(MonoType* type)
{
    int kind = mono_type_get_type(type);
    return kind == kLivenessTypeValueType || (kind == kLivenessTypeGenericInstance && mono_class_is_valuetype(mono_class_from_mono_type(type)));
}

// The reference offsets of the instance fields of the class and its bases; struct fields are
// flattened. `base` is where the class's field offsets count from (0 for objects, minus the
// header for a struct stored inline). Enums and primitives hold no references.
void CollectReferenceOffsets(MonoClass* klass, int64_t base, std::vector<uint32_t>& offsets, int depth)
{
    if (depth > 64)
        return;
    for (MonoClass* c = klass; c != nullptr; c = mono_class_get_parent(c))
    {
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(c, &iterator))
        {
            if ((mono_field_get_flags(field) & kFieldAttributeStatic) != 0)
                continue;
            MonoType* type = mono_field_get_type(field);
            int64_t offset = base + int64_t(mono_field_get_offset(field));
            if (IsReferenceType(type))
                offsets.push_back(uint32_t(offset));
            else if (IsStructType(type))
            {
                MonoClass* structClass = mono_class_from_mono_type(type);
                if (structClass != klass)
                    CollectReferenceOffsets(structClass, offset - kObjectHeaderSize, offsets, depth + 1);
            }
        }
        if (mono_class_is_valuetype(c))
            break;
    }
}

const ClassLayout& GetLayout(LivenessState& state, MonoClass* klass)
{
    if (klass == state.lastClass)
        return *state.lastLayout;
    state.lastClass = klass;
    auto found = state.layouts.find(klass);
    if (found != state.layouts.end())
    {
        state.lastLayout = &found->second;
        return found->second;
    }
    ClassLayout layout;
    layout.reported = state.filter != nullptr && mono_class_is_subclass_of(klass, state.filter, 0) != 0;
    if (mono_class_get_rank(klass) > 0)
    {
        layout.isArray = true;
        MonoClass* element = mono_class_get_element_class(klass);
        layout.elementSize = mono_class_array_element_size(element);
        layout.elementIsReference = !mono_class_is_valuetype(element);
        if (!layout.elementIsReference)
            CollectReferenceOffsets(element, -int64_t(kObjectHeaderSize), layout.elementReferenceOffsets, 0);
    }
    else
        CollectReferenceOffsets(klass, 0, layout.referenceOffsets, 0);
    state.lastLayout = &state.layouts.emplace(klass, std::move(layout)).first->second;
    return *state.lastLayout;
}

void FlushReports(LivenessState& state)
{
    if (!state.batch.empty() && state.report != nullptr)
        state.report(state.batch.data(), int(state.batch.size()), state.userData);
    state.batch.clear();
}

void Reach(LivenessState& state, MonoObject* object)
{
    if (object != nullptr && state.visited.Insert(object))
        state.pending.push_back(object);
}

MonoObject* ReadReference(const char* address)
{
    MonoObject* value;
    __builtin_memcpy(&value, address, sizeof(value));
    return value;
}

void VisitObject(LivenessState& state, MonoObject* object)
{
    const ClassLayout& layout = GetLayout(state, mono_object_get_class(object));
    if (layout.reported)
    {
        state.batch.push_back(object);
        if (state.batch.size() == kReportBatchSize)
            FlushReports(state);
    }
    const char* bytes = reinterpret_cast<const char*>(object);
    if (!layout.isArray)
    {
        for (uint32_t offset : layout.referenceOffsets)
            Reach(state, ReadReference(bytes + offset));
        return;
    }
    if (!layout.elementIsReference && layout.elementReferenceOffsets.empty())
        return;
    MonoArray* array = reinterpret_cast<MonoArray*>(object);
    uintptr_t length = mono_array_length(array);
    if (length == 0)
        return;
    const char* elements = mono_array_addr_with_size(array, layout.elementSize, 0);
    for (uintptr_t i = 0; i < length; ++i)
    {
        const char* element = elements + i * uintptr_t(layout.elementSize);
        if (layout.elementIsReference)
            Reach(state, ReadReference(element));
        else
            for (uint32_t offset : layout.elementReferenceOffsets)
                Reach(state, ReadReference(element + offset));
    }
}

void Drain(LivenessState& state)
{
    while (!state.pending.empty())
    {
        MonoObject* object = state.pending.back();
        state.pending.pop_back();
        VisitObject(state, object);
    }
    FlushReports(state);
}

// Reads a static field's value into `value` (zeroed by the caller). Ordinary statics are read in
// place from the class's static data: the runtime's mono_field_static_get_value makes a handle on
// the calling thread's handle stack each time and never pops it, so every walk left one handle per
// static field on the main thread; the collector pushes each full chunk of that stack as one
// mark-stack entry and aborts once they outnumber its mark stack. Thread and context statics
// (offset -1: the runtime keeps them per thread) still go through the runtime, which leaves one
// handle each: a few classes have them, against thousands of ordinary statics.
void ReadStaticField(MonoVTable* vtable, MonoClassField* field, void* value, size_t size)
{
    const uint32_t offset = mono_field_get_offset(field);
    if (offset == UINT32_MAX)
    {
        mono_field_static_get_value(vtable, field, value);
        return;
    }
    if (const char* data = static_cast<const char*>(mono_vtable_get_static_field_data(vtable)))
        __builtin_memcpy(value, data + offset, size);
}

// A static struct is read whole, then walked like an inline struct.
void ReachFromStaticField(LivenessState& state, MonoVTable* vtable, MonoClassField* field)
{
    MonoType* type = mono_field_get_type(field);
    if (IsReferenceType(type))
    {
        MonoObject* value = nullptr;
        ReadStaticField(vtable, field, &value, sizeof(value));
        Reach(state, value);
        return;
    }
    if (!IsStructType(type))
        return;
    MonoClass* structClass = mono_class_from_mono_type(type);
    std::vector<uint32_t> offsets;
    CollectReferenceOffsets(structClass, -int64_t(kObjectHeaderSize), offsets, 0);
    if (offsets.empty())
        return;
    const size_t size = size_t(mono_class_value_size(structClass, nullptr));
    std::vector<char> value(size + sizeof(void*));
    ReadStaticField(vtable, field, value.data(), size);
    for (uint32_t offset : offsets)
        if (offset + sizeof(void*) <= value.size())
            Reach(state, ReadReference(value.data() + offset));
}

// Generic definitions, and classes nested in one, have no statics of their own: only their
// instances do. Definitions carry their arity after a '`' in their names.
bool IsGenericDefinition(MonoClass* klass)
{
    for (MonoClass* c = klass; c != nullptr; c = mono_class_get_nesting_type(c))
        if (__builtin_strchr(mono_class_get_name(c), '`') != nullptr)
            return true;
    return false;
}

void ReachFromStaticsOfClass(LivenessState& state, MonoDomain* domain, MonoClass* klass)
{
    if (klass == nullptr || IsGenericDefinition(klass))
        return;
    bool hasStatics = false;
    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        if ((mono_field_get_flags(field) & (kFieldAttributeStatic | kFieldAttributeLiteral)) == kFieldAttributeStatic)
        {
            hasStatics = true;
            break;
        }
    if (!hasStatics)
        return;
    MonoVTable* vtable = mono_class_vtable(domain, klass);
    if (vtable == nullptr)
        return;
    iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        if ((mono_field_get_flags(field) & (kFieldAttributeStatic | kFieldAttributeLiteral)) == kFieldAttributeStatic)
            ReachFromStaticField(state, vtable, field);
}

struct StaticsWalk
{
    LivenessState* state;
    MonoDomain* domain;
};

void ReachFromStaticsOfAssembly(void* assembly, void* userData)
{
    StaticsWalk& walk = *static_cast<StaticsWalk*>(userData);
    MonoImage* image = mono_assembly_get_image(static_cast<MonoAssembly*>(assembly));
    if (image == nullptr)
        return;
    int rows = mono_image_get_table_rows(image, kTypeDefinitionTable);
    // Row 1 is the module's pseudo-class.
    for (int row = 2; row <= rows; ++row)
        ReachFromStaticsOfClass(*walk.state, walk.domain, mono_class_get(image, kTypeDefinitionToken | uint32_t(row)));
}
}

// The world is never stopped: the collection runs while every other thread that could change the
// heap is held by the engine.
TOVAN_LIVENESS_EXPORT void mono_tovan_liveness_stop_gc_world() {}
TOVAN_LIVENESS_EXPORT void mono_tovan_liveness_start_gc_world() {}
TOVAN_LIVENESS_EXPORT void mono_tovan_liveness_finalize(void* state)
{
    if (state != nullptr)
        FlushReports(*static_cast<LivenessState*>(state));
}
TOVAN_LIVENESS_EXPORT void mono_tovan_liveness_free_struct(void* state)
{
    delete static_cast<LivenessState*>(state);
}

TOVAN_LIVENESS_EXPORT void* mono_tovan_liveness_calculation_begin(MonoClass* filter, int maxObjects, MonoLivenessReport report, void* userData,
    MonoLivenessWorldHook, MonoLivenessWorldHook)
{
    LivenessState* state = new LivenessState(filter, report, userData, maxObjects > 0 ? size_t(maxObjects) : 0);
    state->batch.reserve(kReportBatchSize);
    return state;
}

TOVAN_LIVENESS_EXPORT void mono_tovan_liveness_calculation_end(void* state)
{
    mono_tovan_liveness_finalize(state);
    mono_tovan_liveness_free_struct(state);
}

TOVAN_LIVENESS_EXPORT void mono_tovan_liveness_calculation_from_root(MonoObject* root, void* state)
{
    if (state == nullptr || root == nullptr)
        return;
    LivenessState& s = *static_cast<LivenessState*>(state);
    Reach(s, root);
    Drain(s);
}

TOVAN_LIVENESS_EXPORT void mono_tovan_liveness_calculation_from_statics(void* state)
{
    if (state == nullptr)
        return;
    LivenessState& s = *static_cast<LivenessState*>(state);
    StaticsWalk walk{&s, mono_domain_get()};
    mono_assembly_foreach(&ReachFromStaticsOfAssembly, &walk);
    Drain(s);
}
