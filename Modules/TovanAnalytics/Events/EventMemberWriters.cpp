/*
 * Hands one named value per call to the JSON writer's Transfer, with a function for each value
 * type. Vectors and arrays arrive as constant references and are copied first, so Transfer works
 * on a modifiable local and the caller's value stays untouched.
 */
#include "Modules/TovanAnalytics/Events/EventMemberWriters.h"
#include "Runtime/Transfer/JSONWrite.h"
#include "Runtime/Transfer/Transfer.h"

void WriteUInt32Member(JSONWrite& writer, uint32_t value, const char* name) { writer.Transfer(value, name); }

void WriteInt32Member(JSONWrite& writer, int32_t value, const char* name) { WriteIntMember(writer, value, name); }

void WriteUInt64Member(JSONWrite& writer, uint64_t value, const char* name) { writer.Transfer(value, name); }

void WriteInt64Member(JSONWrite& writer, int64_t value, const char* name) { writer.Transfer(value, name); }

void WriteDoubleMember(JSONWrite& writer, double value, const char* name) { writer.Transfer(value, name); }

void WriteFloatMember(JSONWrite& writer, float value, const char* name)
{
    // Widening is exact, so the rounding of the float stays visible: 0.1f becomes about
    // 0.10000000149.
    double widened = double(value);
    writer.Transfer(widened, name);
}

void WriteBoolMember(JSONWrite& writer, bool value, const char* name) { writer.Transfer(value, name); }

void WriteVector3Member(JSONWrite& writer, const Vector3f& value, const char* name)
{
    Vector3f copy = value;
    writer.Transfer(copy, name);
}

void WriteStringArrayMember(JSONWrite& writer, const dynamic_array<core::string>& values, const char* name)
{
    dynamic_array<core::string> copy(values);
    writer.Transfer(copy, name);
}

void WriteVector3ArrayMember(JSONWrite& writer, const dynamic_array<Vector3f, 16>& values, const char* name)
{
    dynamic_array<Vector3f, 16> copy(values);
    writer.Transfer(copy, name);
}

namespace
{
// Adapts a plain callback to the Transfer member that the writer calls on an object; write takes a
// JSONWrite&, so this works with that writer only.
struct NestedObject
{
    ObjectMemberWriter write;
    const void* data;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        write(transfer, data);
    }
};
} // namespace

void WriteObjectMember(JSONWrite& writer, const char* name, ObjectMemberWriter write, const void* data)
{
    // Lives only for this call and borrows data, which must stay valid until the function returns.
    NestedObject nested{write, data};
    writer.Transfer(nested, name);
}
