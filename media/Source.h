// The tool's text sources, read line by line: blank lines and comments
// dropped, each line kept with its number, so that a fault names the file and
// the line where it lies.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace mkmedia {

// A source that cannot be read or holds what the tool cannot make media of.
// Its text is the whole message, without the program's name.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Line {
    int number;
    std::string text;
};

struct Source {
    std::string name;
    std::vector<Line> lines;   // without comments, blank lines or trailing blanks

    [[noreturn]] void Fail(int line, const std::string& message) const
    {
        throw Fault(name + ":" + std::to_string(line) + ": " + message);
    }
};

// Reads a source file, dropping blank lines and lines that start with '#'.
// Trailing blanks and carriage returns are dropped too, so a file saved with
// Windows line ends reads the same.
Source ReadSource(const std::filesystem::path& path);

// The words of a line, split at blanks.
std::vector<std::string> Words(const std::string& text);

// A word of a line as a finite number, and as a whole number from low to high.
double Number(const Source& source, const Line& line, const std::string& word);
int Whole(const Source& source, const Line& line, const std::string& word, int low, int high);

}   // namespace mkmedia
