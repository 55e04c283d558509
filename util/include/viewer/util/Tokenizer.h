// Tokenizer: cuts a string into tokens separated by runs of delimiter characters.
//
// Typical use:
//     Tokenizer lines(descriptorText, "\n");
//     std::string line;
//     while (!(line = lines.next()).empty())
//     {
//         Tokenizer fields(line, DEFAULT_DELIMITER);
//         std::vector<std::string> words = fields.split();
//     }
//
// Conventions: every character of the delimiter string is a delimiter on its
// own (order and repeats do not matter); characters are compared as plain
// bytes, NUL included, with no case folding or locale. A run of delimiters
// never yields an empty token. The tokenizer owns a copy of its text, and its
// cursor is an index, so copies are independent. Replacing the text or the
// delimiter set rewinds to the start of the text.
//
// Failure: none. An empty or exhausted tokenizer answers the empty string from
// next() and rest() and an empty vector from split().
#ifndef TOKENIZER_H
#define TOKENIZER_H

#include <cstddef>
#include <string>
#include <vector>

namespace viewer
{

// Space, horizontal tab, vertical tab, line feed, carriage return, form feed.
// A constant-initialised array rather than a std::string, so that tokenizers
// built by other globals before main() never see it unconstructed; it converts
// to std::string wherever one is expected.
constexpr char DEFAULT_DELIMITER[] = " \t\v\n\r\f";

class Tokenizer
{
public:
    Tokenizer();
    Tokenizer(const std::string& str, const std::string& delimiter);
    ~Tokenizer();

    void set(const std::string& str, const std::string& delimiter);
    void setString(const std::string& str);
    void setDelimiter(const std::string& delimiter);

    std::string next();               // next token, or "" when none is left
    std::string rest();               // the remainder after the next delimiter run
    std::vector<std::string> split(); // every remaining token, in order

    void skipDelimiter();
    bool isDelimiter(char c) const;

private:
    std::string text;
    std::string token;
    std::string delimiters;
    std::size_t cursor; // index into text, 0..text.size()
};

} // namespace viewer

// The names the viewer has always used, kept global unless the includer opts out.
#ifndef VIEWER_NO_GLOBAL_NAMES
using viewer::DEFAULT_DELIMITER;
using viewer::Tokenizer;
#endif

#endif // TOKENIZER_H
