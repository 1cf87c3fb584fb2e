/*
 * Copies, destroys and serializes the inputs of a material's graph. An input holds one counted
 * reference to its converted text, so copies share that buffer and the last holder frees it. The
 * transfer templates define the stored form; linkedIdentifier and textBuffer are left out of it,
 * so a read does not change them.
 */
#include "Modules/Substance/Assets/SubstanceInput.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transfer/Transfer.h"

SubstanceTextBuffer* SubstanceTextBuffer::Create() { return TOVAN_NEW(SubstanceTextBuffer, kMemSubstance)(); }

void SubstanceTextBuffer::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Acquire-release ordering makes what other holders did to the buffer visible before it is
    // deleted.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    SubstanceTextBuffer* self = this;
    TOVAN_DELETE(self, kMemSubstance);
}

// Field by field; the text buffer is shared by counted reference.
SubstanceInput::SubstanceInput(const SubstanceInput& other)
    : name(other.name), label(other.label), group(other.group), visibleIf(other.visibleIf), type(other.type), value(other.value),
      internalType(other.internalType), internalIndex(other.internalIndex), internalIdentifier(other.internalIdentifier),
      linkedIdentifier(other.linkedIdentifier), textBuffer(other.textBuffer), componentLabels(other.componentLabels), minimum(other.minimum),
      maximum(other.maximum), step(other.step), enumValues(other.enumValues), flags(other.flags), alteredTexturesUID(other.alteredTexturesUID)
{
    // The initializer copied only the pointer. Without this extra reference both destructors would
    // give back the same one.
    if (textBuffer)
        textBuffer->AddReference();
}

SubstanceInput& SubstanceInput::operator=(const SubstanceInput& other)
{
    if (this == &other)
        return *this;
    // Take the new reference before dropping the old: when just these two inputs share one buffer
    // its count goes 2, 3, 2 and stays clear of zero.
    if (other.textBuffer)
        other.textBuffer->AddReference();
    if (textBuffer)
        textBuffer->Release();
    textBuffer = other.textBuffer;
    name = other.name;
    label = other.label;
    group = other.group;
    visibleIf = other.visibleIf;
    type = other.type;
    value = other.value;
    internalType = other.internalType;
    internalIndex = other.internalIndex;
    internalIdentifier = other.internalIdentifier;
    linkedIdentifier = other.linkedIdentifier;
    componentLabels = other.componentLabels;
    minimum = other.minimum;
    maximum = other.maximum;
    step = other.step;
    enumValues = other.enumValues;
    flags = other.flags;
    alteredTexturesUID = other.alteredTexturesUID;
    return *this;
}

SubstanceInput::~SubstanceInput()
{
    if (textBuffer)
        textBuffer->Release();
}

int32_t SubstanceInput::ComponentCount(int32_t internalType)
{
    switch (internalType)
    {
        case 0: case 4: return 1;
        case 1: case 8: return 2;
        case 2: case 9: return 3;
        case 3: case 10: return 4;
        default: return 0;
    }
}

template<class TransferFunction>
void SubstanceValue::Transfer(TransferFunction& transfer)
{
    // The four components are stored as separately named floats, not as an array; these names
    // belong to the stored form.
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    TRANSFER(texture);
    TRANSFER(stringvalue);
}

template<class TransferFunction>
void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    TRANSFER(value);
    TRANSFER(text);
}

template<class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer)
{
    TRANSFER(name);
    TRANSFER(label);
    TRANSFER(group);
    TRANSFER(visibleIf);
    TRANSFER(type);
    TRANSFER(value);
    TRANSFER(internalType);
    TRANSFER(internalIndex);
    TRANSFER(internalIdentifier);
    TRANSFER_WITH_FLAGS(componentLabels, kAlignBytesFlag);
    TRANSFER(minimum);
    TRANSFER(maximum);
    TRANSFER(step);
    TRANSFER(flags);
    TRANSFER(alteredTexturesUID);
    TRANSFER_WITH_FLAGS(enumValues, kAlignBytesFlag);
    // A cached mark from an earlier run must not survive loading, so a read clears it and marks
    // the input dirty. Stored flags 0x6 (altered, cached) become 0xA (altered, dirty); writing
    // leaves the flags alone.
    if constexpr (TransferFunction::kIsReading)
        flags = (flags & ~kInputCached) | kInputDirty;
}

// The material's transfer (another file) reads and writes its inputs through these.
#define SUBSTANCE_INSTANTIATE_INPUT_TRANSFERS(Kind, ...)                      \
    template void SubstanceInput::Transfer<Kind>(Kind & transfer);            \
    template void SubstanceValue::Transfer<Kind>(Kind & transfer);            \
    template void SubstanceEnumItem::Transfer<Kind>(Kind & transfer);
// The template bodies exist only in this source file, so users elsewhere link against these
// explicit instantiations.
TOVAN_FOR_EACH_TRANSFER_KIND(SUBSTANCE_INSTANTIATE_INPUT_TRANSFERS)
