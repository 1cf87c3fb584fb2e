// Opening sounds: reading their bytes through the file callbacks, choosing the decoder from the
// bytes or the suggested type, and banks of sub-sounds.
#include "External/SoundKit/Decoders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace SoundKit::Internal
{
namespace
{
Result StdOpen(const char* name, int, unsigned int* fileSize, void** handle, void**)
{
    FILE* file = std::fopen(name, "rb");
    if (!file)
        return ERR_FILE_NOTFOUND;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (size < 0 || size > 0x7fffffffL)
    {
        std::fclose(file);
        return ERR_FILE_BAD;
    }
    *fileSize = unsigned(size);
    *handle = file;
    return OK;
}

Result StdClose(void* handle, void*)
{
    std::fclose(static_cast<FILE*>(handle));
    return OK;
}

Result StdRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    *bytesRead = unsigned(std::fread(buffer, 1, size, static_cast<FILE*>(handle)));
    return *bytesRead < size ? ERR_FILE_EOF : OK;
}

Result StdSeek(void* handle, unsigned int position, void*)
{
    return std::fseek(static_cast<FILE*>(handle), long(position), SEEK_SET) == 0 ? OK : ERR_FILE_COULDNOTSEEK;
}

// Reads [offset, offset + length) of a named file (length 0: to its end); fewer bytes than asked is
// not an error, the decoders play what is there.
Result ReadFileBytes(const FileCallbacks& files, const char* name, unsigned int offset, unsigned int length, void* userData, Vec<uint8_t>* out)
{
    unsigned int fileSize = 0;
    void* handle = nullptr;
    void* handleData = userData;
    Result opened = files.open(name, 0, &fileSize, &handle, &handleData);
    if (opened != OK)
        return opened == ERR_FILE_BAD || opened == ERR_FILE_NOTFOUND ? opened : ERR_FILE_NOTFOUND;
    Result result = OK;
    if (offset > fileSize)
    {
        LogError("Sound offset %u lies past the end of '%s' (%u bytes)", offset, name, fileSize);
        result = ERR_FILE_BAD;
    }
    else
    {
        unsigned int available = fileSize - offset;
        unsigned int wanted = length == 0 ? available : std::min(length, available);
        if (offset > 0 && files.seek(handle, offset, handleData) != OK)
            result = ERR_FILE_COULDNOTSEEK;
        else
        {
            out->resize(wanted);
            unsigned int done = 0;
            while (done < wanted)
            {
                unsigned int got = 0;
                Result read = files.read(handle, out->data() + done, wanted - done, &got, handleData);
                done += std::min(got, wanted - done);
                if (got == 0 || (read != OK && read != ERR_FILE_EOF))
                    break;
            }
            out->resize(done);
        }
    }
    files.close(handle, handleData);
    return result;
}

SoundImpl* NewSound(SystemImpl* system, Mode mode)
{
    SoundImpl* sound = NewWithHandle<SoundImpl>(Kind::Sound);
    if (!sound)
        return nullptr;
    sound->system = system;
    sound->mode = mode;
    if (!(mode & (MODE_LOOP_NORMAL)))
        sound->mode |= MODE_LOOP_OFF;
    system->sounds.push_back(sound);
    return sound;
}

void TakeDecoded(SoundImpl* sound, Decoded& decoded, SoundType type)
{
    sound->samples = std::move(decoded.samples);
    sound->channels = decoded.channels;
    sound->frequency = float(decoded.sampleRate);
    sound->frames = decoded.frames;
    sound->sourceFormat = decoded.format;
    sound->bits = decoded.bits;
    sound->type = type;
}

bool IsModuleType(SoundType type)
{
    return type == SOUND_TYPE_IT || type == SOUND_TYPE_MOD || type == SOUND_TYPE_S3M || type == SOUND_TYPE_XM;
}

Result DecodeAny(SystemImpl* system, ByteRange bytes, SoundType suggested, Decoded* out, SoundType* type)
{
    struct Candidate
    {
        SoundType type;
        Result (*decode)(ByteRange, Decoded*);
    };
    static const Candidate kCandidates[] = {
        {SOUND_TYPE_WAV, DecodeWav},
        {SOUND_TYPE_AIFF, DecodeAiff},
        {SOUND_TYPE_OGGVORBIS, DecodeVorbis},
        {SOUND_TYPE_FLAC, DecodeFlac},
    };
    for (const Candidate& candidate : kCandidates)
    {
        if (suggested != SOUND_TYPE_UNKNOWN && suggested != candidate.type)
            continue;
        Result result = candidate.decode(bytes, out);
        if (result != ERR_FORMAT)
        {
            *type = candidate.type;
            return result;
        }
    }
    // Tracker modules and MPEG have no reliable signature: modules are tried before MPEG, whose
    // decoder would find stray frame headers in almost anything.
    if (suggested == SOUND_TYPE_UNKNOWN || IsModuleType(suggested))
    {
        Result result = DecodeModule(bytes, system->sampleRate, out);
        if (result != ERR_FORMAT)
        {
            *type = suggested == SOUND_TYPE_UNKNOWN ? SOUND_TYPE_MOD : suggested;
            return result;
        }
    }
    if (suggested == SOUND_TYPE_UNKNOWN || suggested == SOUND_TYPE_MPEG)
    {
        Result result = DecodeMpeg(bytes, out);
        if (result != ERR_FORMAT)
        {
            *type = SOUND_TYPE_MPEG;
            return result;
        }
    }
    return ERR_FORMAT;
}

Result OpenBank(SystemImpl* system, ByteRange bytes, Mode mode, SoundImpl* parent)
{
    Vec<BankEntry> entries;
    Result result = ReadBankDirectory(bytes, &entries);
    if (result != OK)
        return result;
    parent->type = SOUND_TYPE_BANK;
    parent->subSounds.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        Decoded decoded;
        SoundType type = SOUND_TYPE_UNKNOWN;
        Result decodedResult = DecodeAny(system, ByteRange{bytes.data + entries[i].offset, entries[i].size}, SOUND_TYPE_UNKNOWN, &decoded, &type);
        if (decodedResult != OK)
        {
            LogError("Sound bank sub-sound %zu could not be decoded", i);
            return decodedResult;
        }
        SoundImpl* sub = NewSound(system, mode);
        if (!sub)
            return ERR_MEMORY;
        sub->parent = parent;
        TakeDecoded(sub, decoded, type);
        parent->subSounds.push_back(sub);
    }
    if (!parent->subSounds.empty())
    {
        parent->frequency = parent->subSounds[0]->frequency;
        parent->channels = 0;
    }
    return OK;
}

Result OpenUser(SoundImpl* sound, const CreateSoundExInfo* exInfo)
{
    if (!exInfo || exInfo->numChannels < 1 || exInfo->numChannels > 16 || exInfo->defaultFrequency < 1 ||
        BytesPerSample(exInfo->format) == 0)
        return ERR_INVALID_PARAM;
    if (exInfo->pcmReadCallback && (sound->mode & MODE_CREATESTREAM))
    {
        LogError("Streams fed by a PCM read callback are not supported by this kit");
        return ERR_UNSUPPORTED;
    }
    size_t frameBytes = size_t(BytesPerSample(exInfo->format)) * size_t(exInfo->numChannels);
    size_t frames = exInfo->length / frameBytes;
    if (frames * size_t(exInfo->numChannels) > (size_t(1) << 30))
        return ERR_MEMORY;
    sound->channels = exInfo->numChannels;
    sound->frequency = float(exInfo->defaultFrequency);
    sound->frames = uint32_t(frames);
    sound->sourceFormat = exInfo->format;
    sound->type = SOUND_TYPE_USER;
    sound->samples.assign(frames * size_t(exInfo->numChannels), 0.0f);
    if (exInfo->pcmReadCallback && frames > 0)
    {
        // A sample sound is filled once, at its opening.
        Vec<uint8_t> raw(frames * frameBytes);
        Result read = exInfo->pcmReadCallback(AsPublic<Sound>(sound->handle), raw.data(), unsigned(raw.size()));
        if (read != OK)
            return read;
        ConvertToFloat(raw.data(), exInfo->format, false, frames * size_t(exInfo->numChannels), sound->samples.data());
    }
    return OK;
}
}

void DestroySound(SoundImpl* sound)
{
    SystemImpl* system = sound->system;
    while (!sound->subSounds.empty())
    {
        SoundImpl* sub = sound->subSounds.back();
        sound->subSounds.pop_back();
        sub->parent = nullptr;
        DestroySound(sub);
    }
    // Its channels stop with it.
    for (ChannelImpl* channel : system->channels)
        if (channel && channel->sound == sound)
            EndChannel(channel);
    if (sound->parent)
    {
        Vec<SoundImpl*>& siblings = sound->parent->subSounds;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), sound), siblings.end());
    }
    Vec<SoundImpl*>& all = system->sounds;
    all.erase(std::remove(all.begin(), all.end(), sound), all.end());
    ReleaseHandle(sound->handle);
    Delete(sound);
}

Result OpenSound(SystemImpl* system, const char* nameOrData, Mode mode, const CreateSoundExInfo* exInfo, SoundImpl** out)
{
    if (exInfo && exInfo->cbSize != 0 && size_t(exInfo->cbSize) < sizeof(CreateSoundExInfo))
        return ERR_INVALID_PARAM;
    if (!(mode & MODE_OPENUSER) && !nameOrData)
        return ERR_INVALID_PARAM;
    SoundImpl* sound = NewSound(system, mode);
    if (!sound)
        return ERR_MEMORY;
    Result result = OK;
    if (mode & MODE_OPENUSER)
        result = OpenUser(sound, exInfo);
    else
    {
        Vec<uint8_t> bytes;
        ByteRange range{};
        if (mode & MODE_OPENMEMORY)
        {
            if (!exInfo || exInfo->length == 0)
                result = ERR_INVALID_PARAM;
            else
                range = ByteRange{reinterpret_cast<const uint8_t*>(nameOrData) + exInfo->fileOffset, exInfo->length};
        }
        else
        {
            FileCallbacks files = system->files;
            if (exInfo && exInfo->userOpen && exInfo->userClose && exInfo->userRead && exInfo->userSeek)
                files = FileCallbacks{exInfo->userOpen, exInfo->userClose, exInfo->userRead, exInfo->userSeek};
            if (!files.open)
                files = FileCallbacks{StdOpen, StdClose, StdRead, StdSeek};
            result = ReadFileBytes(files, nameOrData, exInfo ? exInfo->fileOffset : 0, exInfo ? exInfo->length : 0,
                exInfo ? exInfo->userData : nullptr, &bytes);
            range = ByteRange{bytes.data(), bytes.size()};
            if (result == ERR_FILE_NOTFOUND)
                LogError("File not found: '%s'", nameOrData);
        }
        if (result == OK)
        {
            SoundType suggested = exInfo ? exInfo->suggestedSoundType : SOUND_TYPE_UNKNOWN;
            if (suggested == SOUND_TYPE_BANK || (suggested == SOUND_TYPE_UNKNOWN && IsBank(range)))
                result = IsBank(range) ? OpenBank(system, range, mode, sound) : ERR_FORMAT;
            else
            {
                Decoded decoded;
                SoundType type = SOUND_TYPE_UNKNOWN;
                result = DecodeAny(system, range, suggested, &decoded, &type);
                if (result == OK)
                    TakeDecoded(sound, decoded, type);
            }
        }
        if (result == OK && !(mode & MODE_OPENMEMORY))
            std::snprintf(sound->name, sizeof(sound->name), "%s", nameOrData);
    }
    if (result != OK)
    {
        DestroySound(sound);
        return result;
    }
    sound->openState = OPENSTATE_READY;
    *out = sound;
    return OK;
}
}
