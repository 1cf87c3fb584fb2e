// Opening sounds: reading their bytes through the file callbacks, choosing the decoder from the
// bytes or the suggested type, and banks of sub-sounds.
#include "External/SoundKit/Decoders.h"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <cstdio>
#include <cstring>

namespace SoundKit::Internal
{
namespace
{
// Takes the size by seeking to the end and back, so the read position is at the start again when
// the handle is returned. The last parameter, the handle data, is left untouched, so the caller's
// user data is what later calls receive.
Result StdOpen(const char* name, int, unsigned int* fileSize, void** handle, void**)
{
    FILE* file = std::fopen(name, "rb");
    if (!file)
        return ERR_FILE_NOTFOUND;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // Refusing anything above 0x7fffffff keeps every position inside the file within a long, even
    // where long is 32 bits, which StdSeek's cast relies on.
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

// A short read is reported as the end of the file together with the bytes it did get: with 10
// bytes left and 4096 asked, bytesRead is 10 and the result ERR_FILE_EOF. ReadUpTo keeps those
// bytes.
Result StdRead(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    *bytesRead = unsigned(std::fread(buffer, 1, size, static_cast<FILE*>(handle)));
    return *bytesRead < size ? ERR_FILE_EOF : OK;
}

Result StdSeek(void* handle, unsigned int position, void*)
{
    return std::fseek(static_cast<FILE*>(handle), long(position), SEEK_SET) == 0 ? OK : ERR_FILE_COULDNOTSEEK;
}

// Reads into out from its size up to wanted bytes, stopping early at the end of the file or on a
// failed read.
void ReadUpTo(const FileCallbacks& files, void* handle, void* handleData, unsigned int wanted, Vec<uint8_t>* out)
{
    // Bytes already in out are kept and reading goes on behind them, so a second call on the same
    // handle resumes where the first stopped. The file position must match out's size, counted
    // from the offset the caller started at.
    unsigned int done = unsigned(out->size());
    out->resize(wanted);
    while (done < wanted)
    {
        // Starts at zero so that a callback which fails without setting it counts as having read
        // nothing.
        unsigned int got = 0;
        Result read = files.read(handle, out->data() + done, wanted - done, &got, handleData);
        // Capped at what was asked, so a callback that reports more cannot push done past the
        // buffer.
        done += std::min(got, wanted - done);
        // End of file alone does not stop the loop; the next read does, by delivering nothing.
        // With 100 bytes left and 300 wanted, the first read gives 100 with ERR_FILE_EOF, the
        // second gives 0, and out is cut to 100.
        if (got == 0 || (read != OK && read != ERR_FILE_EOF))
            break;
    }
    out->resize(done);
}

const unsigned int kBankSignatureSize = 4;

// Reads [offset, offset + length) of a named file (length 0: to its end); fewer bytes than asked is
// not an error, the decoders play what is there. When only a bank will do, the signature is read
// first and anything else is refused as a format before the rest of its bytes are read.
Result ReadFileBytes(const FileCallbacks& files, const char* name, unsigned int offset, unsigned int length, void* userData, bool onlyBank,
    Vec<uint8_t>* out)
{
    unsigned int fileSize = 0;
    void* handle = nullptr;
    // The open callback may replace this; whatever it holds afterwards is handed to read, seek and
    // close.
    void* handleData = userData;
    Result opened = files.open(name, 0, &fileSize, &handle, &handleData);
    // Only these three errors of the open callback reach the caller as they are; any other failure
    // is turned into ERR_FILE_NOTFOUND. Nothing was opened, so nothing is closed here.
    if (opened != OK)
        return opened == ERR_FILE_BAD || opened == ERR_FILE_NOTFOUND || opened == ERR_NOTREADY ? opened : ERR_FILE_NOTFOUND;
    Result result = OK;
    // An offset equal to the file size passes: it leaves nothing to read and gives empty bytes,
    // which are then for the decoders to judge. Past this test the subtraction below cannot wrap.
    if (offset > fileSize)
    {
        LogError("Sound offset %u lies past the end of '%s' (%u bytes)", offset, name, fileSize);
        result = ERR_FILE_BAD;
    }
    else
    {
        // For a 100-byte file and offset 40, available is 60: length 0 wants 60, length 80 is cut
        // to 60, and length 20 stays 20.
        unsigned int available = fileSize - offset;
        unsigned int wanted = length == 0 ? available : std::min(length, available);
        if (offset > 0 && files.seek(handle, offset, handleData) != OK)
            result = ERR_FILE_COULDNOTSEEK;
        else
        {
            out->clear();
            // For a bank this reads the signature only; the later call keeps those bytes and
            // fetches the rest without seeking back.
            ReadUpTo(files, handle, handleData, onlyBank ? std::min(wanted, kBankSignatureSize) : wanted, out);
            if (onlyBank && !IsBank(ByteRange{out->data(), out->size()}))
                result = ERR_FORMAT;
            else if (onlyBank)
                ReadUpTo(files, handle, handleData, wanted, out);
        }
    }
    // Each path after a successful open comes through here, so the handle is closed on errors too.
    files.close(handle, handleData);
    return result;
}

// The sound joins the system's list at once, so from here on it must be disposed of through
// DestroySound, even when its opening fails. A mode without normal looping is given MODE_LOOP_OFF
// explicitly.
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

// Moves the samples out of decoded, so each decoded part can be given to one sound only.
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

// ERR_FORMAT from a decoder means the bytes are not its kind and the search goes on; any other
// result, success or error, ends it and sets type. A suggestion narrows the search instead of
// ordering it: with FLAC suggested, only DecodeFlac runs, and its refusal is final.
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
        // A module decoded without a suggestion is reported as SOUND_TYPE_MOD whichever tracker
        // kind it is; a suggested module type is reported back as given.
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

// What a sound's bytes decode to, made without the kit lock: one part, or one per bank entry.
struct Prepared
{
    // Runs parallel to types: the same index describes the same part.
    Vec<Decoded> parts;
    Vec<SoundType> types;
    bool bank = false;
};

// Raw data: the bytes are PCM in the format, channel count and rate the caller gives.
Result DecodeRaw(ByteRange bytes, const CreateSoundExInfo* exInfo, Decoded* out)
{
    // A null exInfo gives 0 here and is refused by the test below, before its fields are read.
    int sampleBytes = exInfo ? BytesPerSample(exInfo->format) : 0;
    if (!exInfo || exInfo->numChannels < 1 || exInfo->numChannels > 16 || exInfo->defaultFrequency < 1 || sampleBytes == 0)
        return ERR_INVALID_PARAM;
    // Partial samples and then partial frames at the end are dropped. Ten bytes of two-byte stereo
    // samples give 5 samples, cut to 4, which is 2 frames.
    size_t samples = bytes.size / size_t(sampleBytes);
    samples -= samples % size_t(exInfo->numChannels);
    out->samples.resize(samples);
    ConvertToFloat(bytes.data, exInfo->format, false, samples, out->samples.data());
    out->channels = exInfo->numChannels;
    out->sampleRate = exInfo->defaultFrequency;
    out->frames = uint32_t(samples / size_t(exInfo->numChannels));
    out->format = exInfo->format;
    out->bits = sampleBytes * 8;
    return OK;
}

// Touches no sound, only the bytes and prepared, which is what lets the loader run it without the
// kit lock. Bytes that carry a bank signature are taken as a bank when no type is suggested; with
// another type suggested they go to that type's decoder.
Result Prepare(SystemImpl* system, ByteRange bytes, SoundType suggested, Prepared* prepared)
{
    if (suggested == SOUND_TYPE_BANK || (suggested == SOUND_TYPE_UNKNOWN && IsBank(bytes)))
    {
        // Reached with a false result only when a bank was asked for by type.
        if (!IsBank(bytes))
            return ERR_FORMAT;
        Vec<BankEntry> entries;
        Result result = ReadBankDirectory(bytes, &entries);
        if (result != OK)
            return result;
        prepared->bank = true;
        prepared->parts.resize(entries.size());
        prepared->types.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
        {
            // Entry offsets count from the start of the bank's bytes. Each entry is recognised by
            // its content, and since DecodeAny has no bank case, a bank within a bank is not
            // unpacked. One entry that fails makes the whole bank fail.
            Result decoded = DecodeAny(system, ByteRange{bytes.data + entries[i].offset, entries[i].size}, SOUND_TYPE_UNKNOWN,
                &prepared->parts[i], &prepared->types[i]);
            if (decoded != OK)
            {
                LogError("Sound bank sub-sound %zu could not be decoded", i);
                return decoded;
            }
        }
        return OK;
    }
    prepared->parts.resize(1);
    prepared->types.resize(1);
    return DecodeAny(system, bytes, suggested, &prepared->parts[0], &prepared->types[0]);
}

// Under the kit lock: the prepared samples become the sound's, or its bank's sub-sounds.
Result Commit(SystemImpl* system, SoundImpl* sound, Prepared& prepared)
{
    if (!prepared.bank)
    {
        TakeDecoded(sound, prepared.parts[0], prepared.types[0]);
        return OK;
    }
    sound->type = SOUND_TYPE_BANK;
    sound->subSounds.reserve(prepared.parts.size());
    for (size_t i = 0; i < prepared.parts.size(); ++i)
    {
        // Sub-sounds take the bank's mode and are listed in the system like other sounds. If
        // creating one fails, those made before are already linked to the bank, so destroying the
        // bank releases them.
        SoundImpl* sub = NewSound(system, sound->mode);
        if (!sub)
            return ERR_MEMORY;
        sub->parent = sound;
        TakeDecoded(sub, prepared.parts[i], prepared.types[i]);
        sound->subSounds.push_back(sub);
    }
    sound->frequency = sound->subSounds[0]->frequency;
    sound->channels = 0;  // a bank plays through its sub-sounds
    return OK;
}

Result OpenUser(SoundImpl* sound, const CreateSoundExInfo* exInfo)
{
    if (!exInfo || exInfo->numChannels < 1 || exInfo->numChannels > 16 || exInfo->defaultFrequency < 1 ||
        BytesPerSample(exInfo->format) == 0)
        return ERR_INVALID_PARAM;
    // Only a stream keeps calling the callback; without MODE_CREATESTREAM the sound is built in
    // memory below.
    if (exInfo->pcmReadCallback && (sound->mode & MODE_CREATESTREAM))
        return OpenUserStream(sound, exInfo);
    // The length is in bytes and a partial last frame is dropped: 1002 bytes at 4 bytes a frame
    // give 250 frames.
    size_t frameBytes = size_t(BytesPerSample(exInfo->format)) * size_t(exInfo->numChannels);
    size_t frames = exInfo->length / frameBytes;
    // Limits the sound to 2^30 samples, counted over all channels, before any memory is taken for
    // them.
    if (frames * size_t(exInfo->numChannels) > (size_t(1) << 30))
        return ERR_MEMORY;
    sound->channels = exInfo->numChannels;
    sound->frequency = float(exInfo->defaultFrequency);
    sound->frames = uint32_t(frames);
    sound->sourceFormat = exInfo->format;
    sound->bits = BytesPerSample(exInfo->format) * 8;
    sound->type = SOUND_TYPE_USER;
    // Starts as silence, and stays so when there is no callback.
    sound->samples.assign(frames * size_t(exInfo->numChannels), 0.0f);
    if (exInfo->pcmReadCallback && frames > 0)
    {
        // A sample sound is filled once, at its opening.
        Vec<uint8_t> raw(frames * frameBytes);
        // The callback gets the sound's public handle while the sound is still opening, so format,
        // size and user data are set before this call. An error from it makes the open fail.
        Result read = exInfo->pcmReadCallback(AsPublic<Sound>(sound->handle), raw.data(), unsigned(raw.size()));
        if (read != OK)
            return read;
        ConvertToFloat(raw.data(), exInfo->format, false, frames * size_t(exInfo->numChannels), sound->samples.data());
    }
    return OK;
}
}

// Needs the kit lock, as Cancel does. The pending load is cancelled first so that the loader
// cannot commit into a sound being taken apart, and the handle is released before the memory it
// leads to.
void DestroySound(SoundImpl* sound)
{
    SystemImpl* system = sound->system;
    CancelLoad(sound);
    while (!sound->subSounds.empty())
    {
        SoundImpl* sub = sound->subSounds.back();
        sound->subSounds.pop_back();
        // The sub-sound is unlinked on both sides before the recursive call, which would otherwise
        // search and edit the list this loop is walking.
        sub->parent = nullptr;
        DestroySound(sub);
    }
    StopRecordingOfSound(system, sound);
    // Its channels stop with it.
    for (ChannelImpl* channel : system->channels)
        if (channel && channel->sound == sound)
            EndChannel(channel);
    // Only a sub-sound destroyed by itself gets here with a parent; it leaves the bank's list so
    // the bank will not destroy it again.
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

// A non-blocking open: the loader reads and decodes without the kit lock, then commits under it
// unless the sound was released meanwhile.
struct LoadJob
{
    // Written and read under the kit lock; the loader looks at it only once it is ready to commit.
    SoundImpl* sound;  // null once the sound is released
    // Includes the terminating zero, since the data is passed on as a C string. Being a copy, it
    // lets the caller's string go once the open returns.
    Vec<char> name;
    Vec<uint8_t> memory;  // an in-memory sound's bytes, copied at the open
    Mode mode;
    CreateSoundExInfo info;
    FileCallbacks files;
};

// One thread works through the jobs in the order they were submitted. The mutex guards the queue
// and the stop flag only. Where both locks are held, the kit lock is taken first; Run lets go of
// the mutex before it asks for the kit lock, so the two cannot deadlock.
class Loader
{
public:
    // The thread starts in the constructor's body, not in the initialiser list, because Run uses
    // the mutex, condition and queue declared after m_Thread.
    explicit Loader(SystemImpl* system) : m_System(system) { m_Thread = std::thread([this] { Run(); }); }

    // Hands the job over: the loader deletes it, whether it runs, is cancelled or is left over at
    // the stop.
    void Submit(LoadJob* job)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Queue.push_back(job);
        }
        m_Wake.notify_one();
    }

    // Under the kit lock. A queued job is dropped; a running one finds its sound gone.
    void Cancel(LoadJob* job)
    {
        job->sound = nullptr;
        std::lock_guard<std::mutex> lock(m_Mutex);
        // A job no longer in the queue has been taken by Run, which still uses it and deletes it
        // itself, so here it is left alone.
        auto found = std::find(m_Queue.begin(), m_Queue.end(), job);
        if (found != m_Queue.end())
        {
            m_Queue.erase(found);
            Delete(job);
        }
    }

    // Without the kit lock: the running job may be waiting for it.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stopping = true;
        }
        m_Wake.notify_one();
        m_Thread.join();
        // With the thread joined, what is left in the queue never started and is simply deleted.
        for (LoadJob* job : m_Queue)
            Delete(job);
        m_Queue.clear();
    }

private:
    void Run()
    {
        for (;;)
        {
            LoadJob* job;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                // The condition also covers a job submitted before the wait began and wake-ups
                // without cause. Stopping comes before queued jobs.
                m_Wake.wait(lock, [this] { return m_Stopping || !m_Queue.empty(); });
                if (m_Stopping)
                    return;
                job = m_Queue.front();
                m_Queue.erase(m_Queue.begin());
            }
            // From here to the kit lock the work runs with no lock held, so submitting, cancelling
            // and the rest of the kit do not wait for slow files or decoding.
            Vec<uint8_t> bytes;
            Result result = OK;
            // The job's copy already begins at the file offset, which StartLoad applied.
            ByteRange range{job->memory.data(), job->memory.size()};
            if (!(job->mode & MODE_OPENMEMORY))
            {
                result = ReadFileBytes(job->files, job->name.data(), job->info.fileOffset, job->info.length, job->info.userData,
                    job->info.suggestedSoundType == SOUND_TYPE_BANK, &bytes);
                range = ByteRange{bytes.data(), bytes.size()};
            }
            Prepared prepared;
            if (result == OK)
                result = Prepare(m_System, range, job->info.suggestedSoundType, &prepared);
            // Held to the end of the loop body, so the check for a released sound, the commit and
            // the job's deletion are one step to anyone else holding the lock.
            std::lock_guard<std::recursive_mutex> kit(KitLock());
            if (SoundImpl* sound = job->sound)
            {
                // Cleared before the job is deleted, or a later CancelLoad would reach freed
                // memory.
                sound->job = nullptr;
                if (result == OK)
                    result = Commit(m_System, sound, prepared);
                // A failed load keeps its sound, unlike a blocking open, which destroys it: the
                // caller already has the sound and learns of the failure from these two fields.
                sound->openResult = result;
                sound->openState = result == OK ? OPENSTATE_READY : OPENSTATE_ERROR;
                if (result != OK)
                    LogError("Sound '%s' could not be opened: %s", sound->name, ErrorString(result));
            }
            Delete(job);
        }
    }

    SystemImpl* m_System;
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    Vec<LoadJob*> m_Queue;
    bool m_Stopping = false;
};

namespace
{
// The caller's callbacks count only when all four are given; an incomplete set is passed over. The
// system's set is chosen by its open callback alone, and the standard C file functions are the
// last resort.
FileCallbacks FilesFor(SystemImpl* system, const CreateSoundExInfo* exInfo)
{
    if (exInfo && exInfo->userOpen && exInfo->userClose && exInfo->userRead && exInfo->userSeek)
        return FileCallbacks{exInfo->userOpen, exInfo->userClose, exInfo->userRead, exInfo->userSeek};
    if (system->files.open)
        return system->files;
    return FileCallbacks{StdOpen, StdClose, StdRead, StdSeek};
}

Result StartLoad(SystemImpl* system, SoundImpl* sound, const char* nameOrData, const CreateSoundExInfo* exInfo)
{
    LoadJob* job = New<LoadJob>();
    if (!job)
        return ERR_MEMORY;
    job->sound = sound;
    job->mode = sound->mode;
    job->info = exInfo ? *exInfo : CreateSoundExInfo{};
    job->files = FilesFor(system, exInfo);
    if (sound->mode & MODE_OPENMEMORY)
    {
        // With offset 16 and length 100, bytes 16 to 115 of the caller's data are copied, so the
        // caller may free them once the open returns.
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(nameOrData) + job->info.fileOffset;
        job->memory.assign(begin, begin + job->info.length);
    }
    else
        job->name.assign(nameOrData, nameOrData + std::strlen(nameOrData) + 1);
    // The loader is made at the first non-blocking open and serves the later ones until
    // StopLoader.
    if (!system->loader)
        system->loader = New<Loader>(system);
    if (!system->loader)
    {
        Delete(job);
        return ERR_MEMORY;
    }
    // Set before the job is submitted, because from then on the loader writes these fields;
    // setting them afterwards could overwrite its result.
    sound->job = job;
    sound->openState = OPENSTATE_LOADING;
    system->loader->Submit(job);
    return OK;
}
}

void CancelLoad(SoundImpl* sound)
{
    // Once StopLoader has detached the loader, the job may already be deleted, so the pointer is
    // then only cleared, not followed.
    if (sound->job && sound->system->loader)
        sound->system->loader->Cancel(sound->job);
    sound->job = nullptr;
}

// The caller must not hold the kit lock. It is recursive, so the inner scope would not really give
// it up, and the join would wait forever for a job that needs it.
void StopLoader(SystemImpl* system)
{
    Loader* loader;
    {
        std::lock_guard<std::recursive_mutex> lock(KitLock());
        loader = system->loader;
        // Detached under the lock, so a sound released from now on does not cancel through a
        // loader that is about to be deleted.
        system->loader = nullptr;
    }
    if (loader)
    {
        loader->Stop();
        Delete(loader);
    }
}

// Writes out only on success. For a non-blocking open success means just that the load was queued,
// and the sound's open state tells the rest. User sounds are opened at once even when non-blocking
// is asked for.
Result OpenSound(SystemImpl* system, const char* nameOrData, Mode mode, const CreateSoundExInfo* exInfo, SoundImpl** out)
{
    // A size of 0 is accepted as not filled in; a nonzero one smaller than the struct is refused
    // before the other fields are read.
    if (exInfo && exInfo->cbSize != 0 && size_t(exInfo->cbSize) < sizeof(CreateSoundExInfo))
        return ERR_INVALID_PARAM;
    if (!(mode & MODE_OPENUSER) && !nameOrData)
        return ERR_INVALID_PARAM;
    // Data in memory has no end of its own, so its length must be given.
    if ((mode & MODE_OPENMEMORY) && (!exInfo || exInfo->length == 0))
        return ERR_INVALID_PARAM;
    SoundImpl* sound = NewSound(system, mode);
    if (!sound)
        return ERR_MEMORY;
    // In the other two modes the pointer is raw data or may be null, so it cannot be copied as a
    // name. Longer names are cut to fit.
    if (!(mode & (MODE_OPENMEMORY | MODE_OPENUSER)))
        std::snprintf(sound->name, sizeof(sound->name), "%s", nameOrData);
    // The caller's data is the sound's from the start: callbacks made while it opens find it.
    if (exInfo)
        sound->userData = exInfo->userData;
    Result result = OK;
    if (mode & MODE_OPENUSER)
        result = OpenUser(sound, exInfo);
    else if (mode & MODE_NONBLOCKING)
        result = StartLoad(system, sound, nameOrData, exInfo);
    else
    {
        // The range only points into these bytes, so they must live until decoding is done. Data
        // in memory is decoded straight from the caller's buffer without a copy.
        Vec<uint8_t> bytes;
        ByteRange range{};
        if (mode & MODE_OPENMEMORY)
            range = ByteRange{reinterpret_cast<const uint8_t*>(nameOrData) + exInfo->fileOffset, exInfo->length};
        else
        {
            // Raw data is taken as it is, whatever type is suggested.
            const bool onlyBank = exInfo && exInfo->suggestedSoundType == SOUND_TYPE_BANK && !(mode & MODE_OPENRAW);
            result = ReadFileBytes(FilesFor(system, exInfo), nameOrData, exInfo ? exInfo->fileOffset : 0, exInfo ? exInfo->length : 0,
                exInfo ? exInfo->userData : nullptr, onlyBank, &bytes);
            range = ByteRange{bytes.data(), bytes.size()};
            if (result == ERR_FILE_NOTFOUND)
                LogError("File not found: '%s'", nameOrData);
        }
        Prepared prepared;
        if (result == OK && (mode & MODE_OPENRAW))
        {
            prepared.parts.resize(1);
            prepared.types.assign(1, SOUND_TYPE_RAW);
            result = DecodeRaw(range, exInfo, &prepared.parts[0]);
        }
        else if (result == OK)
            result = Prepare(system, range, exInfo ? exInfo->suggestedSoundType : SOUND_TYPE_UNKNOWN, &prepared);
        if (result == OK)
            result = Commit(system, sound, prepared);
    }
    if (result != OK)
    {
        // The sound has been in the system's list since NewSound, so a failed open takes the full
        // way out, including sub-sounds already made.
        DestroySound(sound);
        return result;
    }
    *out = sound;
    return OK;
}
}
