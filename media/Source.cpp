/*
 * Turns a text file into numbered lines and reads words and numbers from them; every fault goes
 * through Source::Fail, so it carries the file's name and line.
 */
#include "Source.h"

#include <cmath>
#include <exception>
#include <fstream>
#include <sstream>

namespace mkmedia {

Source ReadSource(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Fault("cannot open " + path.string());
    Source source{path.filename().string(), {}};
    std::string text;
    // number counts every line of the file, whether kept or dropped, so a message names the line
    // an editor shows.
    for (int number = 1; std::getline(in, text); number++) {
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
        std::size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos || text[first] == '#')
            continue;
        source.lines.push_back({number, text});
    }
    return source;
}

std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

double Number(const Source& source, const Line& line, const std::string& word)
{
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(word, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // A used count short of the word's length refuses trailing text such as "12x"; isfinite
    // refuses "inf" and "nan", which stod accepts.
    if (used != word.size() || !std::isfinite(value))
        source.Fail(line.number, "'" + word + "' is not a number");
    return value;
}

int Whole(const Source& source, const Line& line, const std::string& word, int low, int high)
{
    double value = Number(source, line, word);
    // "3.0" and "3e0" read as 3; "3.5" fails; low and high are themselves allowed.
    if (value != std::floor(value) || value < low || value > high)
        source.Fail(line.number, "'" + word + "' is not a whole number from " + std::to_string(low) + " to " +
                                     std::to_string(high));
    return int(value);
}

}   // namespace mkmedia
