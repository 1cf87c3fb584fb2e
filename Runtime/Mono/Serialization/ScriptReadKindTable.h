#pragma once
// The function table of a transfer kind that reads script fields: every reading kind fills the
// same rows and slots from readers of the same names, so the table is written once here and
// expanded inside each kind's namespace, where ReadValue, ReadElements, ReadFixedBuffer,
// ReadWrapperValue, ReadWrapperElements, ReadStringValue, ReadStringElements, ReadObjectReference
// and ReadObjectReferenceArray name that kind's own readers.
#include "Runtime/Mono/Serialization/ScriptBuiltinRows.h"
#include "Runtime/Mono/Serialization/ScriptTransferTables.h"

#define SCRIPT_READ_KIND_PLAIN_ROW(T, align, fixedBuffer) \
    ScriptBuiltinFunctions{ &ReadValue<T>, &ReadElements<T>, (fixedBuffer) ? &ReadFixedBuffer<T> : nullptr },
#define SCRIPT_READ_KIND_STRING_ROW() ScriptBuiltinFunctions{ &ReadStringValue, &ReadStringElements, nullptr },
#define SCRIPT_READ_KIND_WRAPPER_ROW(T) ScriptBuiltinFunctions{ &ReadWrapperValue<T>, &ReadWrapperElements<T>, nullptr },

// The kind's table, with its own command, nested object and nested array functions.
#define SCRIPT_READ_KIND_FUNCTIONS(runCallbackCommand, transferNestedObject, transferNestedArray) \
    ScriptTransferKindFunctions{ \
        { SCRIPT_BUILTIN_ROWS(SCRIPT_READ_KIND_PLAIN_ROW, SCRIPT_READ_KIND_STRING_ROW, SCRIPT_READ_KIND_WRAPPER_ROW) }, \
        &(runCallbackCommand), \
        &RunArrayCommandStoringBack, \
        &(transferNestedObject), \
        &(transferNestedArray), \
        &ReadObjectReference, \
        &ReadObjectReferenceArray, \
    }
