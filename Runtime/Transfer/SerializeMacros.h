#pragma once
// What a class or value type needs to write its Transfer function; nothing of the transfer
// machinery itself. The member name is the serialized name:
//
//   template<class TransferFunction>
//   void Transform::Transfer(TransferFunction& transfer)
//   {
//       Super::Transfer(transfer);
//       transfer.SetVersion(2);                  // stored layout changed once
//       TRANSFER(m_LocalRotation);               // transfer.Transfer(m_LocalRotation, "m_LocalRotation")
//       TRANSFER_WITH_FLAGS(m_Enabled, kAlignBytesFlag);   // a byte field, then align to 4
//       transfer.Transfer(m_Keys, "m_Curve");    // member and stored name differ
//       if constexpr (TransferFunction::kIsReading)
//           RebuildCaches();                      // post-read fix-up
//   }
//
// Value types (math records, keyframes, ...) declare themselves once in their body and define
// their Transfer in the header, since every class's .cpp instantiates it:
//
//   struct Vector3f
//   {
//       float x, y, z;
//       DECLARE_SERIALIZE_BLITTABLE(Vector3f)
//   };
//   template<class TransferFunction> void Vector3f::Transfer(TransferFunction& transfer)
//   { TRANSFER(x); TRANSFER(y); TRANSFER(z); }
#include "Runtime/Transfer/TransferFlags.h"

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
    static constexpr bool kMightContainPPtr = false;

// A record whose memory layout is its stored layout: only basic fields, no padding, no Align
// calls, no references. Arrays of it are read and written with one copy.
#define DECLARE_SERIALIZE_BLITTABLE(Type)                                         \
    DECLARE_SERIALIZE_NO_PPTR(Type)                                               \
    static constexpr bool kIsBlittable = true;
