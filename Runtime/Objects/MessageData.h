#pragma once
// The value that travels with an engine message: its type record (null for none), one 8-byte
// value read by that type, and an extra word for a scripting object where the script side needs
// one.
#include <cstdint>

struct RTTI;

struct MessageData
{
    const RTTI* type;
    union
    {
        int32_t intValue;
        float floatValue;
        bool boolValue;
        void* pointerValue;
        uint64_t bits;
    };
    intptr_t scriptingObject;

    MessageData() : type(nullptr), bits(0), scriptingObject(0) {}
    MessageData(const RTTI* inType, void* pointer) : type(inType), bits(0), scriptingObject(0) { pointerValue = pointer; }
    MessageData(const RTTI* inType, int32_t value) : type(inType), bits(0), scriptingObject(0) { intValue = value; }
    MessageData(const RTTI* inType, float value) : type(inType), bits(0), scriptingObject(0) { floatValue = value; }
    MessageData(const RTTI* inType, bool value) : type(inType), bits(0), scriptingObject(0) { boolValue = value; }

    template<class T> T* GetPointer() const { return static_cast<T*>(pointerValue); }
};

static_assert(sizeof(MessageData) == 24, "a type, a value and an extra word");
