/*
 * Decides which page image files a new font will use and which of the previous font's pages are
 * left over; nothing is written or deleted here. planPages reads the descriptors in the output's
 * folder, names the new pages, refuses one that is already another font's page, and last collects
 * the stale ones. The order matters: the naming depends on the neighbours found, and the stale
 * list on both the new pages and the neighbours'. Files are matched by identity, not by how their
 * paths are spelt.
 */
#include "PageNames.h"

#include <dirent.h>

#include <algorithm>
#include <tuple>

#include <viewer/text/FontDescriptor.h>
#include <viewer/text/FontPages.h>

#include "Files.h"
#include "Raster.h"

namespace
{

// The text must be longer than the ending, so a file called just ".fnt" does not match and stemOf
// cannot return an empty stem for it.
bool endsWith(const std::string& text, const std::string& ending)
{
    return text.size() > ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The file name without a trailing .fnt, .xml or .json.
std::string stemOf(const std::string& name)
{
    for (const char* ending : {".fnt", ".xml", ".json"})
    {
        if (endsWith(name, ending))
            return name.substr(0, name.size() - std::string(ending).size());
    }
    return name;
}

bool isDescriptorName(const std::string& name)
{
    return name[0] != '.' && stemOf(name) != name;
}

// "PREFIX_digits.png" or ".bmp": a page name fontgen makes.
bool isOwnPageName(const std::string& name, const std::string& prefix)
{
    // The underscore and a four-character extension make 5, so a longer name has room for at least
    // one digit. The length test comes first because the character after the prefix is read next.
    if (name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0 ||
        name[prefix.size()] != '_' || !(endsWith(name, ".png") || endsWith(name, ".bmp")))
        return false;
    // For OUT_12.png and the prefix OUT, 10 - 3 - 5 = 2 characters are taken from position 4,
    // giving 12.
    const std::string number = name.substr(prefix.size() + 1, name.size() - prefix.size() - 5);
    return !number.empty() &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A descriptor's page names as paths: relative to its folder, '\' between folders as in
// descriptors written on Windows.
std::string pagePathIn(const std::string& folder, std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return folder + "/" + name;
}

struct Descriptor
{
    std::string path;
    std::vector<std::string> pages; // as named
};

// The folder's descriptors other than the output's own, and the output's own page names.
void readFolder(const std::string& folder, const FileIdentity& output,
                std::vector<Descriptor>& others, std::vector<std::string>& previous)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
    {
        if (isDescriptorName(entry->d_name))
            names.push_back(entry->d_name);
    }
    closedir(dir);
    // In name order, so that a message names the same font on every run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        const std::string path = folder + "/" + name;
        std::string bytes;
        FileIdentity identity;
        viewer::FontDescriptor font;
        std::string error;
        // A file that has a descriptor's ending but cannot be read or parsed is passed over
        // without a message and claims no pages.
        if (!identify(path, identity) || !readQuietly(path, viewer::MAX_FONT_FILE_BYTES, bytes) ||
            !viewer::parseFontDescriptor(reinterpret_cast<const unsigned char*>(bytes.data()),
                                         bytes.size(), font, error))
            continue;
        std::vector<std::string> pages;
        for (const std::string& page : font.pageFiles)
        {
            // An empty name would become the path of the folder itself.
            if (!page.empty())
                pages.push_back(page);
        }
        // The descriptor about to be replaced must not block its own page names; its pages are
        // candidates for removal instead.
        if (identity == output)
            previous = pages;
        else if (!pages.empty())
            others.push_back({path, pages});
    }
}

using Key = std::tuple<dev_t, ino_t, std::string>;

// Device, inode and name together decide whether two paths mean the same file.
Key keyOf(const FileIdentity& identity)
{
    return Key(identity.device, identity.inode, identity.name);
}

} // namespace

bool planPages(const std::string& descriptorPath, int pageCount, PageFormat format, int digits,
               PagePlan& plan)
{
    const std::string folder = folderOf(descriptorPath), file = fileName(descriptorPath);
    FileIdentity output;
    std::vector<Descriptor> others;
    std::vector<std::string> previous;
    // Without an identity the output's own descriptor could not be told from its neighbours, so
    // the folder is not read and both lists stay empty.
    if (identify(descriptorPath, output))
        readFolder(folder, output, others, previous);

    const std::string stem = stemOf(file);
    const bool stemShared =
        std::any_of(others.begin(), others.end(),
                    [&](const Descriptor& d) { return stemOf(fileName(d.path)) == stem; });
    // The path as given, so that messages name the pages as the user would.
    const std::string prefix =
        stemShared ? descriptorPath
                   : descriptorPath.substr(0, descriptorPath.size() - (file.size() - stem.size()));
    // A refusal further down returns with pages filled in and stale still empty, so the plan is
    // meant for use only after true.
    plan.pages.clear();
    plan.stale.clear();
    std::vector<Key> ours;
    for (int k = 0; k < pageCount; ++k)
    {
        std::string number = std::to_string(k);
        // With digits at 2, page 7 becomes 07; a number already that long is left whole.
        if (int(number.size()) < digits)
            number.insert(0, std::size_t(digits) - number.size(), '0');
        plan.pages.push_back(prefix + "_" + number + (format == PageFormat::Png ? ".png" : ".bmp"));
        FileIdentity identity;
        // A page without an identity still takes a slot, so that an index into ours stays the page
        // number used in the message below.
        ours.push_back(identify(plan.pages.back(), identity) ? keyOf(identity) : Key());
    }

    std::vector<Key> theirs;
    for (const Descriptor& d : others)
    {
        for (const std::string& page : d.pages)
        {
            FileIdentity identity;
            if (!identify(pagePathIn(folder, page), identity))
                continue;
            const auto found = std::find(ours.begin(), ours.end(), keyOf(identity));
            if (found != ours.end())
                return fail("page " + std::to_string(found - ours.begin()) + " '" +
                            plan.pages[std::size_t(found - ours.begin())] +
                            "' is a page of the font '" + d.path +
                            "' too, which would lose it: choose another OUTPUT name");
            theirs.push_back(keyOf(identity));
        }
    }
    // A name with a folder in it is never listed. Both namings are accepted because the stem may
    // have been shared in one run and not in another, so the old pages may be OUT_0.png or
    // OUT.fnt_0.png.
    for (const std::string& page : previous)
    {
        FileIdentity identity;
        const std::string path = pagePathIn(folder, page);
        if (page.find_first_of("/\\") != std::string::npos ||
            !(isOwnPageName(page, stem) || isOwnPageName(page, file)) ||
            !identify(path, identity) || !identity.name.empty())
            continue;
        // When a font shrinks from three pages to two, OUT_2.png is in neither list and becomes
        // stale.
        const Key key = keyOf(identity);
        if (std::find(ours.begin(), ours.end(), key) == ours.end() &&
            std::find(theirs.begin(), theirs.end(), key) == theirs.end())
            plan.stale.push_back(path);
    }
    return true;
}
