#pragma once
// A shader property name as one 32-bit id, compared as an integer everywhere in rendering; the
// text is needed only when a name is first seen, when data is written and in messages.
//   -1                   uninitialised ("<noninit>")
//   top bits 00          index into the registered-name list
//   top bits 01 | i      built-in vector parameter i
//   top bits 10 | i      built-in matrix parameter i
//   top bits 11 | i      built-in texture i
// A built-in id leads straight to the device's value slot of that parameter.
//
// Names initialised by static initialisers are queued until the registry exists; the runtime
// initialiser at order 0 creates it and settles every queued id (static names receive ids 1, 2, 3
// ... in initialisation order; "" is always 0). After that any thread may register and read.
// Ids are valid for one run only and are never stored: the stored form is the text, a structure
// with one string field "name".
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct FastPropertyName
{
    static const int32_t kBuiltinVectorMask = 0x40000000;
    static const int32_t kBuiltinMatrixMask = int32_t(0x80000000u);
    static const int32_t kBuiltinTextureMask = int32_t(0xC0000000u);
    static const int32_t kBuiltinMask = int32_t(0xC0000000u);
    // The pending queue of statically initialised names.
    static const int kMaxQueuedNames = 500;

    int32_t index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(int32_t id) : index(id) {}

    // Sets this id from a text; before the registry exists the call is queued (the text must
    // stay valid until then: static initialisers pass literals).
    void Init(const char* text);
    // A new id for the text; -1 before the registry exists (nothing is queued) and for a new text
    // that the object being read may not add (see ShaderRegistryGrowth.h).
    static FastPropertyName FromName(const char* text);
    // The registering half of Init, for use once the registry exists.
    void Register(const char* text);

    // Stays valid until the registry is cleaned up; built-in texts are static.
    const char* GetName() const;
    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (index & kBuiltinMask) != 0; }

    // The low 28 bits of the CRC-32 of the text, as material-property animation bindings store it.
    static uint32_t ComputeNameHash(const char* text);
    // The registered name with that hash (the last in text order when several share it), or -1.
    void InitFromNameHash(uint32_t hash);

    static void InitializeRegistry();
    static void CleanupRegistry();
    static bool RegistryExists();

    bool operator==(const FastPropertyName& o) const { return index == o.index; }
    bool operator!=(const FastPropertyName& o) const { return index != o.index; }
    bool operator<(const FastPropertyName& o) const { return index < o.index; }

    DECLARE_SERIALIZE_NO_PPTR(FastPropertyName)
};

template<class TransferFunction>
void FastPropertyName::Transfer(TransferFunction& transfer)
{
    core::string name(GetName(), kMemTempAlloc);
    transfer.Transfer(name, "name");
    if constexpr (TransferFunction::kIsReading)
        Init(name.c_str());
}
