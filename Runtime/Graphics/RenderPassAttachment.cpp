/*
 * Registers the attachment class with the object system; its transfer handles the base class's
 * data and adds nothing.
 */
#include "Runtime/Graphics/RenderPassAttachment.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(RenderPassAttachment, {.persistentTypeID = 1571458007})

template<class TransferFunction>
void RenderPassAttachment::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_TRANSFERS(RenderPassAttachment)
