// What a call says on stderr, for the checks of the one-line reports that
// the kit and the game write there.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

// The number of lines in a text.
inline long Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// Runs `call` with stderr going to a scratch file, and gives what it wrote.
template <typename Call>
std::string StderrOf(Call&& call)
{
    std::fflush(stderr);
    std::FILE* sink = std::tmpfile();
    int saved = dup(2);
    if (!sink || saved < 0 || dup2(fileno(sink), 2) < 0) {
        ADD_FAILURE() << "stderr cannot be captured";
        call();
        if (saved >= 0)
            close(saved);
        if (sink)
            std::fclose(sink);
        return {};
    }
    call();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string said;
    std::rewind(sink);
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, sink)) > 0)
        said.append(buffer, got);
    std::fclose(sink);
    return said;
}

// Whether `said` is exactly one line, and that line contains `words`:
// EXPECT_TRUE(OneLineSaying(said, "cannot load")).
inline testing::AssertionResult OneLineSaying(const std::string& said, const std::string& words)
{
    if (Lines(said) != 1 || said.back() != '\n')
        return testing::AssertionFailure() << "not one line: \"" << said << "\"";
    if (said.find(words) == std::string::npos)
        return testing::AssertionFailure() << "\"" << said << "\" does not say \"" << words << "\"";
    return testing::AssertionSuccess();
}
