// Feeds arbitrary text and an arbitrary delimiter set to Tokenizer and checks its promises
// against a plain reading of them: next() hands out the maximal runs of non-delimiters, left to
// right, never empty, then the empty string for good; split() gives the same list; rest() after
// any number of tokens is the remainder from the next non-delimiter on, trailing delimiters
// kept. The first byte of the input says how many of the following bytes are delimiters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <viewer/util/Tokenizer.h>

namespace
{

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool contains(const std::string& set, char c)
{
    return set.find(c) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t delimiterCount = bytes[0] % 8 < size - 1 ? bytes[0] % 8 : size - 1;
    const std::string delimiters(reinterpret_cast<const char*>(bytes + 1), delimiterCount);
    const std::string text(reinterpret_cast<const char*>(bytes + 1 + delimiterCount),
                           size - 1 - delimiterCount);

    // The reference: runs of non-delimiters, with where each starts.
    std::vector<std::string> expected;
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size();)
    {
        if (contains(delimiters, text[i]))
        {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && !contains(delimiters, text[j]))
            ++j;
        expected.push_back(text.substr(i, j - i));
        starts.push_back(i);
        i = j;
    }

    Tokenizer tokenizer(text, delimiters);
    for (const std::string& token : expected)
        check(tokenizer.next() == token);
    check(tokenizer.next().empty());
    check(tokenizer.next().empty() && tokenizer.rest().empty() && tokenizer.split().empty());

    tokenizer.set(text, delimiters);
    check(tokenizer.split() == expected);

    // rest() after k tokens, for a k the input chooses.
    const std::size_t k = expected.empty() ? 0 : bytes[size - 1] % (expected.size() + 1);
    tokenizer.set(text, delimiters);
    for (std::size_t i = 0; i < k; ++i)
        tokenizer.next();
    const std::string rest = tokenizer.rest();
    check(k < expected.size() ? rest == text.substr(starts[k]) : rest.empty());
    check(tokenizer.next().empty());

    // Copies are independent.
    tokenizer.set(text, delimiters);
    tokenizer.next();
    Tokenizer copy = tokenizer;
    check(copy.split() == tokenizer.split());
    return 0;
}
