// The deviceInfo event's text, written by the engine's JSON writer through the event's own
// member writers, against RapidJSON's writer producing the same bytes from the same members, in
// turns in one run. Reported in microseconds a record; there is no goal.
#include <string>
#include "Modules/TovanAnalytics/Events/DeviceEvents.h"
#include "Runtime/Transfer/JSON/RapidJSON.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// A desktop machine as the collection would describe it, without a VR device.
void Describe(DeviceInfoEvent& event)
{
    // A fixed time instead of the clock, so that every run writes the same text. The value does
    // not fit in 32 bits, which is why the RapidJSON side writes it with Uint64.
    event.SetTimestamp(1500000000000ull);
    event.os = "Linux 6.1 Debian 12 64bit";
    event.appVersion = "1.0";
    event.engineVersion = "2017.2.0b11";
    // Above 2147483647, so it has to go through the unsigned overload of Member; written as
    // int32_t it would come out negative.
    event.hash = 2882400001u;
    // RapidJsonRecord writes no VR member, so the two texts can only match while the event leaves
    // its own out.
    event.vrAspectRatio = -1.0f;
    event.make = "unknown";
    event.model = "System Product Name (System manufacturer)";
    event.deviceName = "workstation";
    event.cpu = "AMD Ryzen 9 5950X 16-Core Processor";
    event.cpuCount = 32;
    event.cpuFrequency = 3400;
    event.ram = 64247;
    event.vram = 8192;
    event.screen = "2560 x 1440 @ 60Hz";
    event.dpi = 96;
    event.language = "en";
    event.sensors = 0;
    event.flags = 4;
    event.appName = "com.TovanSamples.SampleGame";
    event.installMode = "standalone";
    event.installStore = "";
    event.buildVersion = "";
    event.gfxDeviceId = 8194;
    event.gfxVendorId = 4318;
    event.gfxName = "llvmpipe (LLVM 15.0.6, 256 bits)";
    event.gfxVendor = "Mesa";
    event.gfxVersion = "OpenGL 4.5 (Core Profile) Mesa 22.3.6";
    event.gfxDriver = "";
    event.gfxShader = 50;
    event.gfxApi = 17;
    event.gfxTextureMask = 0x3fffffffu;
    event.gfxRenderTargetMask = 0x7ffffu;
    event.gfxFlags = 0x1f;
    event.maxTextureSize = 16384;
    event.copyTextureSupport = 31;
    event.maxCubemapSize = 16384;
    event.renderTargetCount = 8;
}

// The overloads let RapidJsonRecord pass each field as it is and have its type choose the JSON
// form. The length is given to the writer, so it does not have to search for the terminator.
void Member(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* name, const core::string& value)
{
    writer.Key(name);
    writer.String(value.c_str(), rapidjson::SizeType(value.size()));
}

void Member(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* name, uint32_t value)
{
    writer.Key(name);
    writer.Uint(value);
}

void Member(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* name, int32_t value)
{
    writer.Key(name);
    writer.Int(value);
}

// A plain const char* would land here, because the language prefers the conversion from pointer to
// bool over one to a string class. Text must therefore arrive as core::string, or it would be
// written as true.
void Member(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* name, bool value)
{
    writer.Key(name);
    writer.Bool(value);
}

// Writes the whole record by hand and returns its length in bytes. Names, order and number types
// have to follow what the event writes, because the benchmark compares the texts byte for byte; a
// member added to the event has to be added here at the same place.
size_t RapidJsonRecord(const DeviceInfoEvent& e, rapidjson::StringBuffer& buffer)
{
    // Clear drops the text but keeps the memory, so after the first record the buffer no longer
    // has to grow.
    buffer.Clear();
    // A writer holds the nesting state of one document, so each record gets its own; its setup is
    // part of the reference time.
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    Member(writer, "type", e.GetName());
    writer.Key("ts");
    writer.Uint64(e.GetTimestamp());
    Member(writer, "os_ver", e.os);
    Member(writer, "app_ver", e.appVersion);
    Member(writer, "rooted_jailbroken", e.rooted);
    Member(writer, "debug_build", e.debugBuild);
    Member(writer, "device_info_hash", e.hash);
    Member(writer, "make", e.make);
    Member(writer, "model", e.model);
    Member(writer, "device_name", e.deviceName);
    Member(writer, "cpu", e.cpu);
    Member(writer, "cpu_count", e.cpuCount);
    Member(writer, "cpu_freq", e.cpuFrequency);
    Member(writer, "ram", e.ram);
    Member(writer, "vram", e.vram);
    Member(writer, "screen", e.screen);
    Member(writer, "dpi", e.dpi);
    Member(writer, "lang", e.language);
    Member(writer, "sensors", e.sensors);
    Member(writer, "flags", e.flags);
    Member(writer, "app_name", e.appName);
    Member(writer, "app_install_mode", e.installMode);
    Member(writer, "app_install_store", e.installStore);
    Member(writer, "app_build_ver", e.buildVersion);
    Member(writer, "gfx_device_id", e.gfxDeviceId);
    Member(writer, "gfx_device_vendor_id", e.gfxVendorId);
    Member(writer, "gfx_name", e.gfxName);
    Member(writer, "gfx_vendor", e.gfxVendor);
    Member(writer, "gfx_ver", e.gfxVersion);
    Member(writer, "gfx_driver", e.gfxDriver);
    Member(writer, "gfx_shader", e.gfxShader);
    Member(writer, "gfx_api", e.gfxApi);
    Member(writer, "gfx_tex", e.gfxTextureMask);
    Member(writer, "gfx_rt", e.gfxRenderTargetMask);
    Member(writer, "gfx_flags", e.gfxFlags);
    Member(writer, "max_texture_size", e.maxTextureSize);
    Member(writer, "copy_texture_support", e.copyTextureSupport);
    Member(writer, "max_cubemap_size", e.maxCubemapSize);
    Member(writer, "render_target_count", e.renderTargetCount);
    writer.EndObject();
    return buffer.GetSize();
}

// Writes the record once each way and compares before anything is timed, since a ratio between
// different texts would say nothing. The loop then lets both sides take turns, so that a change in
// the machine's load falls on both.
void BM_DeviceInfoRecordAgainstRapidJson(benchmark::State& state)
{
    DeviceInfoEvent event;
    Describe(event);
    core::string ours;
    rapidjson::StringBuffer buffer;
    event.ToJson(ours, 0, nullptr);
    RapidJsonRecord(event, buffer);
    // Both strings are built with their explicit lengths, so the comparison covers all bytes and
    // not just those before a zero.
    if (std::string(ours.c_str(), ours.size()) != std::string(buffer.GetString(), buffer.GetSize()))
    {
        // Marks the run as failed and leaves before the loop, so no timing is reported; the
        // message carries the engine's text for comparison by hand.
        state.SkipWithError(("the two records differ: " + std::string(ours.c_str())).c_str());
        return;
    }
    BenchTakingTurns turns;
    for (auto _ : state)
        turns.Run(
            [&] {
                event.ToJson(ours, 0, nullptr);
                benchmark::DoNotOptimize(ours.data());
            },
            [&] { benchmark::DoNotOptimize(RapidJsonRecord(event, buffer)); });
    // Both times are in seconds, as the factor 1e6 for microseconds below shows. 3 us against 2 us
    // would give a ratio of 1.5. The reporter in FrameTimeHistogramBenchmark.cpp asks for this
    // counter by the name "ratio".
    state.counters["ratio"] = turns.Ours() / turns.Reference();
    state.counters["ours_us"] = turns.Ours() * 1e6;
    state.counters["rapidjson_us"] = turns.Reference() * 1e6;
}
} // namespace

// There is no main here: the one in FrameTimeHistogramBenchmark.cpp names this benchmark in its
// report, so the name has to stay the same in both places.
BENCHMARK(BM_DeviceInfoRecordAgainstRapidJson);
