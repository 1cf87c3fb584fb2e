/*
 * Wraps the pointer-moving conversion steps into whole-text calls that report a count and a bool.
 * ConvertAll runs one step over the full source; EncodeToUTF8 adds the overflow check on the
 * output size. The container versions go through FillSized, which grows the container to the worst
 * case, lets one of the raw-buffer functions fill it and then trims it. Since the buffers are
 * sized for the worst case up front, no call has to loop or retry on a full target.
 */
#include "Runtime/Core/Encoding/UnicodeText.h"
#include <limits>
#include "Runtime/Core/Encoding/UnicodeConversion.h"

namespace
{
// UTF-16 and UTF-32 units never need more than four bytes each.
const size_t kMaxUTF8BytesPerUnit = 4;

// Only an ill-formed source fails: a cut last sequence (or, with the sizes promised above, a
// full target) keeps what was converted.
inline bool Succeeded(ConversionResult result) { return result != kConversionSourceIllegal; }

template<class SourceUnit, class TargetUnit, class Step>
bool ConvertAll(const SourceUnit* source, size_t count, TargetUnit* target, size_t capacity, size_t& outCount, Step step)
{
    // The step moves the pointers it is given, so it gets copies, and the original target stays
    // available for computing the count.
    const SourceUnit* src = source;
    TargetUnit* dst = target;
    if (!Succeeded(step(src, source + count, dst, target + capacity)))
    {
        // Units converted before the bad sequence may already be in target; the zero count tells
        // the caller to ignore them.
        outCount = 0;
        return false;
    }
    outCount = size_t(dst - target);
    return true;
}

const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

void ResizeForFill(core::string& text, size_t size) { text.resize(size); }
char* FillPointer(core::string& text) { return text.mutable_data(); }
template<class T>
void ResizeForFill(dynamic_array<T>& array, size_t size) { array.resize_uninitialized(size); }
template<class T>
T* FillPointer(dynamic_array<T>& array) { return array.data(); }

// Sizes the container for the worst case, converts into it and cuts it to what was written. A
// container that could not grow stays short and the conversion is not attempted.
template<class Container, class Fill>
bool FillSized(Container& out, size_t worstCase, Fill fill)
{
    ResizeForFill(out, worstCase);
    size_t written = 0;
    // The size test comes first, so fill never writes into a container shorter than the capacity
    // it assumes. A 4-byte source holding 41 E2 82 AC sizes a UTF-32 array to 4, and the next line
    // cuts it to the 2 units written.
    const bool ok = out.size() == worstCase && fill(FillPointer(out), written);
    ResizeForFill(out, ok ? written : 0);
    return ok;
}

bool FitsUTF8Worst(size_t count) { return count <= std::numeric_limits<size_t>::max() / kMaxUTF8BytesPerUnit; }

template<class Unit, class Step>
bool EncodeToUTF8(const Unit* source, size_t count, char* target, size_t& outLength, Step step)
{
    // Set before the overflow check, so that the early refusal also leaves a length of 0.
    outLength = 0;
    if (!FitsUTF8Worst(count))
        return false;
    return ConvertAll(source, count, reinterpret_cast<uint8_t*>(target), kMaxUTF8BytesPerUnit * count, outLength, step);
}

template<class Unit, class Step>
bool EncodeToUTF8String(const Unit* source, size_t count, core::string& out, Step step)
{
    // The check is needed here as well as in EncodeToUTF8, because the product is used to size the
    // container first; if it wrapped around, the container would come out too small.
    if (!FitsUTF8Worst(count))
    {
        out.clear();
        return false;
    }
    return FillSized(out, kMaxUTF8BytesPerUnit * count, [&](char* data, size_t& written) { return EncodeToUTF8(source, count, data, written, step); });
}
} // namespace

bool UTF8ToUTF16(const char* source, size_t length, uint16_t* target, size_t& outCount)
{
    // The source length doubles as the capacity: a sequence of one to four bytes gives one unit,
    // so the target cannot fill up early.
    return ConvertAll(Bytes(source), length, target, length, outCount, ConvertUTF8ToUTF16);
}

bool UTF16ToUTF8(const uint16_t* source, size_t count, char* target, size_t& outLength)
{
    return EncodeToUTF8(source, count, target, outLength, ConvertUTF16ToUTF8);
}

bool UTF8ToUTF32(const char* source, size_t length, uint32_t* target, size_t& outCount)
{
    return ConvertAll(Bytes(source), length, target, length, outCount, ConvertUTF8ToUTF32);
}

bool UTF32ToUTF8(const uint32_t* source, size_t count, char* target, size_t& outLength)
{
    return EncodeToUTF8(source, count, target, outLength, ConvertUTF32ToUTF8);
}

bool UTF16ToUTF8String(const uint16_t* source, size_t count, core::string& out)
{
    return EncodeToUTF8String(source, count, out, ConvertUTF16ToUTF8);
}

bool UTF32ArrayToUTF8String(const dynamic_array<uint32_t>& source, core::string& out)
{
    return EncodeToUTF8String(source.data(), source.size(), out, ConvertUTF32ToUTF8);
}

bool UTF8ToUTF32Array(const core::string& source, dynamic_array<uint32_t>& out)
{
    return FillSized(out, source.size(), [&](uint32_t* data, size_t& written) { return UTF8ToUTF32(source.data(), source.size(), data, written); });
}

bool UTF8ToUTF16Array(const char* source, size_t length, dynamic_array<uint16_t>& out)
{
    return FillSized(out, length, [&](uint16_t* data, size_t& written) { return UTF8ToUTF16(source, length, data, written); });
}

bool UTF8ToUTF16Array(const core::string& source, dynamic_array<uint16_t>& out)
{
    return UTF8ToUTF16Array(source.data(), source.size(), out);
}
