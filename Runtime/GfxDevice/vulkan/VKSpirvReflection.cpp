/*
 * Reads the declarations of a SPIR-V compute module and lists its descriptors: set, binding,
 * Vulkan type and, for uniform blocks, the size and members. Run first walks the instructions up
 * to the first function and fills a table indexed by id, with side lists for struct members and
 * variables. Only then does AddVariable follow each variable through its pointer type to the type
 * behind it, so names, decorations and offsets are already in place. A variable it cannot describe
 * fails the whole reflection, while a block member it cannot describe is just left out. One
 * ModuleReflection serves one module, as its tables are not reset.
 */
#include "Runtime/GfxDevice/vulkan/VKSpirvReflection.h"
#include <cstring>
#include "Runtime/Core/Utilities/BoundedByteReader.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"
#include "Runtime/GfxDevice/vulkan/VKSpirvConstants.h"

// Named: the other SPIR-V readers of the device share its unity batches.
namespace spirvreflection
{
using namespace spirv;
const uint32_t kImageIsStorage = 2;
// Types nest this deep at most before a module is taken for hostile.
const int kMaxTypeDepth = 16;

// May be partly filled before its id is defined, because names and decorations come earlier in a
// module than the types and variables they belong to.
struct IdRecord
{
    uint32_t op = 0;
    // Their meaning depends on op: width and signedness for an int, component or column type and
    // count for a vector or matrix, element type and length id for an array, storage class and
    // pointee for a pointer, the value for a constant, pointer type and storage class for a
    // variable.
    uint32_t operands[3] = {};   // the defining instruction's words after its result id
    uint32_t memberCount = 0;
    // Structs share one flat list: after a struct of two members starting at 0, the next struct
    // starts at 2.
    uint32_t firstMember = 0;    // into the member-type list, for structs
    core::string name = core::string(kMemTempAlloc);
    // Signed and 64 bits wide so that -1, for no decoration, cannot collide with a 32-bit value
    // from the module.
    int64_t set = -1;
    int64_t binding = -1;
    bool block = false;
    bool bufferBlock = false;
    uint32_t arrayStride = 0;
    // Whether an instruction has defined the id already: a module defines each id once, and one
    // that defines it again would have a record mixing two instructions' operands.
    bool defined = false;
};

// What names and decorations say of one struct member. A member with no offset decoration keeps
// -1, which is later read as offset 0.
struct MemberNote
{
    uint32_t structId;
    uint32_t member;
    core::string name;
    int64_t offset = -1;
    uint32_t matrixStride = 16;
};

// Collects what a compute module declares (ids, names, decorations, variables) from the
// instructions before its first function, then describes its descriptors.
class ModuleReflection
{
public:
    ModuleReflection(const uint32_t* words, size_t count) : m_Words(words), m_Count(count) {}
    bool Run(SpirvComputeReflection& out);

private:
    bool ValidId(uint32_t id) const { return id < m_Ids.size(); }
    // The record of an id the instruction at hand defines as `op`; null for an id out of range or
    // one defined before.
    IdRecord* Define(uint32_t id, uint32_t op);
    MemberNote& Note(uint32_t structId, uint32_t member);
    static bool ReadString(const uint32_t* from, const uint32_t* end, core::string& out);
    // w: the instruction's words, count of them, its first word included.
    bool Instruction(const uint32_t* w, uint32_t count, uint32_t op);
    // Bytes a value of the type occupies in a block; false for a type that is not one.
    bool SizeOf(uint32_t type, uint32_t matrixStride, int depth, uint64_t& size) const;
    bool DescribeMember(uint32_t type, SpirvBlockMember& member) const;
    bool AddVariable(uint32_t id, SpirvComputeReflection& out);

    // Borrowed from the caller, not copied, so the words must stay in place while Run works.
    const uint32_t* m_Words;
    size_t m_Count;
    // Sized once before the scan, so references to records stay good while instructions are
    // handled.
    dynamic_array<IdRecord> m_Ids = dynamic_array<IdRecord>(kMemTempAlloc);
    dynamic_array<uint32_t> m_MemberTypes = dynamic_array<uint32_t>(kMemTempAlloc);
    dynamic_array<MemberNote> m_Notes = dynamic_array<MemberNote>(kMemTempAlloc);
    // In order of declaration, which is also the order of the descriptors in the result.
    dynamic_array<uint32_t> m_Variables = dynamic_array<uint32_t>(kMemTempAlloc);
    // Stays all zero when the module states no local size.
    uint32_t m_LocalSize[3] = {0, 0, 0};
};

// Does not clear the record, since its name, set, binding or array stride may have been written
// already by earlier instructions.
IdRecord* ModuleReflection::Define(uint32_t id, uint32_t op)
{
    if (!ValidId(id) || m_Ids[id].defined)
        return nullptr;
    IdRecord& record = m_Ids[id];
    record.defined = true;
    record.op = op;
    return &record;
}

// Keeps a single note for each member, so that its name, offset and stride, which come from
// separate instructions, end up together. Adding a note may move the list, so the reference is
// good only until the next call; callers write through it at once.
MemberNote& ModuleReflection::Note(uint32_t structId, uint32_t member)
{
    for (MemberNote& note : m_Notes)
        if (note.structId == structId && note.member == member)
            return note;
    MemberNote& added = m_Notes.emplace_back();
    added.structId = structId;
    added.member = member;
    added.name = core::string(kMemTempAlloc);
    return added;
}

// Looks for the ending zero only within the instruction's own words and fails without one. A name
// of four letters, such as "main", therefore needs a second word.
bool ModuleReflection::ReadString(const uint32_t* from, const uint32_t* end, core::string& out)
{
    const char* bytes = reinterpret_cast<const char*>(from);
    const size_t room = size_t(end - from) * 4;
    const void* terminator = memchr(bytes, 0, room);
    if (terminator == nullptr)
        return false;
    out.assign(bytes, static_cast<const char*>(terminator) - bytes);
    return true;
}

// Only records what an instruction says; working out sizes and descriptors waits until the scan is
// over. False rejects the module, while opcodes that are not needed answer true.
bool ModuleReflection::Instruction(const uint32_t* w, uint32_t count, uint32_t op)
{
    const uint32_t* end = w + count;
    switch (op)
    {
        case kOpName:
            return count >= 3 && ValidId(w[1]) && ReadString(w + 2, end, m_Ids[w[1]].name);
        case kOpMemberName:
            return count >= 4 && ValidId(w[1]) && ReadString(w + 3, end, Note(w[1], w[2]).name);
        case kOpExecutionMode:
            // Word 2 is the mode and words 3 to 5 are the three sizes, hence at least six words.
            // Other modes are passed over.
            if (count >= 6 && w[2] == kExecutionModeLocalSize)
                memcpy(m_LocalSize, w + 3, sizeof(m_LocalSize));
            return count >= 3;
        case kOpDecorate:
        {
            if (count < 3 || !ValidId(w[1]))
                return false;
            IdRecord& record = m_Ids[w[1]];
            // Decorations that carry a value are taken only when the word for it exists; otherwise
            // the record keeps its unset value.
            const bool operand = count >= 4;
            if (w[2] == kDecorationBlock)
                record.block = true;
            else if (w[2] == kDecorationBufferBlock)
                record.bufferBlock = true;
            else if (w[2] == kDecorationBinding && operand)
                record.binding = w[3];
            else if (w[2] == kDecorationDescriptorSet && operand)
                record.set = w[3];
            else if (w[2] == kDecorationArrayStride && operand)
                record.arrayStride = w[3];
            return true;
        }
        case kOpMemberDecorate:
            if (count < 4 || !ValidId(w[1]))
                return false;
            if (w[3] == kDecorationOffset && count >= 5)
                Note(w[1], w[2]).offset = w[4];
            else if (w[3] == kDecorationMatrixStride && count >= 5)
                Note(w[1], w[2]).matrixStride = w[4];
            return true;
        case kOpTypeBool:
        case kOpTypeInt:
        case kOpTypeFloat:
        case kOpTypeVector:
        case kOpTypeMatrix:
        case kOpTypeImage:
        case kOpTypeSampler:
        case kOpTypeSampledImage:
        case kOpTypeArray:
        case kOpTypeRuntimeArray:
        case kOpTypePointer:
        {
            IdRecord* record = count >= 2 ? Define(w[1], op) : nullptr;
            if (record == nullptr)
                return false;
            // Words the instruction does not have are stored as 0: a sampler has no operands and a
            // float may have just its width.
            for (uint32_t i = 0; i < 3; ++i)
                record->operands[i] = 2 + i < count ? w[2 + i] : 0;
            // An image's "sampled" operand sits further on.
            if (op == kOpTypeImage)
                record->operands[2] = count >= 8 ? w[7] : 0;
            return true;
        }
        case kOpTypeStruct:
        {
            IdRecord* record = count >= 2 ? Define(w[1], op) : nullptr;
            if (record == nullptr)
                return false;
            // Must be taken before the members are appended, as it is the index the first of them
            // will get.
            record->firstMember = uint32_t(m_MemberTypes.size());
            record->memberCount = count - 2;
            // Member type ids are stored unchecked; SizeOf and DescribeMember check them when they
            // use them.
            for (uint32_t i = 2; i < count; ++i)
                m_MemberTypes.push_back(w[i]);
            return true;
        }
        case kOpConstant:
        {
            IdRecord* record = count >= 4 ? Define(w[2], op) : nullptr;
            if (record == nullptr)
                return false;
            // Only the low word is kept, which is enough for the array lengths it is used for.
            record->operands[0] = w[3];
            return true;
        }
        case kOpVariable:
        {
            // w[1] is the pointer type and w[3] the storage class. The id is queued here and
            // described by AddVariable after the scan.
            IdRecord* record = count >= 4 && ValidId(w[1]) ? Define(w[2], op) : nullptr;
            if (record == nullptr)
                return false;
            record->operands[0] = w[1];
            record->operands[1] = w[3];
            m_Variables.push_back(w[2]);
            return true;
        }
        default:
            return true;
    }
}

// The matrix stride is handed down because SPIR-V puts it on the struct member that holds the
// matrix, not on the matrix type.
bool ModuleReflection::SizeOf(uint32_t type, uint32_t matrixStride, int depth, uint64_t& size) const
{
    // The depth limit also ends types that refer to themselves: the call at depth 17 answers false
    // instead of recursing on.
    if (!ValidId(type) || depth > kMaxTypeDepth)
        return false;
    const IdRecord& record = m_Ids[type];
    switch (record.op)
    {
        case kOpTypeBool:
            size = 4;
            return true;
        case kOpTypeInt:
        case kOpTypeFloat:
            // A width of 32 gives 4 bytes; a width below 8 gives 0 and is refused.
            size = record.operands[0] / 8;
            return size != 0;
        case kOpTypeVector:
        {
            uint64_t component = 0;
            if (!SizeOf(record.operands[0], matrixStride, depth + 1, component))
                return false;
            // No padding is added: a float3 takes 4 * 3 = 12 bytes, and any gap after it shows in
            // the next member's offset.
            size = component * record.operands[1];
            return true;
        }
        case kOpTypeMatrix:
            // Four columns at a stride of 16 take 64 bytes.
            size = uint64_t(matrixStride) * record.operands[1];
            return true;
        case kOpTypeArray:
        {
            // The length is the id of a constant. Only a plain constant will do, so an array sized
            // by a specialization constant fails here. A stride of 16 and a length of 5 give 80
            // bytes.
            const uint32_t length = record.operands[1];
            if (!ValidId(length) || m_Ids[length].op != kOpConstant)
                return false;
            size = uint64_t(record.arrayStride) * m_Ids[length].operands[0];
            return true;
        }
        case kOpTypeRuntimeArray:
            // The length is known only at run time, so such an array adds nothing beyond its own
            // offset.
            size = 0;
            return true;
        case kOpTypeStruct:
        {
            // The size is the furthest end of any member, not a sum, so gaps and member order do
            // not matter. A float4 at 0 and a float at 16 end at 16 and 20, so the struct takes 20
            // bytes.
            uint64_t end = 0;
            for (uint32_t m = 0; m < record.memberCount; ++m)
            {
                int64_t offset = 0;
                uint32_t stride = 16;
                for (const MemberNote& note : m_Notes)
                    if (note.structId == type && note.member == m)
                    {
                        offset = note.offset < 0 ? 0 : note.offset;
                        stride = note.matrixStride;
                    }
                uint64_t member = 0;
                if (!SizeOf(m_MemberTypes[record.firstMember + m], stride, depth + 1, member))
                    return false;
                if (uint64_t(offset) + member > end)
                    end = uint64_t(offset) + member;
            }
            size = end;
            return true;
        }
        default:
            return false;
    }
}

// Peels the type from the outside in: one array level, then a matrix or vector, then the scalar.
// Eight float4x4 give arraySize 8, columns 4, rows 4 and kind float. An array of arrays fails, as
// the inner array is no scalar. On false the member may be half filled, and the caller drops it.
bool ModuleReflection::DescribeMember(uint32_t type, SpirvBlockMember& member) const
{
    if (!ValidId(type))
        return false;
    if (m_Ids[type].op == kOpTypeArray)
    {
        const uint32_t length = m_Ids[type].operands[1];
        if (!ValidId(length) || m_Ids[length].op != kOpConstant)
            return false;
        member.arraySize = m_Ids[length].operands[0];
        type = m_Ids[type].operands[0];
        if (!ValidId(type))
            return false;
    }
    if (m_Ids[type].op == kOpTypeMatrix)
    {
        // A matrix is built from column vectors, so it gives the column count and its vector type
        // gives the rows: two columns of float3 are columns 2, rows 3.
        member.columns = m_Ids[type].operands[1];
        type = m_Ids[type].operands[0];
        if (!ValidId(type) || m_Ids[type].op != kOpTypeVector)
            return false;
        member.rows = m_Ids[type].operands[1];
        type = m_Ids[type].operands[0];
    }
    else if (m_Ids[type].op == kOpTypeVector)
    {
        // A plain vector puts its component count in columns and leaves rows as it was.
        member.columns = m_Ids[type].operands[1];
        type = m_Ids[type].operands[0];
    }
    if (!ValidId(type))
        return false;
    const IdRecord& scalar = m_Ids[type];
    if (scalar.op == kOpTypeFloat)
        member.kind = kSpirvFloat;
    else if (scalar.op == kOpTypeInt)
        member.kind = scalar.operands[1] != 0 ? kSpirvInt : kSpirvUInt;
    else if (scalar.op == kOpTypeBool)
        member.kind = kSpirvBool;
    else
        return false;   // nested structs are not values a script sets
    return true;
}

// False fails the whole reflection. True does not mean a descriptor was added: variables that are
// not resources, such as shader inputs or workgroup memory, are passed over.
bool ModuleReflection::AddVariable(uint32_t id, SpirvComputeReflection& out)
{
    if (!ValidId(id) || m_Ids[id].op != kOpVariable)
        return false;
    const IdRecord& variable = m_Ids[id];
    const uint32_t storage = variable.operands[1];
    if (storage == kStoragePushConstant)
        return false;   // compute layouts carry no push-constant ranges
    if (storage != kStorageUniformConstant && storage != kStorageUniform && storage != kStorageStorageBuffer)
        return true;
    const uint32_t pointer = variable.operands[0];
    if (!ValidId(pointer) || m_Ids[pointer].op != kOpTypePointer || !ValidId(m_Ids[pointer].operands[1]))
        return false;
    const uint32_t pointee = m_Ids[pointer].operands[1];
    const IdRecord& type = m_Ids[pointee];
    // Without both a set and a binding a resource cannot be placed in a layout, so blocks, images
    // and samplers fail here. Only a uniform constant of some other type is passed over.
    if (variable.set < 0 || variable.binding < 0)
        return storage == kStorageUniformConstant && type.op != kOpTypeSampledImage && type.op != kOpTypeImage && type.op != kOpTypeSampler;
    SpirvDescriptor& descriptor = out.descriptors.emplace_back();
    descriptor.set = uint32_t(variable.set);
    descriptor.binding = uint32_t(variable.binding);
    descriptor.name = variable.name;
    switch (type.op)
    {
        case kOpTypeStruct:
        {
            if (storage == kStorageUniformConstant)
                return false;
            // A block is listed under the name of its struct type, replacing the variable's name
            // set above.
            descriptor.name = type.name;
            // SPIR-V can express a storage buffer in two ways: with its own storage class, or as a
            // Uniform variable whose struct is decorated BufferBlock.
            const bool storageBuffer = storage == kStorageStorageBuffer || type.bufferBlock;
            descriptor.type = storageBuffer ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            // Size and members are worked out for uniform blocks only.
            if (storageBuffer)
                return true;
            uint64_t size = 0;
            // The 16 is just a starting stride; each struct member brings its own. The limit is
            // itself a multiple of 16, so rounding up cannot pass it and the result fits 32 bits.
            if (!SizeOf(pointee, 16, 0, size) || size > 0xFFFF0u)
                return false;
            // A block that ends at byte 20 is reported as 32 bytes.
            descriptor.blockSize = uint32_t((size + 15) & ~uint64_t(15));
            for (uint32_t m = 0; m < type.memberCount; ++m)
            {
                SpirvBlockMember& member = descriptor.members.emplace_back();
                member.name = core::string(kMemTempAlloc);
                for (const MemberNote& note : m_Notes)
                    if (note.structId == pointee && note.member == m)
                    {
                        member.name = note.name;
                        member.offset = uint32_t(note.offset < 0 ? 0 : note.offset);
                    }
                // A member that is not a plain value, such as a nested struct, is taken off the
                // list again, but its bytes still count in blockSize.
                if (!DescribeMember(m_MemberTypes[type.firstMember + m], member))
                    descriptor.members.pop_back();
            }
            return true;
        }
        case kOpTypeSampledImage:
        {
            const uint32_t image = type.operands[0];
            if (!ValidId(image) || m_Ids[image].op != kOpTypeImage)
                return false;
            // A sampled image of buffer dimension is read as a texel buffer, which in Vulkan has
            // no sampler, so it gets a descriptor type of its own.
            descriptor.type = m_Ids[image].operands[1] == kDimBuffer ? VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            return true;
        }
        case kOpTypeImage:
        {
            const bool buffer = type.operands[1] == kDimBuffer;
            if (type.operands[2] == kImageIsStorage)
                descriptor.type = buffer ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
            else
                descriptor.type = buffer ? VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
            return true;
        }
        case kOpTypeSampler:
            descriptor.type = VK_DESCRIPTOR_TYPE_SAMPLER;
            return true;
        default:
            return false;   // descriptor arrays and anything else
    }
}

bool ModuleReflection::Run(SpirvComputeReflection& out)
{
    // With the five header words known to be there, the header reads below need no checks of their
    // own.
    if (m_Words == nullptr || m_Count < kHeaderWords)
        return false;
    // The words as the module's bytes: every instruction's length is held against what is left.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(m_Words);
    BoundedByteReader<false> module(bytes, bytes + m_Count * 4);
    uint32_t magic = 0;
    uint32_t bound = 0;
    module.Read(magic);
    module.Skip(2 * 4);   // version, generator
    module.Read(bound);
    module.Skip(4);       // schema
    if (magic != kMagic)
        return false;
    // Each id is defined by an instruction of two words or more.
    if (bound == 0 || bound > m_Count)
        return false;
    // The bound is at most the word count, so a short module cannot ask for a huge table.
    m_Ids.resize_initialized(bound);
    while (!module.AtEnd())
    {
        // Taken before the first word is read, because Instruction expects that word at w[0].
        const uint32_t* w = reinterpret_cast<const uint32_t*>(module.Position());
        uint32_t first = 0;
        if (!module.Read(first))
            return false;
        const uint32_t count = first >> 16;
        const uint32_t op = first & 0xFFFFu;
        // The count includes the word already read, so count - 1 more are skipped. Zero must be
        // refused first, or the subtraction would wrap.
        if (count == 0 || !module.Skip(uint64_t(count - 1) * 4))
            return false;
        // Types, decorations and globals all come before the first function.
        if (op == kOpFunction)
            break;
        if (!Instruction(w, count, op))
            return false;
    }
    // The caller's result is untouched until the scan has succeeded. A variable that fails after
    // this leaves a partial list and the old local size, so the result is usable only when Run
    // returns true.
    out.descriptors.clear();
    for (uint32_t id : m_Variables)
        if (!AddVariable(id, out))
            return false;
    memcpy(out.localSize, m_LocalSize, sizeof(m_LocalSize));
    return true;
}
}

bool ReflectSpirvModule(const uint32_t* words, size_t wordCount, SpirvComputeReflection& out)
{
    spirvreflection::ModuleReflection reflection(words, wordCount);
    return reflection.Run(out);
}
