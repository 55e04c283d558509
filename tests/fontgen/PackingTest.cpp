// The packer as a run shows it: cells within their pages and apart by the spacing, pages of the
// sizes asked for (fixed, smallest, powers of two, square), the fill the closing line reports
// and the goal of 0.87 on DejaVu Sans at 32 pixels.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontgenRun.h"

namespace
{

const std::string sans = FONTGEN_SANS_FACE;

// Clearing the lowest set bit leaves zero only for a single-bit number: 128 & 127 is 0, while 96 &
// 95 is 64. Zero would pass the bit test too, hence the check on the sign first.
bool isPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// The fill the closing line reports: "... (0.875 of their area covered by glyphs) ...".
double reportedFill(const std::string& out)
{
    const std::size_t at = out.find(" of their area covered by glyphs");
    // No real fill comes near -1, so output without the phrase fails the comparison instead of
    // making stod throw.
    if (at == std::string::npos)
        return -1;
    // Searching backwards from the phrase finds the parenthesis that opens this number, whatever
    // parentheses stand earlier in the output.
    const std::size_t open = out.rfind('(', at);
    return std::stod(out.substr(open + 1, at - open - 1));
}

// The geometry is taken from the descriptor each run writes, and the fill is worked out again from
// its cells, so the report is checked against independent arithmetic.
TEST(FontgenPacking, CellsStayApartOnPagesOfTheSizeAskedFor)
{
    const std::string dir = outputDir();
    // A zero size or page count, or a false flag, switches that check off for the case; the fill
    // floor applies to every case.
    const struct
    {
        const char* name;
        std::vector<std::string> args;
        int width, height; // 0: any
        bool powerOfTwo, square;
        int pages;      // 0: any
        double atLeast; // fill
    } cases[] = {
        {"auto, Latin-1 at 32", {"--size", "32"}, 0, 0, false, false, 1, 0.87},
        {"auto, power of two", {"--size", "32", "--pot"}, 0, 0, true, false, 1, 0.4},
        {"auto, square", {"--size", "32", "--square"}, 0, 0, false, true, 1, 0.8},
        {"auto, square power of two",
         {"--size", "32", "--pot", "--square"},
         0,
         0,
         true,
         true,
         1,
         0.25},
        {"fixed pages", {"--size", "32", "--atlas", "128x128"}, 128, 128, false, false, 0, 0.4},
        {"fixed, spacing 3,0",
         {"--size", "24", "--atlas", "128x96", "--spacing", "3,0"},
         128,
         96,
         false,
         false,
         0,
         0.4},
        {"auto, more than one largest page holds",
         {"--size", "100", "--chars", "33-126", "--padding", "255,255,255,255"},
         4096,
         4096,
         true,
         true,
         3,
         0.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.push_back(sans);
        args.push_back(dir + "/f.fnt");
        const Outcome run = fontgen(args);
        // Every case writes the same f.fnt, so a failed run has to stop the test here, or the
        // descriptor of the case before could be read as its result.
        ASSERT_EQ(run.status, 0) << run.err;
        const Descriptor d = parse(readFile(dir + "/f.fnt"));
        const int w = headerValue(d, "common", "scaleW"), h = headerValue(d, "common", "scaleH");
        const int pages = headerValue(d, "common", "pages");
        const std::string spacing = d.header.at("info").at("spacing");
        // stoi stops at the comma, so "3,0" gives 3 for sx, and the rest after the comma gives 0
        // for sy.
        const int sx = std::stoi(spacing), sy = std::stoi(spacing.substr(spacing.find(',') + 1));
        // Width stands for both sides: the cases fix both or neither.
        if (c.width)
        {
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
        EXPECT_TRUE(!c.powerOfTwo || (isPowerOfTwo(w) && isPowerOfTwo(h))) << w << "x" << h;
        EXPECT_TRUE(!c.square || w == h) << w << "x" << h;
        EXPECT_TRUE(!c.pages || pages == c.pages) << pages;
        double area = 0;
        for (const CharRow& a : d.chars)
        {
            // A glyph without width covers no texels, so its position is free and it adds nothing
            // to the fill.
            if (a.width == 0)
                continue;
            area += double(a.width) * a.height;
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= w && a.y + a.height <= h &&
                        a.page >= 0 && a.page < pages)
                << a.id << " lies outside its page";
            for (const CharRow& b : d.chars)
            {
                // Comparing addresses rather than ids skips only the row itself; two rows sharing
                // an id are still tested against each other.
                if (&a == &b || a.page != b.page || b.width == 0)
                    continue;
                // A gap along one axis is enough. With a spacing of 3 across, a cell at x 0 and 10
                // wide lets a neighbour in the same rows start at 13, but not at 12.
                const bool apart = a.x + a.width + sx <= b.x || b.x + b.width + sx <= a.x ||
                                   a.y + a.height + sy <= b.y || b.y + b.height + sy <= a.y;
                EXPECT_TRUE(apart) << a.id << " and " << b.id << " are closer than the spacing";
            }
        }
        const double fill = area / (double(w) * h * pages);
        std::printf("%-40s %d page(s) of %dx%d, fill %.3f\n", c.name, pages, w, h, fill);
        // The report has three decimals, so rounding alone can put it 0.0005 off; the tolerance
        // leaves a little over that.
        EXPECT_NEAR(reportedFill(run.out), fill, 0.0006) << run.out;
        EXPECT_GE(fill, c.atLeast);
    }
}

TEST(FontgenPacking, PageShapeOptionsThatContradictTheAtlasAreRefused)
{
    const std::string dir = outputDir();
    const struct
    {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--size", "12", "--pot", "--atlas", "100x128"}, "--pot: the --atlas sides"},
        {{"--size", "12", "--square", "--atlas", "64x128"}, "--square: the --atlas sides"},
        {{"--size", "12", "--atlas", "autox"}, "bad --atlas \"autox\": expected auto or"},
        {{"--pot"}, "--pot needs --size"},
        {{"--square"}, "--square needs --size"},
        {{"--size", "12", "--pot=1"}, "--pot takes no value"},
    };
    for (const auto& c : cases)
    {
        // The face and output path complete the command line, leaving the page options as the
        // reason to refuse it.
        std::vector<std::string> args = c.args;
        args.push_back(sans);
        args.push_back(dir + "/f.fnt");
        const Outcome run = fontgen(args);
        EXPECT_EQ(run.status, 2) << c.says;
        // Only the first line of the error output counts; without a line break, find returns npos
        // and substr keeps the whole text.
        EXPECT_NE(run.err.substr(0, run.err.find('\n')).find(c.says), std::string::npos)
            << "said: " << run.err;
    }
    // A refused run must leave nothing behind, not even a partial descriptor or page.
    EXPECT_TRUE(folderContents(dir).empty());
}

} // namespace
