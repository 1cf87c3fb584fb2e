// libFuzzer target: JSON text from outside (script input, downloaded settings). The whole input is
// parsed as the script utility parses it; a text it accepts is read into a record of every kind
// of field, the record is written and printed, and the printed text must parse and read back to
// the same text. Nothing may crash, overflow the stack or convert a number undefined.
#include "Runtime/Testing/Fuzz/FuzzSupport.h"
#include "Runtime/Transfer/JSONRead.h"
#include "Runtime/Transfer/JSONWrite.h"
#include <map>

namespace
{
struct Leaf
{
    int32_t m_Int = 0;
    uint8_t m_Byte = 0;
    uint16_t m_Short = 0;
    float m_Float = 0.0f;
    core::string m_Text;
    DECLARE_SERIALIZE(Leaf)
};
template<class TransferFunction>
void Leaf::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_Int);
    TRANSFER_WITH_FLAGS(m_Byte, kJSONBoolByteFlag);
    TRANSFER(m_Short);
    TRANSFER(m_Float);
    TRANSFER(m_Text);
}

struct Root
{
    Leaf m_Leaf;
    dynamic_array<Leaf> m_Leaves;
    dynamic_array<int64_t> m_Longs;
    dynamic_array<double> m_Doubles;
    std::map<int32_t, core::string> m_Map;
    uint64_t m_Unsigned = 0;
    bool m_Flag = false;
    dynamic_array<uint8_t> m_Blob;
    DECLARE_SERIALIZE(Root)
};
template<class TransferFunction>
void Root::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Leaf);
    TRANSFER(m_Leaves);
    TRANSFER(m_Longs);
    TRANSFER(m_Doubles);
    TRANSFER(m_Map);
    TRANSFER(m_Unsigned);
    TRANSFER(m_Flag);
    TransferTypelessBytes(transfer, m_Blob, "m_Blob");
}

std::string ReadAndPrint(char* text, bool pretty)
{
    core::string error;
    JSONRead* reader = ParseJSONText(text, error, 0);
    if (reader == nullptr)
    {
        FUZZ_CHECK(!error.empty());
        return std::string();
    }
    Root root;
    reader->Transfer(root, "root");
    reader->SetCurrentTypeName("Root");
    root.Transfer(*reader);
    (void)reader->GetValueForKey("m_Leaf");
    (void)reader->GetDataVersion();
    DestroyJSONRead(reader);

    JSONWrite writer;
    writer.Transfer(root, "root");
    core::string printed;
    writer.OutputToString(printed, pretty);
    return std::string(printed.c_str(), printed.size());
}

void WriteSeeds(const char* folder)
{
    using fuzzsupport::WriteSeed;
    WriteSeed(folder, "record", "{\"root\":{\"m_Leaf\":{\"serializedVersion\":\"2\",\"m_Int\":-3,\"m_Byte\":true,\"m_Short\":70000,"
                                "\"m_Float\":\"1.5e3\",\"m_Text\":\"a\\tb\\u0001\"},\"m_Leaves\":[{},{\"m_Int\":3.9}],"
                                "\"m_Longs\":[1e300,-1e300,NaN],\"m_Doubles\":[Infinity,-Inf,0.1],"
                                "\"m_Map\":[{\"first\":1,\"second\":\"x\"}],\"m_Unsigned\":18446744073709551615,"
                                "\"m_Flag\":true,\"m_Blob\":[1,2,300]}}");
    WriteSeed(folder, "flat", "{\"m_Leaf\":{\"m_Int\":\"42abc\"},\"m_Leaves\":null,\"m_Longs\":5}");
    WriteSeed(folder, "errors", "{\"a\":1,}");
    WriteSeed(folder, "deep", std::string(3000, '['));
    WriteSeed(folder, "deep-object", "{\"a\":" + std::string(999, '[') + std::string(999, ']') + "}");
    WriteSeed(folder, "numbers", "{\"a\":1e309,\"b\":-0.0,\"c\":123456789012345678901234567890}");
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::FuzzInput input(data, size);
    bool pretty = (input.Byte() & 1) != 0;
    std::string text = input.Rest();  // the bytes, then a terminator; parsed in place
    std::string printed = ReadAndPrint(text.data(), pretty);
    if (printed.empty())
        return 0;
    // What the writer prints, the reader accepts, and reading it back changes nothing.
    std::string copy = printed;
    std::string again = ReadAndPrint(copy.data(), pretty);
    FUZZ_CHECK(again == printed);
    return 0;
}
