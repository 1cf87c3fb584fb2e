// The kit's own effect units, made by System::createDSPByType: resonant low- and high-pass
// biquads, an echo, a distortion, a three-tap chorus and a reverb. Each is a custom unit with a
// parameter table (the kit clamps every value to it before the unit sees it). Everything a unit
// needs while mixing, delay lines included, is allocated when it is made: the mixer thread never
// allocates.
#include "External/SoundKit/BuiltinUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace SoundKit::Internal
{
namespace
{
constexpr float kPi = 3.14159265358979f;
// Size of the per-channel state in the filter, echo and chorus. Those units copy channels beyond
// their limit straight through, while the distortion and the reverb keep no per-channel state and
// take any count.
constexpr int kMaxUnitChannels = 8;

// A millibel is a hundredth of a decibel and amplitude gain is 10^(dB/20), hence the 2000: -2000
// mB is -20 dB and gives 0.1, 0 mB gives 1.
float MillibelsToGain(float millibels)
{
    return std::pow(10.0f, millibels / 2000.0f);
}

// The part of every built-in unit that the generic callbacks reach.
struct UnitBase
{
    int sampleRate = 48000;
    // How many channels the unit serves. The echo and chorus allocate a delay line for these
    // alone, so their read callbacks must not touch a line at or beyond this index.
    int channels = 2;
    int numParameters = 0;
    // Room for the longest parameter table, the reverb's 14 entries. A table of more than 16 would
    // overrun it.
    float parameters[16] = {};
    // Recomputes what the unit derives from its parameters. Null for the echo, distortion and
    // chorus, which read the parameters directly at each block.
    void (*changed)(UnitBase* unit) = nullptr;
    // Set by NewUnit to the DestroyUnit instance of the concrete type, so that generic code can
    // free a unit without knowing its kind.
    void (*destroy)(UnitBase* unit) = nullptr;
};

// The state must have been given a UnitBase pointer, not one to a derived unit, because the cast
// from void* goes back to exactly that type.
UnitBase* UnitOf(DSPState* state)
{
    return static_cast<UnitBase*>(state->pluginData);
}

// Stores the value as it comes, with no clamping here, then lets the unit refresh its derived
// coefficients. An index outside the unit's table, or a state whose unit was released, is refused.
Result SetUnitParameter(DSPState* state, int index, float value)
{
    UnitBase* unit = UnitOf(state);
    if (!unit || index < 0 || index >= unit->numParameters)
        return ERR_INVALID_PARAM;
    unit->parameters[index] = value;
    if (unit->changed)
        unit->changed(unit);
    return OK;
}

// Either output may be null when the caller wants only the other. The text buffer must hold 16
// characters, terminator included.
Result GetUnitParameter(DSPState* state, int index, float* value, char* valueText)
{
    UnitBase* unit = UnitOf(state);
    if (!unit || index < 0 || index >= unit->numParameters)
        return ERR_INVALID_PARAM;
    if (value)
        *value = unit->parameters[index];
    if (valueText)
        std::snprintf(valueText, 16, "%g", double(unit->parameters[index]));
    return OK;
}

// Clearing the pointer makes a second release do nothing, and makes later parameter calls fail
// with ERR_INVALID_PARAM instead of reaching freed memory.
Result ReleaseUnit(DSPState* state)
{
    if (UnitBase* unit = UnitOf(state))
        unit->destroy(unit);
    state->pluginData = nullptr;
    return OK;
}

// UnitBase has no virtual destructor, so the concrete type has to be restored before deletion;
// otherwise the delay lines of a derived unit would not be destroyed.
template<class T>
void DestroyUnit(UnitBase* unit)
{
    Delete(static_cast<T*>(unit));
}

// A delay line of a fixed capacity, allocated once.
struct DelayLine
{
    // A ring buffer: write is the slot the next Push fills, which is also where the oldest sample
    // lies.
    Vec<float> samples;
    size_t write = 0;

    // Starts the line silent. At least one sample is kept because Read and Push take a remainder
    // by the size, which must not be zero.
    void Allocate(size_t capacity) { samples.assign(std::max<size_t>(capacity, 1), 0.0f); }
    // The sample written `delay` samples ago (delay >= 1, at most the capacity).
    float Read(size_t delay) const
    {
        // Adding the size first keeps the unsigned subtraction from wrapping. With 5 samples and
        // write at 2, a delay of 1 reads slot 1, the newest, and a delay of 5 reads slot 2, the
        // oldest. A delay of 0 would also land on the oldest, which is why callers keep it at 1 or
        // more.
        const size_t size = samples.size();
        return samples[(write + size - std::min(delay, size)) % size];
    }
    // Linear interpolation between whole delays.
    float ReadFractional(float delay) const
    {
        // The upper limit is one short of the capacity so that whole + 1 is still in the line. The
        // line needs at least two samples, or the clamp's limits would cross.
        const float clamped = std::clamp(delay, 1.0f, float(samples.size() - 1));
        const size_t whole = size_t(clamped);
        const float fraction = clamped - float(whole);
        // A delay of 3.25 takes 0.75 of the sample 3 back and 0.25 of the one 4 back.
        return Read(whole) * (1.0f - fraction) + Read(whole + 1) * fraction;
    }
    void Push(float value)
    {
        samples[write] = value;
        write = (write + 1) % samples.size();
    }
};

// ---- low- and high-pass ----

struct BiquadUnit : UnitBase
{
    // Picks the coefficient formulas in ComputeBiquad; the two filter types share everything else.
    bool highPass = false;
    // Coefficients already divided by a0. These initial values pass the signal unchanged until
    // ComputeBiquad runs.
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    // The last two inputs and outputs of each channel, kept between blocks so that the filter runs
    // on without a click at block borders.
    float x1[kMaxUnitChannels] = {}, x2[kMaxUnitChannels] = {}, y1[kMaxUnitChannels] = {}, y2[kMaxUnitChannels] = {};
};

// Resonant second-order sections (parameter 0 the cutoff in Hz, 1 the resonance as Q).
void ComputeBiquad(UnitBase* base)
{
    BiquadUnit* unit = static_cast<BiquadUnit*>(base);
    // Keeps the cutoff below half the sample rate, where the formulas stop making sense. At 44100
    // Hz the limit is 21609 Hz, so the table's maximum of 22000 is lowered; at 48000 Hz it is not.
    const float cutoff = std::min(unit->parameters[0], 0.49f * float(unit->sampleRate));
    const float w0 = 2.0f * kPi * cutoff / float(unit->sampleRate);
    const float cosW = std::cos(w0);
    // Half the sine over Q: a higher resonance gives a smaller alpha and a sharper peak. The floor
    // of 0.1 prevents a division by zero.
    const float alpha = std::sin(w0) / (2.0f * std::max(unit->parameters[1], 0.1f));
    const float a0 = 1.0f + alpha;
    // For the low-pass the three b coefficients add up to four times this, which makes the gain at
    // 0 Hz exactly 1. For the high-pass they add up to zero, so a constant input is removed.
    const float side = unit->highPass ? (1.0f + cosW) / 2.0f : (1.0f - cosW) / 2.0f;
    unit->b0 = side / a0;
    unit->b1 = (unit->highPass ? -2.0f * side : 2.0f * side) / a0;
    unit->b2 = side / a0;
    unit->a1 = -2.0f * cosW / a0;
    unit->a2 = (1.0f - alpha) / a0;
}

// Filters one channel at a time through the interleaved buffer, stepping by the channel count.
// Each input is read before its output slot is written, so in and out may be the same buffer.
Result ReadBiquad(DSPState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    BiquadUnit* unit = static_cast<BiquadUnit*>(UnitOf(state));
    const float b0 = unit->b0, b1 = unit->b1, b2 = unit->b2, a1 = unit->a1, a2 = unit->a2;
    const int channels = inChannels;
    for (int c = 0; c < channels; ++c)
    {
        if (c >= kMaxUnitChannels)
        {
            // There is no filter history for these channels, so they are copied rather than left
            // unwritten.
            for (unsigned int i = 0; i < length; ++i)
                out[size_t(i) * channels + c] = in[size_t(i) * channels + c];
            continue;
        }
        // Direct form I, the state in registers for the block.
        float x1 = unit->x1[c], x2 = unit->x2[c], y1 = unit->y1[c], y2 = unit->y2[c];
        for (unsigned int i = 0; i < length; ++i)
        {
            const float x = in[size_t(i) * channels + c];
            const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The older value has to move before the newer one is overwritten; swapping the two
            // lines would make both history samples equal.
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[size_t(i) * channels + c] = y;
        }
        unit->x1[c] = x1;
        unit->x2[c] = x2;
        unit->y1[c] = y1;
        unit->y2[c] = y2;
    }
    return OK;
}

// Shared by the low- and high-pass. The order of the rows is the parameter index that
// ComputeBiquad uses.
DSPParameterDescription g_FilterParameters[] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "The cutoff frequency."},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "The resonance (Q) at the cutoff."},
};

// ---- echo ----

struct EchoUnit : UnitBase
{
    DelayLine lines[kMaxUnitChannels];
};

// An impulse comes back `delay` later scaled by the decay, and again every `delay` with one more
// factor of the decay; the repeats are heard at the wet level, the input at the dry level.
Result ReadEcho(DSPState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    EchoUnit* unit = static_cast<EchoUnit*>(UnitOf(state));
    // Milliseconds to whole samples: 500 ms at 48000 Hz is 24000. This is worked out at each
    // block, so a new delay needs no changed callback and takes effect at the next one.
    const size_t delay = std::max<size_t>(1, size_t(std::lround(unit->parameters[0] * 0.001f * float(unit->sampleRate))));
    const float decay = unit->parameters[1], dry = unit->parameters[3], wet = unit->parameters[4];
    for (unsigned int i = 0; i < length; ++i)
        for (int c = 0; c < inChannels; ++c)
        {
            const size_t at = size_t(i) * inChannels + c;
            if (c >= unit->channels)
            {
                // These channels have no allocated line, and Push would take a remainder by zero
                // on an empty one.
                out[at] = in[at];
                continue;
            }
            DelayLine& line = unit->lines[c];
            // The line is read before the push, so the delay counts from the current input. With a
            // decay of 0.5 an impulse of 1 returns as 0.5 after one delay, then as 0.25, because
            // the line stores the input plus the already scaled echo. At a decay of 1 the repeats
            // do not fade.
            const float echo = decay * line.Read(delay);
            line.Push(in[at] + echo);
            out[at] = dry * in[at] + wet * echo;
        }
    return OK;
}

// The rows follow the indices in ReadEcho. The maximum delay also sets the length of the lines in
// NewUnit.
DSPParameterDescription g_EchoParameters[] = {
    {10.0f, 5000.0f, 500.0f, "Delay", "ms", "The time between repeats."},
    {0.0f, 1.0f, 0.5f, "Decay", "", "The level of each repeat against the one before."},
    {0.0f, 16.0f, 0.0f, "Max channels", "", "Unused: the unit serves the mix's channels."},
    {0.0f, 1.0f, 1.0f, "Drymix", "", "The level of the input."},
    {0.0f, 1.0f, 1.0f, "Wetmix", "", "The level of the repeats."},
};

// ---- distortion ----

Result ReadDistortion(DSPState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    // The shaping depends on the current sample alone, so the whole interleaved buffer is handled
    // as one run whatever the channel count.
    const float level = UnitOf(state)->parameters[0];
    const size_t count = size_t(length) * inChannels;
    // At level 1 the formula for k would divide by zero. Its limit is used instead: the sign of
    // the sample, with silence staying silent.
    if (level >= 1.0f)
    {
        for (size_t i = 0; i < count; ++i)
            out[i] = in[i] > 0.0f ? 1.0f : (in[i] < 0.0f ? -1.0f : 0.0f);
        return OK;
    }
    // A soft clip whose knee sharpens with the level: 0 passes the signal unchanged.
    const float k = 2.0f * level / (1.0f - level);
    // Full scale stays at full scale while quieter samples are raised. At level 0.5, k is 2 and an
    // input of 0.5 becomes 3 * 0.5 / 2 = 0.75. The absolute value makes both polarities behave
    // alike.
    for (size_t i = 0; i < count; ++i)
        out[i] = (1.0f + k) * in[i] / (1.0f + k * std::fabs(in[i]));
    return OK;
}

DSPParameterDescription g_DistortionParameters[] = {
    {0.0f, 1.0f, 0.5f, "Level", "", "The amount of distortion."},
};

// ---- chorus ----

constexpr float kChorusMaxDelayMs = 100.0f;

struct ChorusUnit : UnitBase
{
    DelayLine lines[kMaxUnitChannels];
    // Kept between blocks and shared by the channels, so the sweep is continuous and the channels
    // stay in step.
    double phase = 0.0;  // of the modulation, in cycles
};

// Three taps around the delay, their modulation a quarter cycle apart; the first tap feeds back.
Result ReadChorus(DSPState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    ChorusUnit* unit = static_cast<ChorusUnit*>(UnitOf(state));
    const float* p = unit->parameters;
    const float dry = p[0], wet[3] = {p[1], p[2], p[3]};
    // The middle delay in samples, left fractional: 40 ms at 48000 Hz is 1920. A depth of 0.03
    // then swings each tap by 57.6 samples either way.
    const float center = p[4] * 0.001f * float(unit->sampleRate);
    const float rate = p[5], depth = p[6], feedback = p[7];
    const double step = double(rate) / double(unit->sampleRate);
    for (unsigned int i = 0; i < length; ++i)
    {
        // Computed once per frame, outside the channel loop, so each channel hears the same delays
        // and the phase advances once per frame. At full depth a delay can reach 0, which
        // ReadFractional raises to 1.
        float delays[3];
        for (int t = 0; t < 3; ++t)
            delays[t] = center * (1.0f + depth * float(std::sin(2.0 * M_PI * (unit->phase + 0.25 * t))));
        // Wrapping to one cycle changes nothing in the sine but keeps the phase small, so its
        // precision does not fall as the unit runs on.
        unit->phase = std::fmod(unit->phase + step, 1.0);
        for (int c = 0; c < inChannels; ++c)
        {
            const size_t at = size_t(i) * inChannels + c;
            if (c >= unit->channels)
            {
                out[at] = in[at];
                continue;
            }
            DelayLine& line = unit->lines[c];
            float sum = 0.0f, first = 0.0f;
            for (int t = 0; t < 3; ++t)
            {
                const float tap = line.ReadFractional(delays[t]);
                first = t == 0 ? tap : first;
                sum += wet[t] * tap;
            }
            // Pushed after the three taps are read, so that they share one time reference. Only
            // the first tap returns to the line.
            line.Push(in[at] + feedback * first);
            out[at] = dry * in[at] + sum;
        }
    }
    return OK;
}

// The rows follow the indices in ReadChorus. The delay's maximum is the constant that NewUnit
// sizes the lines with, so the two stay in step.
DSPParameterDescription g_ChorusParameters[] = {
    {0.0f, 1.0f, 0.5f, "Dry mix", "", "The level of the input."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 1", "", "The level of the first tap."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 2", "", "The level of the second tap."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 3", "", "The level of the third tap."},
    {0.1f, kChorusMaxDelayMs, 40.0f, "Delay", "ms", "The delay the taps swing around."},
    {0.0f, 20.0f, 0.8f, "Rate", "hz", "The modulation rate."},
    {0.0f, 1.0f, 0.03f, "Depth", "", "The modulation depth, as a fraction of the delay."},
    {0.0f, 1.0f, 0.0f, "Feedback", "", "How much of the first tap returns into the line."},
};

// ---- reverb ----

// Comb lengths at 44.1 kHz (mutually prime, as in the classic parallel-comb design); density
// shortens them down to half.
constexpr int kCombCount = 4;
// ComputeReverb scales these by density and sample rate; NewUnit allocates for full density, the
// longest case.
constexpr int kCombLengths[kCombCount] = {1116, 1188, 1277, 1356};
constexpr int kAllpassCount = 2;
// Scaled by the sample rate only: at 48000 Hz, 556 becomes 605. Density does not affect them.
constexpr int kAllpassLengths[kAllpassCount] = {556, 441};
// In seconds. They are the maxima in the parameter table and together size the pre-delay line, as
// the late delay is the sum of both parameters.
constexpr float kMaxReflectionsDelay = 0.3f, kMaxReverbDelay = 0.1f;

// A single mono reverb: the channels are mixed down, the pre-delay feeds the reflections and four
// parallel combs, and the averaged combs pass through two allpasses in series.
struct ReverbUnit : UnitBase
{
    DelayLine preDelay;
    DelayLine combs[kCombCount];
    // The low-pass state inside each comb's feedback loop.
    float combFilter[kCombCount] = {};
    DelayLine allpasses[kAllpassCount];
    // The states of the two low-pass filters that split the input at the HF and LF references.
    float hfState = 0.0f, lfState = 0.0f;
    // Derived from the parameters on the main thread.
    float dryGain = 1.0f, roomGain = 0.0f, roomHFGain = 1.0f, roomLFGain = 1.0f;
    float hfCoefficient = 0.0f, lfCoefficient = 0.0f;
    float reflectionsGain = 0.0f, reverbGain = 1.0f;
    size_t reflectionsDelay = 1, lateDelay = 1;
    size_t combLength[kCombCount] = {};
    float combFeedback[kCombCount] = {};
    // The weight of the previous value in each comb's low-pass. A decay HF ratio of 2 gives 0, 0.5
    // gives 0.375, and 0.1 would give 0.475 but is capped at 0.45.
    float damping = 0.0f;
    float allpassGain = 0.5f;
};

// The feedback weight of a one-pole low-pass; the nearer to 1, the slower the filter. At 48000 Hz,
// 5000 Hz gives about 0.52 and 250 Hz about 0.97. The frequency is held below half the sample
// rate.
float OnePoleCoefficient(float hz, int sampleRate)
{
    return std::exp(-2.0f * kPi * std::min(hz, 0.49f * float(sampleRate)) / float(sampleRate));
}

// Turns the 14 parameters into gains, coefficients and sample counts, so that ReadReverb needs no
// powers or exponentials per sample. The sample rate must be set before this runs.
void ComputeReverb(UnitBase* base)
{
    ReverbUnit* unit = static_cast<ReverbUnit*>(base);
    const float* p = unit->parameters;
    const float rate = float(unit->sampleRate);
    // The bottom of the range means silence. The plain conversion would still leave a gain of
    // 0.00001.
    unit->dryGain = p[0] <= -10000.0f ? 0.0f : MillibelsToGain(p[0]);
    unit->roomGain = p[1] <= -10000.0f ? 0.0f : MillibelsToGain(p[1]);
    unit->roomHFGain = MillibelsToGain(p[2]);
    unit->roomLFGain = MillibelsToGain(p[12]);
    unit->hfCoefficient = OnePoleCoefficient(p[11], unit->sampleRate);
    unit->lfCoefficient = OnePoleCoefficient(p[13], unit->sampleRate);
    unit->reflectionsGain = p[5] <= -10000.0f ? 0.0f : MillibelsToGain(p[5]);
    unit->reverbGain = p[7] <= -10000.0f ? 0.0f : MillibelsToGain(p[7]);
    // At least 1, since DelayLine::Read would take a delay of 0 for the oldest sample.
    unit->reflectionsDelay = std::max<size_t>(1, size_t(p[6] * rate));
    unit->lateDelay = std::max<size_t>(1, size_t((p[6] + p[8]) * rate));
    // Density 0 halves the comb lengths, 50 gives three quarters and 100 the full length.
    const float densityScale = 0.5f + 0.5f * p[10] / 100.0f;
    for (int i = 0; i < kCombCount; ++i)
    {
        // At 48000 Hz and full density the first comb is 1214 samples. With a decay time of 1 s
        // its feedback is 10^(-3 * 1214 / 48000), about 0.84; longer combs get less, so that all
        // four fade at the same pace.
        unit->combLength[i] = std::max<size_t>(1, size_t(float(kCombLengths[i]) * densityScale * rate / 44100.0f));
        // Each pass through the comb loses its share of 60 dB over the decay time.
        unit->combFeedback[i] = std::pow(10.0f, -3.0f * float(unit->combLength[i]) / (rate * p[3]));
    }
    // High frequencies die away faster as the ratio falls below 2.
    unit->damping = std::clamp(0.5f * (1.0f - p[4] / 2.0f), 0.0f, 0.45f);
    // Diffusion runs the gain from 0.1 to 0.7. It has to stay below 1 for the allpass feedback to
    // die out.
    unit->allpassGain = 0.1f + 0.6f * p[9] / 100.0f;
}

Result ReadReverb(DSPState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    ReverbUnit* unit = static_cast<ReverbUnit*>(UnitOf(state));
    // Averages the channels instead of summing them, so the level into the reverb does not grow
    // with their number. The floor of 1 avoids dividing by zero.
    const float norm = 1.0f / float(std::max(inChannels, 1));
    for (unsigned int i = 0; i < length; ++i)
    {
        const float* frame = in + size_t(i) * inChannels;
        float x = 0.0f;
        for (int c = 0; c < inChannels; ++c)
            x += frame[c];
        x *= norm;
        // Room filter: the part above the HF reference and the part below the LF reference
        // get their own levels.
        unit->hfState = (1.0f - unit->hfCoefficient) * x + unit->hfCoefficient * unit->hfState;
        unit->lfState = (1.0f - unit->lfCoefficient) * x + unit->lfCoefficient * unit->lfState;
        const float high = x - unit->hfState;
        // With both gains at 1 this is x again: the low-passed part plus the remainder, and
        // nothing from the LF term. An LF gain of 0 subtracts the part below the LF reference.
        const float shaped = unit->hfState + unit->roomHFGain * high + (unit->roomLFGain - 1.0f) * unit->lfState;
        unit->preDelay.Push(unit->roomGain * shaped);
        // The line is read after the push, so a delay of 1 gives the sample just pushed.
        const float early = unit->reflectionsGain * unit->preDelay.Read(unit->reflectionsDelay);
        const float late = unit->preDelay.Read(unit->lateDelay);
        float sum = 0.0f;
        for (int k = 0; k < kCombCount; ++k)
        {
            // The undamped delayed sample goes to the output, while the low-passed one returns to
            // the loop, so high frequencies lose more on each pass. The low-pass leaves constant
            // signals at full level, so low frequencies decay at the rate combFeedback sets.
            const float delayed = unit->combs[k].Read(unit->combLength[k]);
            unit->combFilter[k] = delayed * (1.0f - unit->damping) + unit->combFilter[k] * unit->damping;
            unit->combs[k].Push(late + unit->combFeedback[k] * unit->combFilter[k]);
            sum += delayed;
        }
        // The average of the four combs.
        sum *= 0.25f;
        for (int a = 0; a < kAllpassCount; ++a)
        {
            const float delayed = unit->allpasses[a].Read(size_t(kAllpassLengths[a]) * size_t(unit->sampleRate) / 44100);
            // An allpass section: v is stored, and subtracting its scaled value from the delayed
            // sample evens out the gain over frequency. The echoes get denser without the tone
            // being coloured.
            const float v = sum + unit->allpassGain * delayed;
            unit->allpasses[a].Push(v);
            sum = delayed - unit->allpassGain * v;
        }
        // The reflections skip the combs and the allpasses, and the reverb level does not touch
        // them.
        const float wet = early + unit->reverbGain * sum;
        float* target = out + size_t(i) * inChannels;
        // The same wet sample goes to each channel. The frame was summed before any write, and
        // each slot is read before it is replaced, so in and out may be the same buffer.
        for (int c = 0; c < inChannels; ++c)
            target[c] = unit->dryGain * frame[c] + wet;
    }
    return OK;
}

// The row order is shared with the indices in ComputeReverb and the values array in
// RunGlobalReverb; change them together. Room starts at its minimum, so by default no reverb is
// heard.
DSPParameterDescription g_ReverbParameters[] = {
    {-10000.0f, 0.0f, 0.0f, "Dry Level", "mB", "The level of the input."},
    {-10000.0f, 0.0f, -10000.0f, "Room", "mB", "The level of the room effect."},
    {-10000.0f, 0.0f, 0.0f, "Room HF", "mB", "The room effect above the HF reference."},
    {0.1f, 20.0f, 1.0f, "Decay Time", "s", "The late reverberation's time to fall by 60 dB."},
    {0.1f, 2.0f, 0.5f, "Decay HF Ratio", "", "The high frequencies' decay time against the rest."},
    {-10000.0f, 1000.0f, -10000.0f, "Reflections", "mB", "The level of the early reflections."},
    {0.0f, kMaxReflectionsDelay, 0.02f, "Reflect Delay", "s", "The delay of the early reflections."},
    {-10000.0f, 2000.0f, 0.0f, "Reverb", "mB", "The level of the late reverberation."},
    {0.0f, kMaxReverbDelay, 0.04f, "Reverb Delay", "s", "The late reverberation's delay after the reflections."},
    {0.0f, 100.0f, 100.0f, "Diffusion", "%", "The echo density of the late reverberation."},
    {0.0f, 100.0f, 100.0f, "Density", "%", "The modal density of the late reverberation."},
    {20.0f, 20000.0f, 5000.0f, "HF Reference", "hz", "Where the room's high frequencies start."},
    {-10000.0f, 0.0f, 0.0f, "Room LF", "mB", "The room effect below the LF reference."},
    {20.0f, 1000.0f, 250.0f, "LF Reference", "hz", "Where the room's low frequencies end."},
};

// ---- making units ----

struct BuiltinKind
{
    DSPType type;
    const char* name;
    DSPParameterDescription* parameters;
    // Must match the length of the parameter table, since MakeBuiltinUnit copies that many
    // defaults from it.
    int numParameters;
    DSPReadCallback read;
};

const BuiltinKind kBuiltins[] = {
    {DSP_TYPE_LOWPASS, "FMOD Lowpass", g_FilterParameters, 2, ReadBiquad},
    {DSP_TYPE_HIGHPASS, "FMOD Highpass", g_FilterParameters, 2, ReadBiquad},
    {DSP_TYPE_ECHO, "FMOD Echo", g_EchoParameters, 5, ReadEcho},
    {DSP_TYPE_DISTORTION, "FMOD Distortion", g_DistortionParameters, 1, ReadDistortion},
    {DSP_TYPE_CHORUS, "FMOD Chorus", g_ChorusParameters, 8, ReadChorus},
    {DSP_TYPE_SFXREVERB, "SFX Reverb", g_ReverbParameters, 14, ReadReverb},
};

// Allocates the unit and its delay lines for the given rate and sets its callbacks, but leaves the
// rate, channels and parameters to the caller, who must fill them in before calling changed. The
// channel count must not exceed kMaxUnitChannels, the size of the line arrays. Returns null for a
// type without a unit or when the unit cannot be made.
UnitBase* NewUnit(DSPType type, int sampleRate, int channels)
{
    const size_t rate = size_t(sampleRate);
    switch (type)
    {
        case DSP_TYPE_LOWPASS:
        case DSP_TYPE_HIGHPASS:
        {
            BiquadUnit* unit = New<BiquadUnit>();
            if (unit)
            {
                unit->highPass = type == DSP_TYPE_HIGHPASS;
                unit->changed = ComputeBiquad;
                unit->destroy = DestroyUnit<BiquadUnit>;
            }
            return unit;
        }
        case DSP_TYPE_ECHO:
        {
            EchoUnit* unit = New<EchoUnit>();
            if (unit)
            {
                // Sized from the table's maximum: 5000 ms at 48000 Hz is 240000 samples, plus one
                // to spare for rounding.
                for (int c = 0; c < channels; ++c)
                    unit->lines[c].Allocate(size_t(g_EchoParameters[0].max * 0.001f * float(rate)) + 1);
                unit->destroy = DestroyUnit<EchoUnit>;
            }
            return unit;
        }
        case DSP_TYPE_DISTORTION:
        {
            UnitBase* unit = New<UnitBase>();
            if (unit)
                unit->destroy = DestroyUnit<UnitBase>;
            return unit;
        }
        case DSP_TYPE_CHORUS:
        {
            ChorusUnit* unit = New<ChorusUnit>();
            if (unit)
            {
                // The deepest swing reaches twice the longest delay.
                for (int c = 0; c < channels; ++c)
                    unit->lines[c].Allocate(size_t(2.0f * kChorusMaxDelayMs * 0.001f * float(rate)) + 2);
                unit->destroy = DestroyUnit<ChorusUnit>;
            }
            return unit;
        }
        case DSP_TYPE_SFXREVERB:
        {
            ReverbUnit* unit = New<ReverbUnit>();
            if (unit)
            {
                // Covers the longest late delay: 0.4 s, about 19200 samples at 48000 Hz.
                unit->preDelay.Allocate(size_t((kMaxReflectionsDelay + kMaxReverbDelay) * float(rate)) + 2);
                // Multiplying before the integer division keeps the precision; the extra sample
                // covers rounding against the float computation in ComputeReverb.
                for (int k = 0; k < kCombCount; ++k)
                    unit->combs[k].Allocate(size_t(kCombLengths[k]) * rate / 44100 + 1);
                for (int a = 0; a < kAllpassCount; ++a)
                    unit->allpasses[a].Allocate(size_t(kAllpassLengths[a]) * rate / 44100 + 1);
                unit->changed = ComputeReverb;
                unit->destroy = DestroyUnit<ReverbUnit>;
            }
            return unit;
        }
        default:
            return nullptr;
    }
}
} // namespace

// Makes a reverb that runs outside a DSP unit, starting from the table's defaults. The caller owns
// the result and frees it with DestroyGlobalReverb; null means it could not be made.
void* CreateGlobalReverb(SystemImpl* system)
{
    UnitBase* unit = NewUnit(DSP_TYPE_SFXREVERB, system->sampleRate, 1);
    if (!unit)
        return nullptr;
    unit->sampleRate = system->sampleRate;
    unit->channels = 1;
    unit->numParameters = 14;
    for (int i = 0; i < 14; ++i)
        unit->parameters[i] = g_ReverbParameters[i].defaultValue;
    // Has to come after the rate and the parameters are set, as the derived values are computed
    // from them.
    unit->changed(unit);
    return unit;
}

void DestroyGlobalReverb(void* reverb)
{
    if (reverb)
        static_cast<UnitBase*>(reverb)->destroy(static_cast<UnitBase*>(reverb));
}

// Brings the reverb's parameters in line with the given properties, then processes one block. The
// reverb must not be null.
void RunGlobalReverb(void* reverb, const ReverbProperties& p, const float* in, float* out, unsigned int frames, int channels)
{
    UnitBase* unit = static_cast<UnitBase*>(reverb);
    // Wet only: the dry sound reached the mix through its own group.
    const float values[14] = {-10000.0f, float(p.room), float(p.roomHF), p.decayTime, p.decayHFRatio, float(p.reflections), p.reflectionsDelay,
        float(p.reverb), p.reverbDelay, p.diffusion, p.density, p.hfReference, float(p.roomLF), p.lfReference};
    bool changed = false;
    for (int i = 0; i < 14; ++i)
    {
        // Nothing upstream clamps these values on this path, so it is done here to keep the delays
        // within the allocated lines. Comparing the clamped value means an out-of-range property
        // does not force a recomputation at each block.
        const float clamped = std::clamp(values[i], g_ReverbParameters[i].min, g_ReverbParameters[i].max);
        changed = changed || clamped != unit->parameters[i];
        unit->parameters[i] = clamped;
    }
    if (changed)
        unit->changed(unit);
    // A temporary state that only carries the unit to ReadReverb. The const_cast is needed for the
    // callback's signature; ReadReverb does not write to its input unless out is the same buffer.
    DSPState state{nullptr, unit};
    ReadReverb(&state, const_cast<float*>(in), out, frames, channels, channels);
}

bool IsBuiltinUnitType(DSPType type)
{
    for (const BuiltinKind& kind : kBuiltins)
        if (kind.type == type)
            return true;
    return false;
}

// Builds the unit completely before creating the DSP that will hold it, and writes *made only on
// success.
Result MakeBuiltinUnit(SystemImpl* system, DSPType type, DspImpl** made)
{
    const BuiltinKind* kind = nullptr;
    for (const BuiltinKind& candidate : kBuiltins)
        if (candidate.type == type)
            kind = &candidate;
    if (!kind)
        return ERR_UNSUPPORTED;
    // A mix of 12 channels gets 8 served, and a count of 0 still gets 1.
    const int channels = std::clamp(system->outputChannels, 1, kMaxUnitChannels);
    UnitBase* unit = NewUnit(type, system->sampleRate, channels);
    if (!unit)
        return ERR_MEMORY;
    unit->sampleRate = system->sampleRate;
    unit->channels = channels;
    unit->numParameters = kind->numParameters;
    for (int i = 0; i < kind->numParameters; ++i)
        unit->parameters[i] = kind->parameters[i].defaultValue;
    if (unit->changed)
        unit->changed(unit);
    DspImpl* dsp = CreateDsp(system, DspRole::Custom, kind->name);
    if (!dsp)
    {
        // No DSP holds the unit yet, so ReleaseUnit will not run for it and it must be freed here.
        unit->destroy(unit);
        return ERR_MEMORY;
    }
    DSPDescription& description = dsp->description;
    description.version = 1;
    description.read = kind->read;
    description.release = ReleaseUnit;
    description.setParameter = SetUnitParameter;
    description.getParameter = GetUnitParameter;
    description.numParameters = kind->numParameters;
    description.parameters = kind->parameters;
    // From here the DSP holds the unit, and its release callback frees it. The pointer stored is a
    // UnitBase pointer, as UnitOf requires.
    dsp->state.pluginData = unit;
    *made = dsp;
    return OK;
}
}
