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
// The macros themselves sit in the core so that records below the transfer layer can use them.
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Transfer/TransferFlags.h"
