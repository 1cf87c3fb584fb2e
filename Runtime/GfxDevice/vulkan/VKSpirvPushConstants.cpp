/*
 * Moves one uniform block of a SPIR-V module into push-constant storage, working on a copy of the
 * words. A single forward scan records sizes, decorations and pointer types by id, so when a
 * uniform variable turns up, what was declared before it is already known. MoveVariable then edits
 * the words and pulls the scan position back to match; after that only access chains based on the
 * moved variable are changed. Pointer types made for those chains are gathered aside and spliced
 * in after the scan. The copy replaces the caller's words only when Run returns true.
 */
#include "Runtime/GfxDevice/vulkan/VKSpirvPushConstants.h"
#include "Runtime/GfxDevice/vulkan/VKSpirvConstants.h"

namespace
{
using namespace spirv;
const uint32_t kMaxMemberNumber = 1024;
const uint32_t kMaxIdBound = 0x3FFFFF;   // the largest id bound any consumer must accept
// Marks a set or binding that no decoration has given yet.
const uint32_t kNone = 0xFFFFFFFFu;

// One entry per id, indexed by the id itself. Different kinds of id share the fields: a 32-bit
// float type holds 4 in value, a constant used as an array length holds that length.
struct IdRecord
{
    uint64_t value = 0;            // a type's size in bytes, a constant's value
    // Position 0 can mean none because the header fills the first five words.
    uint32_t setPosition = 0;      // of the DescriptorSet decoration; 0 for none
    uint32_t bindingPosition = 0;  // of the Binding decoration
    uint32_t set = kNone;
    uint32_t binding = kNone;
    bool isPointer = false;
    uint32_t pointerPosition = 0;  // of the OpTypePointer
    uint32_t storageClass = 0;     // a pointer's
    uint32_t pointee = 0;
    // Kept so that further chains with the same result type share one new type; 0 while there is
    // none, as 0 is not a valid id.
    uint32_t twin = 0;             // the push-constant pointer type made for this one
};

// Member decorations come before the struct they describe, so offsets wait in a flat list until
// the struct's own instruction searches it.
struct MemberOffset
{
    uint32_t structure;
    uint32_t member;
    uint32_t offset;
};

// Holds sizes to 32 bits inside a 64-bit value so that the next product cannot wrap: the largest
// array gives 2^32 * (2^32 - 1), still below 2^64.
uint64_t Saturate(uint64_t value) { return value > 0xFFFFFFFFull ? 0xFFFFFFFFull : value; }
// 20 becomes 32, 16 stays 16 and 0 stays 0.
uint64_t RoundUp16(uint64_t value) { return (value + 15) & ~uint64_t(15); }

class Rewriter
{
public:
    Rewriter(dynamic_array<uint32_t>& words, uint32_t limit) : m_Words(words), m_Limit(limit) {}

    // False on any anomaly; the result then stays -1.
    bool Run();
    int32_t result = -1;
    uint32_t blockSize = 0;

private:
    bool ValidId(uint32_t id) const { return id != 0 && id < m_Bound; }
    IdRecord& Record(uint32_t id) { return m_Records[id]; }
    bool Instruction(uint32_t position, uint32_t count, uint32_t opcode, bool* stop);
    bool MoveVariable(uint32_t position, uint32_t count, bool* moved);
    bool RemoveDecoration(uint32_t position, uint32_t target, uint32_t decoration);
    bool RetypeAccessChain(uint32_t position);

    dynamic_array<uint32_t>& m_Words;
    uint32_t m_Limit;
    // Also the next free id: a new pointer type takes this number and raises it, and m_Records
    // grows along with it.
    uint32_t m_Bound = 0;
    dynamic_array<IdRecord> m_Records{kMemDynamicArray};
    dynamic_array<MemberOffset> m_Offsets{kMemDynamicArray};
    dynamic_array<uint32_t> m_NewInstructions = dynamic_array<uint32_t>(kMemDynamicArray);
    // 0 until a block has been moved; a nonzero value also ends the search for further candidates.
    uint32_t m_MovedVariable = 0;
    uint32_t m_FirstFunction = 0;
    // A member rather than a local of Run, because MoveVariable has to pull it back when it erases
    // words ahead of the current instruction.
    uint32_t m_Scan = 0;
};

bool Rewriter::Run()
{
    if (m_Words.size() < kHeaderWords || m_Words[0] != kMagic)
        return false;
    // Word 3 of the header is the id bound. Holding it to the word count keeps a tiny module from
    // asking for a huge record table.
    m_Bound = m_Words[3];
    // Every id below the bound is defined by an instruction of at least two words.
    if (m_Bound == 0 || m_Bound > kMaxIdBound || m_Bound > m_Words.size())
        return false;
    m_Records.resize_initialized(m_Bound);
    for (m_Scan = kHeaderWords; m_Scan < m_Words.size();)
    {
        // The first word packs the length in words above the opcode: 0x0004003B is four words of
        // opcode 59, a variable.
        const uint32_t count = m_Words[m_Scan] >> 16;
        const uint32_t opcode = m_Words[m_Scan] & 0xFFFF;
        if (count == 0 || uint64_t(m_Scan) + count > m_Words.size())
            break;
        bool stop = false;
        if (!Instruction(m_Scan, count, opcode, &stop))
            return false;
        if (stop)
            return false;
        // After a move m_Scan already stands at the variable's new place. A four-word variable at
        // 200 sets it to 192, and adding 4 gives 196, where the word once at 204 now lies.
        m_Scan += count;
    }
    if (m_MovedVariable == 0)
        return false;
    if (!m_NewInstructions.empty())
    {
        // Types must stand ahead of the functions that use them. The splice waits until the scan
        // is over because inserting words earlier would shift the positions it works with.
        if (m_FirstFunction == 0)
            return false;
        // The new pointer types join the other declarations, before the first function.
        dynamic_array<uint32_t> joined(kMemDynamicArray);
        joined.reserve(m_Words.size() + m_NewInstructions.size());
        joined.assign(m_Words.begin(), m_Words.begin() + m_FirstFunction);
        for (uint32_t word : m_NewInstructions)
            joined.push_back(word);
        for (size_t i = m_FirstFunction; i < m_Words.size(); ++i)
            joined.push_back(m_Words[i]);
        m_Words.swap(joined);
    }
    return true;
}

// Checks that the words it reads exist and that the ids it uses index m_Records. False abandons
// the whole rewrite; an opcode of no interest answers true. op points into m_Words and is stale
// once MoveVariable has erased words, so that case returns at once.
bool Rewriter::Instruction(uint32_t position, uint32_t count, uint32_t opcode, bool* stop)
{
    const uint32_t* op = &m_Words[position];
    switch (opcode)
    {
        case kOpTypeInt:
        case kOpTypeFloat:
            if (count < 3 || !ValidId(op[1]))
                return false;
            Record(op[1]).value = op[2] / 8;
            return true;
        case kOpTypeVector:
        case kOpTypeMatrix:
        {
            if (count < 4 || !ValidId(op[1]) || !ValidId(op[2]))
                return false;
            // Three components take the room of four, so a float3 counts as 4 * 4 = 16 bytes.
            const uint64_t n = op[3] == 3 ? 4 : op[3];
            Record(op[1]).value = Saturate(n * Record(op[2]).value);
            return true;
        }
        case kOpTypeArray:
            if (count < 4 || !ValidId(op[1]) || !ValidId(op[2]) || !ValidId(op[3]))
                return false;
            // op[3] is the id of the length constant, not the length. Each element is padded to 16
            // bytes, so five floats take 16 * 5 = 80 bytes.
            Record(op[1]).value = Saturate(RoundUp16(Record(op[2]).value) * Record(op[3]).value);
            return true;
        case kOpTypeStruct:
        {
            if (count < 2 || !ValidId(op[1]))
                return false;
            if (count == 2)
                return true;   // no members: size 0, never moved
            // The count covers the opcode word, the struct's id and the members: 5 words mean
            // three members, the last being number 2. The size is the end of that last member, so
            // it relies on offsets rising with member numbers; a float4 at 64 gives 80.
            const uint32_t last = count - 3;
            const uint32_t lastType = op[count - 1];
            if (!ValidId(lastType) || last > kMaxMemberNumber)
                return false;
            uint64_t offset = 0;
            for (const MemberOffset& entry : m_Offsets)
                if (entry.structure == op[1] && entry.member == last)
                    offset = entry.offset;
            Record(op[1]).value = Saturate(offset + Record(lastType).value);
            return true;
        }
        case kOpTypePointer:
        {
            if (count < 4 || !ValidId(op[1]) || !ValidId(op[3]))
                return false;
            IdRecord& record = Record(op[1]);
            record.isPointer = true;
            record.pointerPosition = position;
            record.storageClass = op[2];
            record.pointee = op[3];
            return true;
        }
        case kOpConstant:
            if (count < 4 || !ValidId(op[2]))
                return false;
            Record(op[2]).value = op[3];
            return true;
        case kOpDecorate:
            if (count < 3 || !ValidId(op[1]))
                return false;
            if (op[2] == kDecorationBinding || op[2] == kDecorationDescriptorSet)
            {
                if (count < 4)
                    return false;
                IdRecord& record = Record(op[1]);
                if (op[2] == kDecorationBinding)
                {
                    record.binding = op[3];
                    record.bindingPosition = position;
                }
                else
                {
                    record.set = op[3];
                    record.setPosition = position;
                }
            }
            return true;
        case kOpMemberDecorate:
            if (count < 4 || !ValidId(op[1]) || op[2] > kMaxMemberNumber)
                return false;
            if (op[3] == kDecorationOffset)
            {
                if (count < 5)
                    return false;
                m_Offsets.push_back(MemberOffset{op[1], op[2], op[4]});
            }
            return true;
        case kOpVariable:
        {
            if (count < 4 || !ValidId(op[1]) || !ValidId(op[2]))
                return false;
            if (m_MovedVariable != 0 || op[3] != kStorageUniform)
                return true;
            bool moved = false;
            return MoveVariable(position, count, &moved);
        }
        case kOpAccessChain:
            if (count < 4 || !ValidId(op[1]) || !ValidId(op[2]) || !ValidId(op[3]))
                return false;
            if (m_MovedVariable != 0 && op[3] == m_MovedVariable)
                return RetypeAccessChain(position);
            return true;
        case kOpFunction:
            // Module-scope variables come before the first function, so no candidate can follow.
            // Run turns the stop into a failure without reading the function bodies.
            if (m_MovedVariable == 0)
            {
                *stop = true;
                return true;
            }
            // Noted only after the move, so the position already accounts for the erased words.
            if (m_FirstFunction == 0)
                m_FirstFunction = position;
            return true;
        default:
            return true;
    }
}

// Answers true without moving anything when the block has no known size or exceeds the limit, so
// the scan goes on to the next uniform variable. False abandons the rewrite. The caller has
// already checked both ids.
bool Rewriter::MoveVariable(uint32_t position, uint32_t count, bool* moved)
{
    (void)count;
    const uint32_t resultType = m_Words[position + 1];
    const uint32_t variable = m_Words[position + 2];
    const IdRecord& pointer = Record(resultType);
    if (!pointer.isPointer)
        return false;
    // The rounded size is what must fit: with a limit of 128, a block of 100 bytes counts as 112
    // and moves, one of 132 counts as 144 and stays.
    const uint64_t size = RoundUp16(Record(pointer.pointee).value);
    if (Record(pointer.pointee).value == 0 || size > m_Limit)
        return true;
    // Both decorations must exist to be removed, and the set must fit in 7 bits and the binding in
    // 16 to be packed into the result.
    const IdRecord& record = Record(variable);
    if (record.setPosition == 0 || record.bindingPosition == 0 || record.set > 0x7F || record.binding > 0xFFFF)
        return false;
    const uint32_t pointerPosition = pointer.pointerPosition;
    // The pointer type is rewritten in place, so the remembered position must hold a four-word
    // pointer instruction for this very id.
    if (pointerPosition >= position || m_Words[pointerPosition] != ((4u << 16) | kOpTypePointer) || m_Words[pointerPosition + 1] != resultType)
        return false;
    // Both decorations precede the variable; the later one goes first so the earlier position holds.
    const uint32_t later = record.setPosition > record.bindingPosition ? record.setPosition : record.bindingPosition;
    const uint32_t earlier = record.setPosition > record.bindingPosition ? record.bindingPosition : record.setPosition;
    // The two decorations may not overlap and must both end before the pointer type, or the fixed
    // shift of eight words used below would be wrong.
    if (later == earlier || later + 4 > pointerPosition || earlier + 4 > later)
        return false;
    const uint32_t laterDecoration = later == record.setPosition ? kDecorationDescriptorSet : kDecorationBinding;
    const uint32_t earlierDecoration = later == record.setPosition ? kDecorationBinding : kDecorationDescriptorSet;
    if (!RemoveDecoration(later, variable, laterDecoration) || !RemoveDecoration(earlier, variable, earlierDecoration))
        return false;
    // Everything after the removed words moved down by eight; the pointer type sits after them.
    m_Words[pointerPosition - 8 + 2] = kStoragePushConstant;
    Record(resultType).storageClass = kStoragePushConstant;
    Record(resultType).pointerPosition = pointerPosition - 8;
    m_Words[position - 8 + 3] = kStoragePushConstant;
    m_Scan -= 8;
    m_MovedVariable = variable;
    blockSize = uint32_t(size);
    // Set 1, binding 3 gives 0x38010003.
    result = int32_t(0x38000000u | ((record.set & 0x7F) << 16) | record.binding);
    *moved = true;
    return true;
}

// Erases the four words only if they are exactly the expected decoration of the expected id, so a
// wrong position cannot cut into another instruction.
bool Rewriter::RemoveDecoration(uint32_t position, uint32_t target, uint32_t decoration)
{
    if (uint64_t(position) + 4 > m_Words.size() || m_Words[position] != ((4u << 16) | kOpDecorate) || m_Words[position + 1] != target ||
        m_Words[position + 2] != decoration)
        return false;
    m_Words.erase(m_Words.begin() + position, m_Words.begin() + position + 4);
    return true;
}

// Swaps only the result type word, so the chain keeps its length and no position moves. The old
// pointer type stays as it is, since chains into other uniform blocks may use it too.
bool Rewriter::RetypeAccessChain(uint32_t position)
{
    const uint32_t resultType = m_Words[position + 1];
    IdRecord& pointer = Record(resultType);
    if (!pointer.isPointer)
        return false;
    if (pointer.storageClass == kStoragePushConstant)
        return true;
    if (pointer.twin == 0)
    {
        if (m_Bound >= kMaxIdBound)
            return false;
        // The old bound is the first unused id: with a bound of 50 the new type becomes 50 and the
        // header then says 51.
        const uint32_t twin = m_Bound++;
        m_Words[3] = m_Bound;
        // Growing the list may move the records, so the reference taken above must not be used
        // from here on; the record is fetched again by id.
        m_Records.push_back(IdRecord());
        IdRecord& made = m_Records[twin];
        made.isPointer = true;
        made.storageClass = kStoragePushConstant;
        made.pointee = Record(resultType).pointee;
        Record(resultType).twin = twin;
        const uint32_t instruction[4] = {(4u << 16) | kOpTypePointer, twin, kStoragePushConstant, made.pointee};
        for (uint32_t word : instruction)
            m_NewInstructions.push_back(word);
    }
    m_Words[position + 1] = Record(resultType).twin;
    return true;
}
}

int32_t RewriteUniformBlockAsPushConstants(dynamic_array<uint32_t>& words, uint32_t maxPushConstantSize, uint32_t* blockSize)
{
    if (blockSize != nullptr)
        *blockSize = 0;
    dynamic_array<uint32_t> edited(kMemDynamicArray);
    edited.assign(words.begin(), words.end());
    Rewriter rewriter(edited, maxPushConstantSize);
    if (!rewriter.Run())
        return -1;
    words.swap(edited);
    if (blockSize != nullptr)
        *blockSize = rewriter.blockSize;
    return rewriter.result;
}
