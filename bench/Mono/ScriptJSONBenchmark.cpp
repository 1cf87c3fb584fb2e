// JsonUtility's native side (SerializeToJSON, DeserializeJSONOverwrite) over one script object of
// 50 scalars, a float[1000], a list of 20 nested objects and 10 vectors, against RapidJSON's own
// writer and in-place parse with hand-written assignment of the same values into a C++ record, in
// the same run (goal: within 3x each way).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "bench/BenchRatioReporter.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
// A pair is one int and one float, so 25 pairs make the 50 scalars. ReadNative looks up i0 to i24,
// f0 to f24 and v0 to v9 by name, so the script class has to write each of these keys.
const int kScalarPairs = 25;
const int kSamples = 1000;
const int kChildren = 20;
const int kVectors = 10;

// The C++ twin of the script class.
struct NativeBig
{
    int32_t i[kScalarPairs];
    float f[kScalarPairs];
    std::vector<float> samples;
    struct Child { int32_t id; float weight; };
    std::vector<Child> children;
    float v[kVectors][3];
};

// Starts the scripting runtime once and brings both sides to the same values. The constructor
// builds a JSON text, loads it into the script object, has the script serializer write it out
// again as text, and parses that into native. The script and RapidJSON parses are therefore timed
// on the same input.
struct JsonBenchDomain
{
    // Stays null, or goes back to null, when setup fails; the two script benchmarks test it before
    // they run.
    ScriptingObjectPtr object = nullptr;
    // This struct lives on the C++ heap, where the garbage collector doesn't look for references,
    // so a strong handle has to hold the object for the whole run.
    ScriptingGCHandle keepAlive;
    std::string text;
    NativeBig native;

    JsonBenchDomain()
    {
        setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
        SetMainThreadId();
        GetMemoryManager().InitializeMainThread();
        // Place in this list matters, because the script assembly is fetched by index further
        // down: four engine names take 0 to 3, the 41 Absent names take 4 to 44, and
        // JsonBenchScripts.dll lands at 45, where kFirstUserAssemblyIndex is expected to point.
        std::vector<std::string> names = { "TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll",
            "TovanEngine.JSONSerializeModule.dll" };
        for (int i = 4; i <= 44; ++i)
            names.push_back("Absent" + std::to_string(i) + ".dll");
        names.push_back("JsonBenchScripts.dll");
        std::vector<const char*> pointers;
        for (const std::string& name : names)
            pointers.push_back(name.c_str());
        MonoManager* manager = StartTestMonoManager(TOVAN_MONO_BENCH_DATA, pointers.data(), int(pointers.size()));
        if (manager == nullptr)
            return;
        manager->ReloadAssembly();
        // With too few images loaded the index below would run past the end, so setup stops with
        // object still null.
        if (manager->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
            return;
        StartJSONSerializeModule();
        ScriptingClassPtr klass = FindScriptingClassInImage(manager->GetAssemblyImages()[kFirstUserAssemblyIndex], "JsonBench", "Big");
        object = CreateScriptingObject(klass);
        keepAlive.AcquireStrong(object);
        // Values that print as they would in a game: small integers, fractions, a list of children.
        std::string json = "{";
        // Each scalar entry ends in a comma, which is valid because samples always follows. The
        // integers run from 0 to 24 * 37 = 888.
        for (int k = 0; k < kScalarPairs; ++k)
            json += "\"i" + std::to_string(k) + "\":" + std::to_string(k * 37) + ",";
        // std::to_string prints six decimals, so f3 is written as 0.750000. Steps of 0.25, 0.5 and
        // 0.125 are exact in binary, and no digits are lost on the way to a float.
        for (int k = 0; k < kScalarPairs; ++k)
            json += "\"f" + std::to_string(k) + "\":" + std::to_string(k * 0.25) + ",";
        json += "\"samples\":[";
        for (int k = 0; k < kSamples; ++k)
            json += (k ? "," : "") + std::to_string(k * 0.5);
        json += "],\"children\":[";
        for (int k = 0; k < kChildren; ++k)
            json += std::string(k ? "," : "") + "{\"id\":" + std::to_string(k) + ",\"weight\":" + std::to_string(k * 0.125) + "}";
        json += "]";
        for (int k = 0; k < kVectors; ++k)
            json += ",\"v" + std::to_string(k) + "\":{\"x\":1.5,\"y\":2.5,\"z\":" + std::to_string(k) + "}";
        json += "}";
        core::string copy(json.c_str());
        core::string error;
        if (!DeserializeJSONOverwrite(copy, object, error, 0))
        {
            // A half-filled object would be timed on the wrong values, so it is dropped and the
            // script benchmarks report themselves as skipped.
            object = nullptr;
            return;
        }
        core::string written;
        SerializeToJSON(object, written, false, 0);
        text = written.c_str();
        ReadNative(native, text);
    }

    // The hand-written reference: RapidJSON's in-place parse and member lookups by name.
    static void ReadNative(NativeBig& out, const std::string& json)
    {
        // ParseInsitu decodes strings inside the buffer it is given and needs a terminating zero,
        // so the const text is copied first. The document points into the buffer, which is
        // declared before it and so outlives it.
        std::vector<char> buffer(json.begin(), json.end());
        buffer.push_back('\0');
        rapidjson::Document document;
        document.ParseInsitu(buffer.data());
        char name[8];
        for (int k = 0; k < kScalarPairs; ++k)
        {
            snprintf(name, sizeof(name), "i%d", k);
            // GetInt demands a number stored as an integer, while GetDouble below takes any JSON
            // number, so a float written as 6 reads as well as 6.0.
            out.i[k] = document[name].GetInt();
            snprintf(name, sizeof(name), "f%d", k);
            out.f[k] = float(document[name].GetDouble());
        }
        const rapidjson::Value& samples = document["samples"];
        out.samples.resize(samples.Size());
        for (rapidjson::SizeType k = 0; k < samples.Size(); ++k)
            out.samples[k] = float(samples[k].GetDouble());
        const rapidjson::Value& children = document["children"];
        out.children.resize(children.Size());
        for (rapidjson::SizeType k = 0; k < children.Size(); ++k)
            out.children[k] = { children[k]["id"].GetInt(), float(children[k]["weight"].GetDouble()) };
        for (int k = 0; k < kVectors; ++k)
        {
            snprintf(name, sizeof(name), "v%d", k);
            const rapidjson::Value& vector = document[name];
            out.v[k][0] = float(vector["x"].GetDouble());
            out.v[k][1] = float(vector["y"].GetDouble());
            out.v[k][2] = float(vector["z"].GetDouble());
        }
    }

    // Writes the record under the keys ReadNative looks up. The writer appends to the buffer, so
    // each call needs an empty one to give a single valid document.
    static void WriteNative(const NativeBig& in, rapidjson::StringBuffer& buffer)
    {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        char name[8];
        writer.StartObject();
        for (int k = 0; k < kScalarPairs; ++k)
        {
            snprintf(name, sizeof(name), "i%d", k);
            writer.Key(name);
            writer.Int(in.i[k]);
        }
        for (int k = 0; k < kScalarPairs; ++k)
        {
            snprintf(name, sizeof(name), "f%d", k);
            writer.Key(name);
            // The writer prints the digits a double needs to read back the same. Widened values
            // such as 0.25 stay short, whereas 0.1f would come out as 0.10000000149011612.
            writer.Double(double(in.f[k]));
        }
        writer.Key("samples");
        writer.StartArray();
        for (float sample : in.samples)
            writer.Double(double(sample));
        writer.EndArray();
        writer.Key("children");
        writer.StartArray();
        for (const NativeBig::Child& child : in.children)
        {
            writer.StartObject();
            writer.Key("id");
            writer.Int(child.id);
            writer.Key("weight");
            writer.Double(double(child.weight));
            writer.EndObject();
        }
        writer.EndArray();
        for (int k = 0; k < kVectors; ++k)
        {
            snprintf(name, sizeof(name), "v%d", k);
            writer.Key(name);
            writer.StartObject();
            writer.Key("x");
            writer.Double(double(in.v[k][0]));
            writer.Key("y");
            writer.Double(double(in.v[k][1]));
            writer.Key("z");
            writer.Double(double(in.v[k][2]));
            writer.EndObject();
        }
        writer.EndObject();
    }
};

JsonBenchDomain& Domain()
{
    // Built by the first benchmark that asks, ahead of its timed loop, so runtime start-up isn't
    // measured. It is never deleted, so the handle's destructor doesn't run at exit.
    static JsonBenchDomain* s_Domain = new JsonBenchDomain();
    return *s_Domain;
}

void BM_ScriptToJson(benchmark::State& state)
{
    JsonBenchDomain& domain = Domain();
    if (domain.object == nullptr)
    {
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
        return;
    }
    for (auto _ : state)
    {
        core::string text;
        SerializeToJSON(domain.object, text, false, 0);
        benchmark::DoNotOptimize(text.c_str());
    }
}

void BM_RapidJSONWrite(benchmark::State& state)
{
    JsonBenchDomain& domain = Domain();
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        JsonBenchDomain::WriteNative(domain.native, buffer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
}

void BM_ScriptFromJson(benchmark::State& state)
{
    JsonBenchDomain& domain = Domain();
    if (domain.object == nullptr)
    {
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
        return;
    }
    for (auto _ : state)
    {
        // The utility copies the text too before parsing it in place.
        core::string copy(domain.text.c_str(), domain.text.size());
        core::string error;
        benchmark::DoNotOptimize(DeserializeJSONOverwrite(copy, domain.object, error, 0));
    }
}

void BM_RapidJSONParseInsitu(benchmark::State& state)
{
    JsonBenchDomain& domain = Domain();
    for (auto _ : state)
    {
        // A fresh record makes the two vectors allocate each time; ReadNative's copy of the text
        // is timed too, matching the copy made on the script side.
        NativeBig out;
        JsonBenchDomain::ReadNative(out, domain.text);
        benchmark::DoNotOptimize(out.samples.data());
    }
}

BENCHMARK(BM_ScriptToJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RapidJSONWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptFromJson)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RapidJSONParseInsitu)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions, and the ratios can be taken only after the
    // run has fed the reporter. A script time of 30 us against 10 us gives 3.0, the limit.
    reporter.TimeRatio("BM_ScriptToJson", "BM_RapidJSONWrite", TimeGoal::AtMost(3.0));
    reporter.TimeRatio("BM_ScriptFromJson", "BM_RapidJSONParseInsitu", TimeGoal::AtMost(3.0));
    benchmark::Shutdown();
    return 0;
}
