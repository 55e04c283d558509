#include "Writers.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <new>
#include <sstream>
#include <system_error>
#include <thread>

#include <viewer/image/Bmp.h>
#include <viewer/image/Picture.h>
#include <viewer/text/FontDescriptor.h>
#include <viewer/text/FontPages.h> // the loader's limits: fontgen never writes what it refuses

#include "Files.h"
#include "Formats.h"
#include "PageNames.h"
#include "PngPage.h"
#include "Raster.h"

namespace
{

// The descriptor's lines, without line ends; pageRefs holds each page line's last field.
std::vector<std::string> descriptorLines(const GeneratedFont& font,
                                         const std::vector<std::string>& pageRefs)
{
    std::vector<std::string> lines;
    std::ostringstream info;
    info << "info face=\"" << font.face << "\" size=" << font.size << " bold=" << font.bold
         << " italic=" << font.italic
         << " charset=\"\" unicode=1 stretchH=100 smooth=" << font.smooth
         << " aa=1 padding=" << font.padding[0] << ',' << font.padding[1] << ',' << font.padding[2]
         << ',' << font.padding[3] << " spacing=" << font.spacing[0] << ',' << font.spacing[1]
         << " outline=0";
    lines.push_back(info.str());
    std::ostringstream common;
    common << "common lineHeight=" << font.lineHeight << " base=" << font.base
           << " scaleW=" << font.pageWidth << " scaleH=" << font.pageHeight
           << " pages=" << font.pageCount << " packed=" << font.packed
           << " alphaChnl=" << font.alphaChannel << " redChnl=" << font.redChannel
           << " greenChnl=" << font.greenChannel << " blueChnl=" << font.blueChannel;
    lines.push_back(common.str());
    // The type quoted: readers that take an unquoted word for a number would read no type.
    if (font.distanceRange)
        lines.push_back("distanceField fieldType=\"" + font.fieldType +
                        "\" distanceRange=" + std::to_string(font.distanceRange));
    for (std::size_t i = 0; i < pageRefs.size(); ++i)
        lines.push_back("page id=" + std::to_string(i) + " " + pageRefs[i]);
    lines.push_back("chars count=" + std::to_string(font.glyphs.size()));
    for (const Glyph& g : font.glyphs)
    {
        std::ostringstream line;
        line << "char id=" << g.id << " x=" << g.x << " y=" << g.y << " width=" << g.width
             << " height=" << g.height << " xoffset=" << g.xoffset << " yoffset=" << g.yoffset
             << " xadvance=" << advanceText(font, g) << " page=" << g.page << " chnl=" << g.chnl;
        lines.push_back(line.str());
    }
    if (!font.kernings.empty())
    {
        lines.push_back("kernings count=" + std::to_string(font.kernings.size()));
        for (const KerningPair& k : font.kernings)
        {
            lines.push_back("kerning first=" + std::to_string(k.first) + " second=" +
                            std::to_string(k.second) + " amount=" + amountText(font, k));
        }
    }
    return lines;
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

// The page's values, 16 to a line, each row under a comment naming it.
bool emitPage(FileWriter& out, const GeneratedFont& font, const std::string& name, int page)
{
    const std::vector<std::uint8_t> pixels =
        drawPage(font.glyphs, font.pageWidth, font.pageHeight, 1, page, false);
    std::string text = "\nconst unsigned char " + arrayName(name, std::size_t(page)) + '[' +
                       std::to_string(font.pageWidth) + " * " + std::to_string(font.pageHeight) +
                       "] = {\n";
    constexpr int perLine = 16;
    for (int row = 0; row < font.pageHeight; ++row)
    {
        text += "    // row " + std::to_string(row) + '\n';
        for (int col = 0; col < font.pageWidth; col += perLine)
        {
            text += "   ";
            for (int i = col; i < std::min(col + perLine, font.pageWidth); ++i)
            {
                const std::string value =
                    std::to_string(pixels[std::size_t(row) * std::size_t(font.pageWidth) + i]);
                text += std::string(4 - value.size(), ' ') + value + ',';
            }
            text += '\n';
        }
        if (!out.write(text))
            return false;
        text.clear();
    }
    return out.write("};\n");
}

void putLe(std::string& bytes, std::size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + std::size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

// An 8-bit grey page as Bmp::save writes one (a 40-byte header, the grey palette, bottom-up
// rows padded to four bytes), but through FileWriter, so that a failed write says why in the
// page's own name. Rows come bottom row first.
bool writeGreyBmp(FileWriter& file, const std::vector<std::uint8_t>& rows, int width, int height)
{
    constexpr std::uint32_t HEADERS = 14 + 40, PALETTE = 256 * 4;
    const std::size_t padding = (4 - std::size_t(width) % 4) % 4;
    const std::uint32_t imageSize =
        std::uint32_t((std::size_t(width) + padding) * std::size_t(height));
    std::string header(HEADERS, '\0');
    header[0] = 'B';
    header[1] = 'M';
    putLe(header, 2, HEADERS + PALETTE + imageSize, 4);
    putLe(header, 10, HEADERS + PALETTE, 4);
    putLe(header, 14, 40, 4);
    putLe(header, 18, std::uint32_t(width), 4);
    putLe(header, 22, std::uint32_t(height), 4);
    putLe(header, 26, 1, 2);         // planes
    putLe(header, 28, 8, 2);         // bits a pixel
    putLe(header, 34, imageSize, 4); // compression 0 (none) before it
    putLe(header, 38, 2835, 4);      // 72 dots per inch, across and down
    putLe(header, 42, 2835, 4);
    putLe(header, 46, 256, 4); // colours used
    unsigned char palette[PALETTE];
    Image::Bmp::buildGrayScalePalette(palette, int(PALETTE));
    if (!file.write(header) || !file.write(reinterpret_cast<const char*>(palette), PALETTE))
        return false;
    const char zeros[3] = {};
    for (int r = 0; r < height; ++r)
    {
        const char* row =
            reinterpret_cast<const char*>(rows.data()) + std::size_t(r) * std::size_t(width);
        if (!file.write(row, std::size_t(width)) || !file.write(zeros, padding))
            return false;
    }
    return true;
}

// An RGBA page as a 32-bit BMP with an alpha mask, through the codec's encoder.
bool encodeRgbaBmp(const GeneratedFont& font, int page, std::vector<unsigned char>& bmp)
{
    Image::Picture picture;
    if (!picture.allocate(font.pageWidth, font.pageHeight))
        return false;
    const std::vector<std::uint8_t> pixels =
        drawPage(font.glyphs, font.pageWidth, font.pageHeight, 4, page, false);
    std::copy(pixels.begin(), pixels.end(), picture.rgba());
    Image::BmpEncoding encoding;
    encoding.format = Image::BmpFormat::Rgba32;
    std::string error;
    return Image::encodeBmp(picture, encoding, bmp, &error);
}

// Draws, encodes and writes page i to its temporary; false with the reason in message.
bool writePage(const GeneratedFont& font, int i, PageFormat format, const std::string& page,
               const std::string& temporary, std::size_t threads, std::string& message)
{
    FileWriter file(&message);
    bool ok;
    // A shortage of memory is thrown, as the allocations that throw report it, so that the page
    // is tried again alone.
    if (format == PageFormat::Png)
    {
        std::string png;
        const std::vector<std::uint8_t> pixels =
            drawPage(font.glyphs, font.pageWidth, font.pageHeight, font.channels, i, false);
        const bool encoded =
            font.channels == 4
                ? encodeRgbaPng(pixels, font.pageWidth, font.pageHeight, png, threads)
                : encodeGreyPng(pixels, font.pageWidth, font.pageHeight, png,
                                font.distanceRange != 0, threads);
        if (!encoded)
            throw std::bad_alloc();
        ok = file.open(temporary, page) && file.write(png);
    }
    else if (font.channels == 4)
    {
        std::vector<unsigned char> bmp;
        if (!encodeRgbaBmp(font, i, bmp))
            throw std::bad_alloc();
        ok = file.open(temporary, page) &&
             file.write(reinterpret_cast<const char*>(bmp.data()), bmp.size());
    }
    else
    {
        // Drawn bottom row first, the usual order of BMP files.
        const std::vector<std::uint8_t> rows =
            drawPage(font.glyphs, font.pageWidth, font.pageHeight, 1, i, true);
        ok =
            file.open(temporary, page) && writeGreyBmp(file, rows, font.pageWidth, font.pageHeight);
    }
    // Closed even after a failed write, which only the close reports.
    return file.close() && ok;
}

// The pages on every core, as many at once as threadsWithin allows. A page that runs out of memory
// beside the others is written again alone, afterwards, as it would have been without threads. The
// failure reported is the first in page order; after one, no new page is begun.
bool writePages(const GeneratedFont& font, PageFormat format, const std::vector<std::string>& pages,
                const std::vector<std::string>& temporaries)
{
    const std::size_t count = pages.size();
    // A page, its encoding and the encoder's state. Fewer pages than threads share out the rest
    // to deflate each page in pieces.
    const std::size_t within =
        threadsWithin(0, 3 * std::size_t(font.pageWidth) * std::size_t(font.pageHeight) *
                             std::size_t(font.channels));
    const std::size_t threads = std::min(within, std::max<std::size_t>(count, 1));
    const std::size_t pieceThreads = std::max<std::size_t>(within / threads, 1);
    enum : char
    {
        Written,
        Failed,   // errors[i] says why
        OutOfRoom // to be written again alone
    };
    std::vector<std::string> errors(count);
    std::vector<char> outcome(count, OutOfRoom);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    auto work = [&]()
    {
        for (std::size_t i = next++; i < count && !stop; i = next++)
        {
            try
            {
                outcome[i] = writePage(font, int(i), format, pages[i], temporaries[i], pieceThreads,
                                       errors[i])
                                 ? Written
                                 : Failed;
            }
            catch (const std::bad_alloc&)
            {
                // This thread gives up its share; the page waits for the end.
                outcome[i] = OutOfRoom;
                return;
            }
            if (outcome[i] == Failed)
                stop = true;
        }
    };
    std::vector<std::thread> pool;
    try
    {
        for (std::size_t t = 1; t < threads; ++t)
            pool.emplace_back(work);
    }
    catch (const std::system_error&)
    {
        // Fewer threads than cores (a limit on memory or processes): those there share the work.
    }
    work();
    for (std::thread& t : pool)
        t.join();
    for (std::size_t i = 0; i < count; ++i)
    {
        try
        {
            if (outcome[i] == OutOfRoom &&
                writePage(font, int(i), format, pages[i], temporaries[i], 1, errors[i]))
                outcome[i] = Written;
        }
        catch (const std::bad_alloc&)
        {
            return fail("not enough memory to encode '" + pages[i] + "'");
        }
        if (outcome[i] != Written)
            return fail(errors[i]);
    }
    return true;
}

} // namespace

bool checkLoaderLimits(const GeneratedFont& font)
{
    const std::string pages = std::to_string(font.pageCount) + " pages of " +
                              std::to_string(font.pageWidth) + "x" +
                              std::to_string(font.pageHeight);
    if (font.pageCount > viewer::MAX_FONT_PAGES)
        return fail("the font needs " + pages + ", and its loader takes at most " +
                    std::to_string(viewer::MAX_FONT_PAGES) +
                    " pages: use a larger --atlas (or fewer --chars, or a smaller --size)");
    const long long pixels = (long long)font.pageCount * font.pageWidth * font.pageHeight;
    if (pixels > viewer::MAX_FONT_PIXELS)
        return fail("the font's " + pages + " hold " + std::to_string(pixels) +
                    " pixels, and its loader takes at most " +
                    std::to_string(viewer::MAX_FONT_PIXELS) +
                    " in all pages together: use fewer --chars or a smaller --size");
    return true;
}

bool writeDescriptorAndPages(const GeneratedFont& font, const std::string& descriptorPath,
                             const std::string& descriptorTemporary,
                             DescriptorFormat descriptorFormat, PageFormat format,
                             OutputFiles& outputs)
{
    // The descriptor's least size, 10 bytes a pair and 20 a glyph as the binary format holds
    // them: a font far past the loader's limit is refused before its text is made.
    const std::string tooLarge = "the descriptor would be larger than its loader's limit of " +
                                 std::to_string(viewer::MAX_FONT_FILE_BYTES >> 20) +
                                 " MB: use --no-kerning, fewer --chars or --format binary";
    if (font.kernings.size() * 10 + font.glyphs.size() * 20 > viewer::MAX_FONT_FILE_BYTES)
        return fail(tooLarge);
    // Binary readers may take the page names to be of one length.
    const int digits = descriptorFormat == DescriptorFormat::Binary
                           ? int(std::to_string(std::max(font.pageCount - 1, 0)).size())
                           : 1;
    PagePlan plan;
    if (!planPages(descriptorPath, font.pageCount, format, digits, plan))
        return false;
    const std::vector<std::string>& pages = plan.pages;
    std::vector<std::string> files;
    for (const std::string& page : pages)
        files.push_back(fileName(page));
    std::string bytes;
    switch (descriptorFormat)
    {
    case DescriptorFormat::Text:
    {
        std::vector<std::string> refs;
        for (const std::string& file : files)
            refs.push_back("file=\"" + file + "\"");
        for (const std::string& line : descriptorLines(font, refs))
            bytes += line + '\n';
        break;
    }
    case DescriptorFormat::Xml:
        bytes = xmlDescriptor(font, files);
        break;
    case DescriptorFormat::Json:
        bytes = jsonDescriptor(font, files);
        break;
    case DescriptorFormat::Binary:
        if (!binaryDescriptor(font, files, bytes))
            return false;
        break;
    }
    if (bytes.size() > viewer::MAX_FONT_FILE_BYTES)
        return fail(tooLarge);

    // Every target is taken before anything is drawn, so that one that cannot be written costs
    // no work.
    std::vector<std::string> pageTemporaries(std::size_t(font.pageCount));
    for (int i = 0; i < font.pageCount; ++i)
    {
        if (!outputs.stage(pages[std::size_t(i)], "page " + std::to_string(i),
                           pageTemporaries[std::size_t(i)]))
            return false;
    }
    for (const std::string& page : plan.stale)
        outputs.stageRemoval(page);

    if (!writePages(font, format, pages, pageTemporaries))
        return false;

    FileWriter file;
    const bool ok = file.open(descriptorTemporary, descriptorPath) && file.write(bytes);
    return file.close() && ok;
}

bool writeCppSource(const GeneratedFont& font, const std::string& name,
                    const std::vector<std::string>& notices, const std::string& path,
                    const std::string& temporary)
{
    std::vector<std::string> refs;
    for (std::size_t i = 0; i < std::size_t(font.pageCount); ++i)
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
            << font.pageCount << (font.pageCount == 1 ? " page" : " pages") << " of "
            << font.pageWidth << " x " << font.pageHeight << ",\n";
    }
    out << "// one byte of coverage per pixel (" << (font.hardEdges ? "0 or 255" : "0 to 255")
        << "), the top row first.\n//\n";
    for (const std::string& line : font.origin)
        out << "// " << line << '\n';
    for (const std::string& line : notices)
        out << "// " << line << '\n';
    // The embedded font's names are the font library's own: declared in namespace viewer.
    if (font.builtIn)
        out << "#include \"Font" << name << ".h\"\n\nnamespace viewer\n{\n";
    else
    {
        // Declared before they are defined, so that the constants have external linkage.
        out << "\nextern const char* const font" << name << ";\n";
        for (std::size_t i = 0; i < std::size_t(font.pageCount); ++i)
        {
            out << "extern const unsigned char " << arrayName(name, i) << '[' << font.pageWidth
                << " * " << font.pageHeight << "];\n";
        }
    }
    out << "\n// clang-format off\nconst char* const font" << name << " =\n";
    for (std::size_t i = 0; i < lines.size(); ++i)
        out << "    \"" << escape(lines[i]) << "\\n\"" << (i + 1 == lines.size() ? ";\n" : "\n");
    FileWriter file;
    bool ok = file.open(temporary, path) && file.write(out.str());
    for (int i = 0; ok && i < font.pageCount; ++i)
        ok = emitPage(file, font, name, i);
    ok = ok && file.write("// clang-format on\n");
    if (font.builtIn)
        ok = ok && file.write("\n} // namespace viewer\n");
    // Closed even after a failed write, which it reports.
    return file.close() && ok;
}

bool writePreview(const GeneratedFont& font, const std::string& path, const std::string& temporary)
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
    // A texel's first byte: coverage, or a field's red channel.
    auto value = [&](const Glyph& g, int r, int c)
    {
        const std::size_t stride = g.chnl == 15 ? std::size_t(font.channels) : 1;
        return g.pixels[(std::size_t(r) * std::size_t(g.width) + std::size_t(c)) * stride];
    };
    std::map<std::pair<int, int>, int> kerning;
    for (const KerningPair& k : font.kernings)
        kerning[{k.first, k.second}] = k.amount;

    constexpr int zoom = 4;
    const int width = std::max(580, font.pageWidth);
    const int pageRows = std::min(font.pageHeight, 1024);
    const int height = pageRows + 8 + font.lineHeight * static_cast<int>(std::size(samples));
    std::vector<std::uint8_t> image(std::size_t(width) * std::size_t(height), 255);
    // Page 0's top, drawn straight from its glyphs rather than from a whole page.
    auto shade = [](int v) { return std::uint8_t(200 - v * 200 / 255); };
    for (int r = 0; r < pageRows; ++r)
        std::fill_n(image.begin() + std::ptrdiff_t(r) * width, font.pageWidth, shade(0));
    for (const Glyph& g : font.glyphs)
    {
        if (g.page != 0)
            continue;
        for (int r = 0; r < g.height && g.y + r < pageRows; ++r)
        {
            for (int c = 0; c < g.width; ++c)
            {
                image[std::size_t(g.y + r) * std::size_t(width) + std::size_t(g.x + c)] =
                    shade(value(g, r, c));
            }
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
                    const int v = value(g, r, c);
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
    // Streamed a row at a time: the enlarged picture is sixteen times the size of the image.
    FileWriter file;
    bool ok = file.open(temporary, path) && file.write("P5\n" + std::to_string(width * zoom) + ' ' +
                                                       std::to_string(height * zoom) + "\n255\n");
    std::string row(std::size_t(width) * zoom, '\0');
    for (int y = 0; ok && y < height; ++y)
    {
        for (int x = 0; x < width * zoom; ++x)
            row[std::size_t(x)] = char(image[std::size_t(y) * std::size_t(width) + x / zoom]);
        for (int i = 0; ok && i < zoom; ++i)
            ok = file.write(row);
    }
    return file.close() && ok;
}
