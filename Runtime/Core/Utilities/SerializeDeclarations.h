#pragma once
// The declarations a record needs to take part in serialization, and nothing else: no transfer
// kind, trait or flag. Value types of every layer (math records, GUIDs, hashes) use these in
// their bodies and define their Transfer member template in their own header; the template is
// only instantiated where a transfer kind is complete, so the record's layer never needs the
// transfer machinery.
//
//   struct Vector3f
//   {
//       float x, y, z;
//       DECLARE_SERIALIZE_BLITTABLE(Vector3f)
//   };
//   template<class TransferFunction> void Vector3f::Transfer(TransferFunction& transfer)
//   { TRANSFER(x); TRANSFER(y); TRANSFER(z); }
//
// The argument of the DECLARE macros is the stored type name; it need not be the C++ name
// (the float colour is stored as "ColorRGBA").

#define TRANSFER(x) transfer.Transfer(x, #x)
#define TRANSFER_WITH_FLAGS(x, metaFlags) transfer.Transfer(x, #x, (metaFlags))

// A record that may hold references (the remapping transfer visits its fields).
#define DECLARE_SERIALIZE(Type)                                                   \
public:                                                                           \
    static const char* GetTypeString() { return #Type; }                          \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

// A record that holds no references: the remapping transfer skips it.
#define DECLARE_SERIALIZE_NO_PPTR(Type)                                           \
    DECLARE_SERIALIZE(Type)                                                       \
    [[maybe_unused]] static constexpr bool kMightContainPPtr = false;

// A record whose memory layout is its stored layout: only basic fields, no padding, no Align
// calls, no references. Arrays of it are read and written with one copy.
#define DECLARE_SERIALIZE_BLITTABLE(Type)                                         \
    DECLARE_SERIALIZE_NO_PPTR(Type)                                               \
    static constexpr bool kIsBlittable = true;
