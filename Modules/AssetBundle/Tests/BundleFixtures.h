#pragma once
// Archive fixtures of the bundle-loading tests, packed independently of the engine's writer.
#include <lzma.h>
#include <string>

namespace bundlefixtures
{
// 5 LZMA property bytes and the raw stream: the .lzma layout without its 8-byte size.
inline std::string LzmaRaw(const std::string& data)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = 1u << 16;
    lzma_stream stream = LZMA_STREAM_INIT;
    std::string out(data.size() + data.size() / 2 + 1024, '\0');
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK)
        return std::string();
    stream.next_in = reinterpret_cast<const uint8_t*>(data.data());
    stream.avail_in = data.size();
    stream.next_out = reinterpret_cast<uint8_t*>(out.data());
    stream.avail_out = out.size();
    const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
    out.resize(stream.total_out);
    lzma_end(&stream);
    if (ret != LZMA_STREAM_END || out.size() < 13)
        return std::string();
    return out.substr(0, 5) + out.substr(13);
}
} // namespace bundlefixtures
