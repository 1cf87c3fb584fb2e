// Stands in for desktop programs in the process tests: writes its argument vector, each argument
// followed by '|', to the file named by RECORD (whole, by renaming), then sleeps SLEEP seconds.
// Its standard streams go to /dev/null first, so a test collecting the parent's output never
// waits for it.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd)
        dup2(null, fd);
    const char* record = getenv("RECORD");
    if (record != nullptr)
    {
        std::string text;
        for (int i = 0; i < argc; ++i)
            text += std::string(argv[i]) + "|";
        std::string temporary = std::string(record) + ".tmp";
        if (FILE* file = fopen(temporary.c_str(), "wb"))
        {
            fwrite(text.data(), 1, text.size(), file);
            fclose(file);
            rename(temporary.c_str(), record);
        }
    }
    if (const char* seconds = getenv("SLEEP"))
        sleep(unsigned(atoi(seconds)));
    return 0;
}
