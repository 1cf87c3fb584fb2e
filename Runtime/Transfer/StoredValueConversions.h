#pragma once
// Conversions of stored basic values into the basic type a class now asks for: an "int" field
// that became "float", a "UInt8" that became "bool". The safe binary read looks one up by the
// pair (stored type name, requested type name) when a field's stored type differs from the
// requested one; the function reads the stored value through the reader (byte-swapped for data
// of the other byte order) and writes the converted value with the requested type's width.
#include <cstddef>
#include <cstdint>

class SafeBinaryRead;
struct RTTI;

// (destination, reader) -> true. The destination has the requested type.
typedef bool (*ConversionFunction)(void* data, SafeBinaryRead& transfer);

// Inserts one entry or replaces the function of a pair already present. The texts are kept, so
// they must outlive the registry (literals).
void RegisterStoredValueConversion(const char* storedType, const char* requestedType, ConversionFunction function);
// Null when the pair is not registered.
ConversionFunction FindStoredValueConversion(const char* storedType, const char* requestedType);
void ClearStoredValueConversions();
// Registers every built-in conversion (between the integer types and bool, "int" to "float",
// "float" and "double" both ways, integer type ids to type records). Registering again replaces
// the same entries, so calling it twice is harmless.
void RegisterAllStoredValueConversions();

// Stored type ids become type records through the type registry, which sets this lookup while it
// exists (it lives in the object layer above). Without one every id converts to null.
typedef const RTTI* (*StoredTypeIdLookup)(int32_t persistentTypeID);
void SetStoredTypeIdLookup(StoredTypeIdLookup lookup);

// Bytes one value of a basic type name occupies in memory ("Type*" is a pointer); 0 for names
// that are not basic values.
size_t GetStoredValueWidth(const char* typeName);
