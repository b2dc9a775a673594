// What the kit says on stderr.
#include "KitInternal.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace kit {

const char* ProgramName()
{
    static std::string name = [] {
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length <= 0)
            return std::string(program_invocation_short_name);
        buffer[length] = 0;
        const char* slash = std::strrchr(buffer, '/');
        return std::string(slash ? slash + 1 : buffer);
    }();
    return name.c_str();
}

void Complain(const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::fprintf(stderr, "%s: %s\n", ProgramName(), message);
}

}  // namespace kit
