// What the kit says on stderr.
#include "KitInternal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace kit {

// The name the program was started by, as glibc keeps it: the game's own
// lines begin with the same.
const char* ProgramName() { return program_invocation_short_name; }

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
