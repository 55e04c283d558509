// Page names as messages show them, shared by the file and page halves of the loader. Private to
// the text library.
#ifndef VIEWER_TEXT_PAGE_NAMES_H
#define VIEWER_TEXT_PAGE_NAMES_H

#include <cstddef>
#include <string>

namespace viewer
{

inline std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// A page name as a message shows it. The descriptor may hold a name of any length, and a
// message as long would be unreadable (and as costly as the name), so a long one is cut at a
// character boundary and ends in "...".
inline std::string shownName(const std::string& name)
{
    constexpr std::size_t SHOWN_NAME_BYTES = 200;
    if (name.size() <= SHOWN_NAME_BYTES)
        return name;
    std::size_t cut = SHOWN_NAME_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut; // not inside a UTF-8 sequence
    return name.substr(0, cut) + "...";
}

inline std::string quotedName(const std::string& name)
{
    return quoted(shownName(name));
}

} // namespace viewer

#endif // VIEWER_TEXT_PAGE_NAMES_H
