/*
 * Keeps the table that turns a pair of type names into a conversion function, and holds the
 * functions themselves. The table is built and filled at runtime initialization, though an earlier
 * registration can create it, and cleanup deletes it. A conversion reads the stored value at its
 * own width through ReadStored, changes it to the requested type and copies the result to the
 * caller's memory. Type ids also go through a lookup held apart from the table, so the two are set
 * and dropped independently.
 */
#include "Runtime/Transfer/StoredValueConversions.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/TextKeyedTable.h"
#include <cstring>
#include <type_traits>

struct StoredValueConversion
{
    const char* storedType;
    const char* requestedType;
    ConversionFunction function;

    static constexpr size_t kKeyCount = 2;
    const char* Key(size_t i) const { return i == 0 ? storedType : requestedType; }
};

// Ordered by (stored type, requested type); a lookup is one binary search.
typedef TextKeyedTable<StoredValueConversion> ConversionTable;
static ConversionTable* s_Conversions = nullptr;
static StoredTypeIdLookup s_StoredTypeIdLookup = nullptr;

void SetStoredTypeIdLookup(StoredTypeIdLookup lookup) { s_StoredTypeIdLookup = lookup; }

// Creates the table on first use, so registration works before CreateConversions has run.
// FindStoredValueConversion and ClearStoredValueConversions test the pointer themselves, so
// neither allocates a table.
static ConversionTable& GetConversions()
{
    if (s_Conversions == nullptr)
        s_Conversions = TOVAN_NEW(ConversionTable, kMemSerialization)();
    return *s_Conversions;
}

static void CreateConversions(void*)
{
    GetConversions();
    // Filled at once, so that every reader finds the table complete before its first object.
    RegisterAllStoredValueConversions();
}

static void DestroyConversions(void*)
{
    TOVAN_DELETE(s_Conversions, kMemSerialization);
    // Without the reset a later lookup would follow a dangling pointer; with it, lookups give null
    // and a new registration builds a fresh table.
    s_Conversions = nullptr;
}

static RegisterRuntimeInitializeAndCleanup s_ConversionsRegistration(CreateConversions, DestroyConversions);

void RegisterStoredValueConversion(const char* storedType, const char* requestedType, ConversionFunction function)
{
    // For a pair already present FindOrInsert hands back the old entry, so the assignment is what
    // replaces its function.
    GetConversions().FindOrInsert(StoredValueConversion{storedType, requestedType, function}).function = function;
}

ConversionFunction FindStoredValueConversion(const char* storedType, const char* requestedType)
{
    if (s_Conversions == nullptr)
        return nullptr;
    // Same order as StoredValueConversion::Key; swapped, the search would ask for the opposite
    // conversion.
    const char* keys[] = {storedType, requestedType};
    StoredValueConversion* entry = s_Conversions->Find(keys);
    return entry != nullptr ? entry->function : nullptr;
}

// Empties the table but keeps it allocated. The built-in entries go too, until
// RegisterAllStoredValueConversions runs again.
void ClearStoredValueConversions()
{
    if (s_Conversions != nullptr)
        s_Conversions->Clear();
}

size_t GetStoredValueWidth(const char* typeName)
{
    static const struct { const char* name; size_t width; } kWidths[] = {
        {"bool", 1}, {"SInt8", 1}, {"UInt8", 1}, {"SInt16", 2}, {"UInt16", 2}, {"int", 4},
        {"unsigned int", 4}, {"float", 4}, {"SInt64", 8}, {"UInt64", 8}, {"double", 8},
        {"Type*", sizeof(void*)},
    };
    for (const auto& entry : kWidths)
        if (strcmp(entry.name, typeName) == 0)
            return entry.width;
    return 0;
}

// ---- The conversions ----------------------------------------------------------------------------

// A stored "bool" is its byte, taken as it is (zero-extended like the unsigned types).
template<class T> struct StoredRepresentation { typedef T Type; };
// A byte of 2 therefore stays 2 when converted to "int" and becomes 1 only for a bool destination.
template<> struct StoredRepresentation<bool> { typedef uint8_t Type; };

template<class Stored>
static typename StoredRepresentation<Stored>::Type ReadStored(SafeBinaryRead& transfer)
{
    typename StoredRepresentation<Stored>::Type value{};
    transfer.ReadStoredValue(&value, sizeof(value));
    return value;
}

// Integers widen by the stored type's signedness and narrow by keeping the low-order bytes; a
// bool destination gets 1 for any non-zero value (also one whose low bytes are zero).
template<class Stored, class Requested>
static bool ConvertInteger(void* data, SafeBinaryRead& transfer)
{
    typedef typename StoredRepresentation<Stored>::Type Raw;
    Raw value = ReadStored<Stored>(transfer);
    // For example, SInt8 -1 widens to 64 bits as -1 and gives 65535 as UInt16, while UInt8 255
    // gives 255 as int. An int of 256 gives 0 as UInt8 but true as bool, because bool is tested on
    // the whole value.
    Requested result;
    if constexpr (std::is_same_v<Requested, bool>)
        result = value != 0;
    else if constexpr (std::is_signed_v<Raw>)
        result = static_cast<Requested>(static_cast<int64_t>(value));
    else
        result = static_cast<Requested>(static_cast<uint64_t>(value));
    memcpy(data, &result, sizeof(result));
    return true;
}

template<class Stored, class Requested>
static bool ConvertFloatingPoint(void* data, SafeBinaryRead& transfer)
{
    Requested result = static_cast<Requested>(ReadStored<Stored>(transfer));
    memcpy(data, &result, sizeof(result));
    return true;
}

// A stored type id: all bits set means none. Only classes the registry knows are answered;
// an id nothing registered gives null rather than a new placeholder record, so that values in
// object data cannot make the registry grow.
template<class Stored>
static bool ConvertToType(void* data, SafeBinaryRead& transfer)
{
    Stored value = ReadStored<Stored>(transfer);
    const RTTI* type = nullptr;
    typedef std::make_unsigned_t<Stored> Bits;
    // The outer cast matters for 16-bit ids: ~Bits(0) is promoted to int and yields -1, which
    // would never equal the promoted 65535 on the left.
    if (static_cast<Bits>(value) != static_cast<Bits>(~Bits(0)))
    {
        // Widened before the range test, so an unsigned id such as 3000000000 is seen to exceed
        // INT32_MAX and gives null instead of wrapping to a negative id.
        int64_t id = std::is_signed_v<Stored> ? int64_t(value) : int64_t(static_cast<Bits>(value));
        if (id >= INT32_MIN && id <= INT32_MAX && s_StoredTypeIdLookup != nullptr)
            type = s_StoredTypeIdLookup(int32_t(id));
    }
    memcpy(data, &type, sizeof(type));
    return true;
}

template<class Stored>
static void RegisterIntegerRow(const char* storedType)
{
    RegisterStoredValueConversion(storedType, "UInt64", &ConvertInteger<Stored, uint64_t>);
    RegisterStoredValueConversion(storedType, "SInt64", &ConvertInteger<Stored, int64_t>);
    RegisterStoredValueConversion(storedType, "int", &ConvertInteger<Stored, int32_t>);
    RegisterStoredValueConversion(storedType, "unsigned int", &ConvertInteger<Stored, uint32_t>);
    RegisterStoredValueConversion(storedType, "UInt16", &ConvertInteger<Stored, uint16_t>);
    RegisterStoredValueConversion(storedType, "SInt16", &ConvertInteger<Stored, int16_t>);
    RegisterStoredValueConversion(storedType, "UInt8", &ConvertInteger<Stored, uint8_t>);
    RegisterStoredValueConversion(storedType, "SInt8", &ConvertInteger<Stored, int8_t>);
    RegisterStoredValueConversion(storedType, "bool", &ConvertInteger<Stored, bool>);
}

void RegisterAllStoredValueConversions()
{
    // The text and the template argument must name the same type, since nothing checks one against
    // the other: the argument sets how many bytes are read.
    RegisterIntegerRow<uint64_t>("UInt64");
    RegisterIntegerRow<int32_t>("int");
    RegisterIntegerRow<uint32_t>("unsigned int");
    RegisterIntegerRow<uint16_t>("UInt16");
    RegisterIntegerRow<int16_t>("SInt16");
    RegisterIntegerRow<uint8_t>("UInt8");
    RegisterIntegerRow<int8_t>("SInt8");
    RegisterIntegerRow<bool>("bool");
    RegisterStoredValueConversion("int", "Type*", &ConvertToType<int32_t>);
    RegisterStoredValueConversion("unsigned int", "Type*", &ConvertToType<uint32_t>);
    RegisterStoredValueConversion("UInt16", "Type*", &ConvertToType<uint16_t>);
    RegisterStoredValueConversion("SInt16", "Type*", &ConvertToType<int16_t>);
    RegisterStoredValueConversion("int", "float", &ConvertFloatingPoint<int32_t, float>);
    RegisterStoredValueConversion("float", "double", &ConvertFloatingPoint<float, double>);
    RegisterStoredValueConversion("double", "float", &ConvertFloatingPoint<double, float>);
}
