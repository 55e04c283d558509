#include "Writers.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <viewer/image/Bmp.h>

#include "Raster.h"

namespace
{

std::string withoutFntEnding(const std::string& path)
{
    const std::string ending = ".fnt";
    if (path.size() > ending.size() &&
        path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
        return path.substr(0, path.size() - ending.size());
    return path;
}

// The page file name STEM_k.bmp for a descriptor path.
std::string pagePath(const std::string& descriptorPath, int page)
{
    return withoutFntEnding(descriptorPath) + "_" + std::to_string(page) + ".bmp";
}

std::string fileName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The descriptor's lines, without line ends; pageRefs holds each page line's last field.
std::vector<std::string> descriptorLines(const GeneratedFont& font,
                                         const std::vector<std::string>& pageRefs)
{
    std::vector<std::string> lines;
    std::ostringstream info;
    info << "info face=\"" << font.face << "\" size=" << font.size << " bold=" << font.bold
         << " italic=" << font.italic
         << " charset=\"\" unicode=1 stretchH=100 smooth=" << font.smooth
         << " aa=1 padding=0,0,0,0 spacing=1,1 outline=0";
    lines.push_back(info.str());
    std::ostringstream common;
    common << "common lineHeight=" << font.lineHeight << " base=" << font.base
           << " scaleW=" << font.pageWidth << " scaleH=" << font.pageHeight
           << " pages=" << font.pages.size() << " packed=0 alphaChnl=" << font.alphaChannel
           << " redChnl=" << font.redChannel << " greenChnl=" << font.greenChannel
           << " blueChnl=" << font.blueChannel;
    lines.push_back(common.str());
    for (std::size_t i = 0; i < pageRefs.size(); ++i)
        lines.push_back("page id=" + std::to_string(i) + " " + pageRefs[i]);
    lines.push_back("chars count=" + std::to_string(font.glyphs.size()));
    for (const Glyph& g : font.glyphs)
    {
        std::ostringstream line;
        line << "char id=" << g.id << " x=" << g.x << " y=" << g.y << " width=" << g.width
             << " height=" << g.height << " xoffset=" << g.xoffset << " yoffset=" << g.yoffset
             << " xadvance=" << g.xadvance << " page=" << g.page << " chnl=15";
        lines.push_back(line.str());
    }
    if (!font.kernings.empty())
    {
        lines.push_back("kernings count=" + std::to_string(font.kernings.size()));
        for (const KerningPair& k : font.kernings)
        {
            lines.push_back("kerning first=" + std::to_string(k.first) + " second=" +
                            std::to_string(k.second) + " amount=" + std::to_string(k.amount));
        }
    }
    return lines;
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    file.close();
    if (!file)
        return fail("cannot write " + path);
    return true;
}

std::string escape(const std::string& text)
{
    std::string out;
    for (char ch : text)
    {
        if (ch == '"' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out;
}

std::string arrayName(const std::string& name, std::size_t page)
{
    return "bitmap" + name + (page == 0 ? "" : "_" + std::to_string(page));
}

void emitPage(std::ostringstream& out, const GeneratedFont& font, const std::string& name,
              std::size_t page)
{
    out << "\nconst unsigned char " << arrayName(name, page) << '[' << font.pageWidth << " * "
        << font.pageHeight << "] = {\n";
    constexpr int perLine = 16;
    const std::vector<std::uint8_t>& pixels = font.pages[page];
    for (int row = 0; row < font.pageHeight; ++row)
    {
        out << "    // row " << row << '\n';
        for (int col = 0; col < font.pageWidth; col += perLine)
        {
            out << "   ";
            for (int i = col; i < std::min(col + perLine, font.pageWidth); ++i)
            {
                const std::string value =
                    std::to_string(pixels[std::size_t(row) * font.pageWidth + i]);
                out << std::string(4 - value.size(), ' ') << value << ',';
            }
            out << '\n';
        }
    }
    out << "};\n";
}

} // namespace

bool writeDescriptorAndPages(const GeneratedFont& font, const std::string& descriptorPath)
{
    std::vector<std::string> refs;
    for (std::size_t i = 0; i < font.pages.size(); ++i)
        refs.push_back("file=\"" + fileName(pagePath(descriptorPath, int(i))) + "\"");
    std::string text;
    for (const std::string& line : descriptorLines(font, refs))
        text += line + '\n';
    if (!writeFile(descriptorPath, text))
        return false;

    for (std::size_t i = 0; i < font.pages.size(); ++i)
    {
        // Bottom row first, the usual order of BMP files.
        std::vector<std::uint8_t> rows = font.pages[i];
        Image::Bmp::flipImage(rows.data(), font.pageWidth, font.pageHeight, 1);
        Image::Bmp writer;
        const std::string path = pagePath(descriptorPath, int(i));
        if (!writer.save(path.c_str(), font.pageWidth, font.pageHeight, 1, rows.data()))
            return fail("cannot write " + path + ": " + writer.getErrorMessage());
    }
    return true;
}

bool writeCppSource(const GeneratedFont& font, const std::string& name,
                    const std::vector<std::string>& notices, const std::string& path)
{
    std::vector<std::string> refs;
    for (std::size_t i = 0; i < font.pages.size(); ++i)
        refs.push_back("data=\"" + arrayName(name, i) + "\"");
    std::vector<std::string> lines = descriptorLines(font, refs);
    lines.insert(lines.begin(), "");

    std::ostringstream out;
    if (font.builtIn)
    {
        out << "// The embedded " << font.size << "-pixel font: its BMFont text descriptor and its "
            << font.pageWidth << " x " << font.pageHeight << " glyph atlas,\n";
    }
    else
    {
        out << "// A " << font.size << "-pixel font: its BMFont text descriptor and its "
            << font.pages.size() << (font.pages.size() == 1 ? " page" : " pages") << " of "
            << font.pageWidth << " x " << font.pageHeight << ",\n";
    }
    out << "// one byte of coverage per pixel (" << (font.hardEdges ? "0 or 255" : "0 to 255")
        << "), the top row first.\n//\n";
    for (const std::string& line : font.origin)
        out << "// " << line << '\n';
    for (const std::string& line : notices)
        out << "// " << line << '\n';
    if (font.builtIn)
        out << "#include \"Font" << name << ".h\"\n";
    else
    {
        // Declared before they are defined, so that the constants have external linkage.
        out << "\nextern const char* const font" << name << ";\n";
        for (std::size_t i = 0; i < font.pages.size(); ++i)
        {
            out << "extern const unsigned char " << arrayName(name, i) << '[' << font.pageWidth
                << " * " << font.pageHeight << "];\n";
        }
    }
    out << "\n// clang-format off\nconst char* const font" << name << " =\n";
    for (std::size_t i = 0; i < lines.size(); ++i)
        out << "    \"" << escape(lines[i]) << "\\n\"" << (i + 1 == lines.size() ? ";\n" : "\n");
    for (std::size_t i = 0; i < font.pages.size(); ++i)
        emitPage(out, font, name, i);
    out << "// clang-format on\n";
    return writeFile(path, out.str());
}

bool writePreview(const GeneratedFont& font, const std::string& path)
{
    const char* samples[] = {
        "Vertex Count: 24",
        " Index Count: 36",
        "Press D key to change drawing mode.",
        "The quick brown fox jumps over the lazy dog. 0123456789",
        "{[(@#$%&*)]} <=> +-/\\|_~^`'\" ;:,.?!",
        "\xC0\xC1\xC5\xC7\xC9\xD1\xD6\xDC\xDF \xE0\xE5\xE7\xE9\xEB\xF1\xF6\xFC\xFF",
        "\xA9\xAE\xB0\xB1\xB5\xBF\xA1\xA3\xA5\xA7\xBD",
        "AV To Wa Yo LT \"A\" r. f, 11"};
    std::map<int, const Glyph*> byId;
    for (const Glyph& g : font.glyphs)
        byId[g.id] = &g;
    std::map<std::pair<int, int>, int> kerning;
    for (const KerningPair& k : font.kernings)
        kerning[{k.first, k.second}] = k.amount;

    constexpr int zoom = 4;
    const int width = std::max(580, font.pageWidth);
    const int pageRows = std::min(font.pageHeight, 1024);
    const int height = pageRows + 8 + font.lineHeight * static_cast<int>(std::size(samples));
    std::vector<std::uint8_t> image(std::size_t(width) * std::size_t(height), 255);
    for (int r = 0; r < pageRows; ++r)
    {
        for (int c = 0; c < font.pageWidth; ++c)
        {
            const int v = font.pages[0][std::size_t(r) * font.pageWidth + c];
            image[std::size_t(r) * width + c] = std::uint8_t(200 - v * 200 / 255);
        }
    }
    int lineTop = pageRows + 8;
    for (const char* text : samples)
    {
        int pen = 2, previous = -1;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        {
            const auto k = kerning.find({previous, *p});
            if (k != kerning.end())
                pen += k->second;
            previous = *p;
            const auto found = byId.find(*p);
            if (found == byId.end())
                continue;
            const Glyph& g = *found->second;
            for (int r = 0; r < g.height; ++r)
            {
                for (int c = 0; c < g.width; ++c)
                {
                    const int x = pen + g.xoffset + c, y = lineTop + g.yoffset + r;
                    const int v = g.pixels[std::size_t(r) * g.width + c];
                    if (x >= 0 && x < width && y >= 0 && y < height)
                    {
                        std::uint8_t& dst = image[std::size_t(y) * width + x];
                        dst = std::uint8_t(std::min<int>(dst, 255 - v));
                    }
                }
            }
            pen += g.xadvance;
        }
        lineTop += font.lineHeight;
    }
    std::ostringstream out;
    out << "P5\n" << width * zoom << ' ' << height * zoom << "\n255\n";
    for (int y = 0; y < height * zoom; ++y)
    {
        for (int x = 0; x < width * zoom; ++x)
            out << static_cast<char>(image[std::size_t(y / zoom) * width + x / zoom]);
    }
    return writeFile(path, out.str());
}
