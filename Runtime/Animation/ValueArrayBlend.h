#pragma once
// Masks over value arrays and the whole-array operations of the animation mixers: copies, the
// weighted accumulation of several inputs with per-value weights, completion with defaults, the
// layer blend (override or additive), differences from a reference and weighted differences.
// Each exists for every kind and, with the suffix "Floats", for the floats alone (value arrays
// of parameters and curves).
//
// A mask selects the values an operation touches; a written mask (kept by the caller per output)
// records which output values already hold data in the current evaluation. Counts come from the
// output, except the layer blend (from the source) and the copies (the smaller of the two); the
// arrays are built for the same ValueArrayConstant. Bools are never blended.
#include "Runtime/Animation/ValueArray.h"

// ---- Masks --------------------------------------------------------------------------------------

// A header and one block holding the five arrays one after another, every entry false. A
// constant without positions, rotations, scales, floats or ints gives all counts 0 and no block.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, AnimationAllocator& allocator);
// The same from counts, without walking a layout (CountsOf gives a value array's).
ValueArrayMask* CreateValueArrayMask(const ValueKindCounts& counts, AnimationAllocator& allocator);
// The same with every entry `value`: a mask wanted all set is written once.
ValueArrayMask* CreateValueArrayMask(const ValueKindCounts& counts, bool value, AnimationAllocator& allocator);
void SetValueArrayMask(ValueArrayMask& mask, bool value);
// Entries of a transform binding; an index of -1 is skipped.
void SetValueArrayMaskTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, ValueArrayMask& mask, bool value);
void CopyValueArrayMaskTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskCopy(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskOr(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskAnd(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskInvert(ValueArrayMask& mask);

void SetValueArrayMaskFloats(ValueArrayMask& mask, bool value);
void ValueArrayMaskCopyFloats(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskOrFloats(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskAndFloats(const ValueArrayMask& source, ValueArrayMask& destination);
void ValueArrayMaskInvertFloats(ValueArrayMask& mask);

// ---- Values -------------------------------------------------------------------------------------

// The smaller count of each kind, bools included.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
// Adds w times the source into the output; a value not yet written starts from zero weight and
// zero value. Rotations are turned into the output's hemisphere and left unnormalised; ints take
// the heaviest input's value.
void ValueArrayAccumulate(const ValueArray& source, const ValueArrayMask& mask, ValueArray& output, ValueArrayMask& written, ValueArrayWeight& weights, float w);
// Completes values whose weight is below 1 with the defaults (null: none), then normalises the
// selected rotations.
void ValueArrayFillDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& output);
// Blends the source over the previous value (the output when written, else the default). The
// source, the output and the defaults are distinct arrays, and so are the two masks.
void ValueArrayBlend(const ValueArray& defaults, const ValueArray& source, const ValueArrayMask& mask, bool additive, ValueArray& output, ValueArrayMask& written, float w);
// Turns the output into differences from the reference.
void ValueArraySubtract(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& output);
// Adds the difference a - b, weighted by w.
void ValueArrayAddDelta(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& output, float w);

void ValueArrayCopyFloats(const ValueArray& source, ValueArray& destination);
void ValueArrayCopyMaskedFloats(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
void ValueArrayAccumulateFloats(const ValueArray& source, const ValueArrayMask& mask, ValueArray& output, ValueArrayMask& written, ValueArrayWeight& weights, float w);
// Does nothing without defaults.
void ValueArrayFillDefaultsFloats(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeight& weights, ValueArray& output);
void ValueArrayBlendFloats(const ValueArray& defaults, const ValueArray& source, const ValueArrayMask& mask, bool additive, ValueArray& output, ValueArrayMask& written, float w);
void ValueArraySubtractFloats(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& output);
void ValueArrayAddDeltaFloats(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& output, float w);

// ---- One transform binding ----------------------------------------------------------------------
// A bound transform is three entries (position, rotation, scale index; -1 where it has none),
// treated with the rules above.

// All four lanes of each entry; no mask.
void CopyValueArrayTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& source, ValueArray& destination);
void ClearValueArrayMaskTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, ValueArrayMask& mask);
void ValueArrayAccumulateTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& source, const ValueArrayMask& mask,
    ValueArray& output, float w, ValueArrayMask& written, ValueArrayWeight& weights);
void ValueArrayFillDefaultsTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray* defaults, const ValueArrayMask& mask,
    const ValueArrayWeight& weights, ValueArray& output);
void ValueArrayBlendTransform(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& defaults, const ValueArray& source,
    const ValueArrayMask& mask, float w, bool additive, ValueArray& output, ValueArrayMask& written);
// Position and scale minus the reference's (a difference, not a ratio), rotation conj(q) * o
// normalised; w lanes kept. No mask.
void SubtractTransformReference(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const xform& reference, ValueArray& values);
// Adds the weighted difference a - b into the three entries.
void AddTransformDelta(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const xform& a, const xform& b, ValueArray& output, float w);
