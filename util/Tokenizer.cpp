#include "Tokenizer.h"

namespace viewer
{

Tokenizer::Tokenizer() : delimiters(DEFAULT_DELIMITER), cursor(0) {}

Tokenizer::Tokenizer(const std::string& str, const std::string& delimiter)
    : text(str), delimiters(delimiter), cursor(0)
{
}

Tokenizer::~Tokenizer() = default;

void Tokenizer::set(const std::string& str, const std::string& delimiter)
{
    text = str;
    delimiters = delimiter;
    cursor = 0;
}

void Tokenizer::setString(const std::string& str)
{
    text = str;
    cursor = 0;
}

void Tokenizer::setDelimiter(const std::string& delimiter)
{
    delimiters = delimiter;
    cursor = 0;
}

std::string Tokenizer::next()
{
    if (text.empty())
        return "";

    token.clear();
    skipDelimiter();
    if (cursor == text.size())
        return "";

    // The delimiter that ends the token is left under the cursor; the next
    // call skips it.
    do
    {
        token += text[cursor];
        ++cursor;
    } while (cursor < text.size() && !isDelimiter(text[cursor]));

    return token;
}

std::string Tokenizer::rest()
{
    if (text.empty())
        return "";

    skipDelimiter();
    if (cursor == text.size())
    {
        token.clear();
        return "";
    }

    // Delimiters inside and at the end of the remainder are kept.
    token.assign(text, cursor, std::string::npos);
    cursor = text.size();
    return token;
}

std::vector<std::string> Tokenizer::split()
{
    std::vector<std::string> tokens;
    for (std::string t = next(); !t.empty(); t = next())
        tokens.push_back(t);
    return tokens;
}

void Tokenizer::skipDelimiter()
{
    while (cursor < text.size() && isDelimiter(text[cursor]))
        ++cursor;
}

bool Tokenizer::isDelimiter(char c) const
{
    // A linear scan: the sets in use hold one to six characters.
    for (char d : delimiters)
    {
        if (d == c)
            return true;
    }
    return false;
}

} // namespace viewer
