/* The host side of the player's shared-memory screen bridge, for tests and by hand:

     cluster-bridge-host create ID [--bytes N] [--width W --height H]
         makes the block "/RivazOziderUdazORerazo<ID>" afresh (N bytes, by default the full
         336-byte header and 1280 x 720 RGBA pixels), initialises its process-shared robust mutex
         when the header fits, and writes the requested size
     cluster-bridge-host set ID FIELD=VALUE...
         with the mutex held, sets header fields: width, height, reset, mousex, mousey, button,
         state, count; key=CODE:KIND appends one key event (4 down, 5 up) and raises the count
     cluster-bridge-host get ID [X Y]
         with the mutex held, prints "width W height H reset R state S count C" and, given a
         pixel position, "pixel X Y RRGGBBAA" of the pixel area
     cluster-bridge-host hold ID SECONDS
         takes the mutex, keeps it for SECONDS and gives it back
     cluster-bridge-host remove ID
         destroys the mutex and unlinks the block

   Exit status 0 on success, 1 when the block cannot be made, opened or locked, 2 on bad usage. */
#ifndef _GNU_SOURCE // the build defines it for every unit
#define _GNU_SOURCE
#endif
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum
{
    kHeaderSize = 336,
    kPixelBytes = 3686400,
    kMaxKeyEvents = 32,
    kMutexOffset = 296,
};

struct Header
{
    int32_t requestedWidth, requestedHeight, reserved0, resetRequest;
    int32_t mouseX, mouseY, mouseButton, mouseButtonState;
    int32_t keyEventCount;
    int32_t keyCodes[kMaxKeyEvents];
    int32_t keyEventKinds[kMaxKeyEvents];
    int32_t reserved1;
};

struct Block
{
    char name[64];
    size_t size;
    unsigned char* memory;
};

static int Usage(void)
{
    fprintf(stderr, "usage: cluster-bridge-host create|set|get|hold|remove ID ... (see the source's head)\n");
    return 2;
}

static void BlockName(char* out, size_t size, const char* id)
{
    snprintf(out, size, "/RivazOziderUdazORerazo%s", id);
}

static pthread_mutex_t* MutexOf(struct Block* block)
{
    return (pthread_mutex_t*)(block->memory + kMutexOffset);
}

static int OpenBlock(struct Block* block, const char* id)
{
    BlockName(block->name, sizeof(block->name), id);
    int fd = shm_open(block->name, O_RDWR, 0600);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0)
    {
        fprintf(stderr, "error: cannot open %s: %s\n", block->name, strerror(errno));
        return 0;
    }
    block->size = (size_t)status.st_size;
    block->memory = mmap(NULL, block->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (block->memory == MAP_FAILED)
    {
        fprintf(stderr, "error: cannot map %s: %s\n", block->name, strerror(errno));
        return 0;
    }
    return 1;
}

/* Only a block with a whole header has a mutex. */
static int LockBlock(struct Block* block)
{
    if (block->size < kHeaderSize)
    {
        fprintf(stderr, "error: %s is %zu bytes, smaller than its header\n", block->name, block->size);
        return 0;
    }
    int result = pthread_mutex_lock(MutexOf(block));
    if (result == EOWNERDEAD)
        result = pthread_mutex_consistent(MutexOf(block));
    if (result != 0)
    {
        fprintf(stderr, "error: cannot lock %s: %s\n", block->name, strerror(result));
        return 0;
    }
    return 1;
}

static int Create(const char* id, int argc, char** argv)
{
    long long bytes = kHeaderSize + kPixelBytes;
    int width = 0, height = 0;
    for (int i = 0; i + 1 < argc; i += 2)
    {
        if (strcmp(argv[i], "--bytes") == 0)
            bytes = atoll(argv[i + 1]);
        else if (strcmp(argv[i], "--width") == 0)
            width = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--height") == 0)
            height = atoi(argv[i + 1]);
        else
            return Usage();
    }
    if (bytes <= 0)
        return Usage();
    struct Block block;
    BlockName(block.name, sizeof(block.name), id);
    shm_unlink(block.name);
    int fd = shm_open(block.name, O_CREAT | O_EXCL | O_RDWR, 0600);
    if (fd < 0 || ftruncate(fd, (off_t)bytes) != 0)
    {
        fprintf(stderr, "error: cannot create %s: %s\n", block.name, strerror(errno));
        return 1;
    }
    close(fd);
    if (!OpenBlock(&block, id))
        return 1;
    if (block.size >= kHeaderSize)
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(MutexOf(&block), &attributes);
        pthread_mutexattr_destroy(&attributes);
        struct Header* header = (struct Header*)block.memory;
        header->requestedWidth = width;
        header->requestedHeight = height;
        header->mouseButtonState = 2;
    }
    munmap(block.memory, block.size);
    return 0;
}

static int SetField(struct Header* header, const char* assignment)
{
    const char* equals = strchr(assignment, '=');
    if (equals == NULL)
        return 0;
    const size_t length = (size_t)(equals - assignment);
    const char* value = equals + 1;
    struct Named
    {
        const char* name;
        int32_t* field;
    } fields[] = {
        {"width", &header->requestedWidth}, {"height", &header->requestedHeight}, {"reset", &header->resetRequest},
        {"mousex", &header->mouseX},        {"mousey", &header->mouseY},          {"button", &header->mouseButton},
        {"state", &header->mouseButtonState}, {"count", &header->keyEventCount},
    };
    for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i)
        if (strlen(fields[i].name) == length && strncmp(assignment, fields[i].name, length) == 0)
        {
            *fields[i].field = atoi(value);
            return 1;
        }
    int code = 0, kind = 0;
    if (length == 3 && strncmp(assignment, "key", 3) == 0 && sscanf(value, "%d:%d", &code, &kind) == 2)
    {
        const int32_t at = header->keyEventCount;
        if (at < 0 || at >= kMaxKeyEvents)
            return 0;
        header->keyCodes[at] = code;
        header->keyEventKinds[at] = kind;
        header->keyEventCount = at + 1;
        return 1;
    }
    return 0;
}

static int Set(const char* id, int argc, char** argv)
{
    struct Block block;
    if (!OpenBlock(&block, id) || !LockBlock(&block))
        return 1;
    int ok = 1;
    for (int i = 0; i < argc && ok; ++i)
        ok = SetField((struct Header*)block.memory, argv[i]);
    pthread_mutex_unlock(MutexOf(&block));
    munmap(block.memory, block.size);
    return ok ? 0 : Usage();
}

static int Get(const char* id, int argc, char** argv)
{
    struct Block block;
    if (!OpenBlock(&block, id) || !LockBlock(&block))
        return 1;
    const struct Header* header = (const struct Header*)block.memory;
    printf("width %d height %d reset %d state %d count %d\n", header->requestedWidth, header->requestedHeight, header->resetRequest,
           header->mouseButtonState, header->keyEventCount);
    int status = 0;
    if (argc == 2)
    {
        const long long x = atoll(argv[0]), y = atoll(argv[1]);
        const long long offset = kHeaderSize + 4 * (y * (long long)header->requestedWidth + x);
        if (x < 0 || y < 0 || offset < kHeaderSize || offset + 4 > (long long)block.size)
            status = 2;
        else
        {
            const unsigned char* p = block.memory + offset;
            printf("pixel %lld %lld %02X%02X%02X%02X\n", x, y, p[0], p[1], p[2], p[3]);
        }
    }
    pthread_mutex_unlock(MutexOf(&block));
    munmap(block.memory, block.size);
    return status;
}

static int Hold(const char* id, int argc, char** argv)
{
    if (argc != 1)
        return Usage();
    struct Block block;
    if (!OpenBlock(&block, id) || !LockBlock(&block))
        return 1;
    const double seconds = atof(argv[0]);
    struct timespec pause = {(time_t)seconds, (long)((seconds - (double)(time_t)seconds) * 1e9)};
    printf("holding\n");
    fflush(stdout);
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR)
    {
    }
    pthread_mutex_unlock(MutexOf(&block));
    munmap(block.memory, block.size);
    return 0;
}

static int Remove(const char* id)
{
    struct Block block;
    if (OpenBlock(&block, id))
    {
        if (block.size >= kHeaderSize)
            pthread_mutex_destroy(MutexOf(&block));
        munmap(block.memory, block.size);
    }
    return shm_unlink(block.name) == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const char* command = argv[1];
    const char* id = argv[2];
    if (strlen(id) > 20)
        return Usage();
    if (strcmp(command, "create") == 0)
        return Create(id, argc - 3, argv + 3);
    if (strcmp(command, "set") == 0)
        return Set(id, argc - 3, argv + 3);
    if (strcmp(command, "get") == 0)
        return Get(id, argc - 3, argv + 3);
    if (strcmp(command, "hold") == 0)
        return Hold(id, argc - 3, argv + 3);
    if (strcmp(command, "remove") == 0)
        return Remove(id);
    return Usage();
}
