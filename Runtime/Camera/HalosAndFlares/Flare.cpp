// The flare asset's defaults and stored form.
#include "Runtime/Camera/HalosAndFlares/Flare.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// The colour node's meta flag in the stored form of an element.
const uint32_t kElementColorMetaFlags = 0x200000;
}

IMPLEMENT_OBJECT_CLASS(Flare, {.persistentTypeID = 121})

template<class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    // The order of these lines is the stored order: 12 bytes of numbers, 16 of colour and 4 of
    // flags make 32. Moving a line changes the stored form.
    TRANSFER(m_ImageIndex);
    TRANSFER(m_Position);
    TRANSFER(m_Size);
    TRANSFER_WITH_FLAGS(m_Color, kElementColorMetaFlags);
    TRANSFER(m_UseLightColor);
    TRANSFER(m_Rotate);
    TRANSFER(m_Zoom);
    TRANSFER(m_Fade);
}

// The element list starts empty here; the one default element comes from Reset.
Flare::Flare(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_TextureLayout(0), m_Elements(kMemRenderer), m_UseFog(true) {}

Flare::~Flare() = default;

void Flare::Reset()
{
    Super::Reset();
    // Cleared first, so a flare that already had elements ends with exactly one.
    m_Elements.clear();
    m_Elements.push_back(FlareElement());
    m_UseFog = true;
    m_TextureLayout = 0;
}

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_FlareTexture);
    TRANSFER(m_TextureLayout);
    TRANSFER_WITH_FLAGS(m_Elements, kAlignBytesFlag);
    TRANSFER(m_UseFog);
}
IMPLEMENT_TRANSFERS(Flare)
