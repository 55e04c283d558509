// The font generator driven as a user runs it: its command line, its exit statuses and messages,
// and the descriptors, pages and C++ sources it writes, read back and checked against each other.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontgenRun.h"
#include <viewer/font/FontCourier20.h>
#include <viewer/image/Bmp.h>

namespace
{

// Both faces come from compile definitions. Nearly all tests use sans, and some of their
// expectations, such as which characters are missing or which pairs kern, rest on what that face
// holds.
const std::string sans = FONTGEN_SANS_FACE;
const std::string builtInFace = FONTGEN_BUILT_IN_FACE;

// ---------------------------------------------------------------------------------------------
// The command line

TEST(FontgenArguments, BadArgumentsPrintTheProblemAndAPointerToHelpAndExitWithTwo)
{
    // Each row is a command line the generator must refuse, with a part of the message it must
    // give. Many rows sit right at a limit: sizes 0 and 1025 lie just outside the accepted range,
    // and 1114112 is 0x110000, one above the last code point. 4294967328 is 2^32 + 32, so a parser
    // that kept only 32 bits would take it for the space, 32, and accept it.
    const struct
    {
        std::vector<std::string> args;
        // Only a fragment of the message, so the wording around it may change without touching the
        // table. It should still name the cause, or a row could pass on being refused for another
        // reason.
        const char* says;
    } cases[] = {
        {{}, "a FACE and an OUTPUT are needed"},
        {{sans}, "a FACE and an OUTPUT are needed"},
        {{sans, sans, "b.fnt"}, "several faces need --size"},
        {{"--bogus", sans, "a.fnt"}, "unknown option --bogus"},
        {{"--size"}, "--size needs a value"},
        {{"--size", "0", sans, "a.fnt"}, "bad --size \"0\""},
        {{"--size", "1025", sans, "a.fnt"}, "bad --size \"1025\""},
        {{"--size", "12px", sans, "a.fnt"}, "bad --size \"12px\""},
        {{"--size", "-3", sans, "a.fnt"}, "bad --size \"-3\""},
        {{"--size", "012", sans, "a.fnt"}, "bad --size \"012\""},
        {{"--size", "99999999999999999999", sans, "a.fnt"}, "bad --size"},
        {{"--size=", sans, "a.fnt"}, "bad --size \"\""},
        {{"--size", "12", "--chars", "", sans, "a.fnt"}, "bad character range"},
        {{"--size", "12", "--chars", "1-", sans, "a.fnt"}, "expected a last code point"},
        {{"--size", "12", "--chars", "-5", sans, "a.fnt"}, "expected a code point"},
        {{"--size", "12", "--chars", "126-32", sans, "a.fnt"}, "first code point is above"},
        {{"--size", "12", "--chars", "32,,40", sans, "a.fnt"}, "expected a code point"},
        {{"--size", "12", "--chars", "32-126,", sans, "a.fnt"}, "expected a code point"},
        {{"--size", "12", "--chars", "32 40", sans, "a.fnt"}, "expected a comma"},
        {{"--size", "12", "--chars", "0x110000", sans, "a.fnt"}, "0x10FFFF"},
        {{"--size", "12", "--chars", "32-1114112", sans, "a.fnt"}, "0x10FFFF"},
        {{"--size", "12", "--chars", "4294967328", sans, "a.fnt"}, "0x10FFFF"},
        {{"--size", "12", "--chars", "0x", sans, "a.fnt"}, "expected a code point"},
        {{"--size", "12", "--chars", "0xG1", sans, "a.fnt"}, "expected a code point"},
        {{"--size", "12", "--chars", "65-0x7AG", sans, "a.fnt"}, "expected a comma"},
        {{"--size", "12", "--atlas", "256", sans, "a.fnt"}, "bad --atlas \"256\""},
        {{"--size", "12", "--atlas", "256x", sans, "a.fnt"}, "bad --atlas"},
        {{"--size", "12", "--atlas", "0x16", sans, "a.fnt"}, "bad --atlas"},
        {{"--size", "12", "--atlas", "8193x16", sans, "a.fnt"}, "bad --atlas"},
        {{"--size", "12", "--atlas", "16x16x16", sans, "a.fnt"}, "bad --atlas"},
        {{"--mono=1", sans, "a.fnt"}, "--mono takes no value"},
        {{"--chars", "32-126", sans, "a.fnt"}, "--chars needs --size"},
        {{"--atlas", "64x64", sans, "a.fnt"}, "--atlas needs --size"},
        {{"--mono", sans, "a.fnt"}, "--mono needs --size"},
        {{"--no-kerning", sans, "a.fnt"}, "--no-kerning needs --size"},
        {{"--no-missing-glyph", sans, "a.fnt"}, "--no-missing-glyph needs --size"},
        {{"--size", "12", "--no-missing-glyph", "--chars", "65,0-3", sans, "a.fnt"},
         "leaves out character 0, which --chars asks for"},
        {{"--cpp", "my-font", sans, "a.cpp"}, "bad --cpp"},
        {{"--cpp", "", sans, "a.cpp"}, "bad --cpp"},
        {{"--cpp", "X", "--notice", "two\nlines", sans, "a.cpp"}, "bad --notice"},
        {{"--cpp", "X", "--notice", "ends in \\", sans, "a.cpp"}, "bad --notice"},
        {{sans, "quote\".fnt"}, "double quote"},
        {{"--size", "12", "--pages", "gif", sans, "a.fnt"}, "bad --pages \"gif\""},
        {{"--size", "12", "--format", "yaml", sans, "a.fnt"}, "bad --format \"yaml\""},
        {{"--format", "xml", "--cpp", "X", sans, "a.cpp"}, "--format does not apply"},
        {{"--size", "12", "--sdf", "2", sans, "a.fnt"}, "bad --sdf \"2\""},
        {{"--size", "12", "--sdf", "7", sans, "a.fnt"}, "bad --sdf \"7\""},
        {{"--size", "12", "--sdf", "66", sans, "a.fnt"}, "bad --sdf \"66\""},
        {{"--sdf", "8", sans, "a.fnt"}, "--sdf needs --size"},
        {{"--size", "12", "--sdf", "8", "--mono", sans, "a.fnt"}, "exclude each other"},
        {{"--size", "12", "--sdf", "8", "--format", "binary", sans, "a.fnt"},
         "binary format has no record"},
        {{"--size", "12", "--padding", "1,2,3", sans, "a.fnt"}, "bad --padding \"1,2,3\""},
        {{"--size", "12", "--padding", "1,2,3,4,5", sans, "a.fnt"}, "bad --padding"},
        {{"--size", "12", "--padding", "1,2,3,256", sans, "a.fnt"}, "bad --padding"},
        {{"--size", "12", "--padding", "1,,3,4", sans, "a.fnt"}, "bad --padding"},
        {{"--size", "12", "--spacing", "1", sans, "a.fnt"}, "bad --spacing \"1\""},
        {{"--size", "12", "--spacing", "1,-2", sans, "a.fnt"}, "bad --spacing"},
        {{"--padding", "1,1,1,1", sans, "a.fnt"}, "--padding needs --size"},
        {{"--spacing", "2,2", sans, "a.fnt"}, "--spacing needs --size"},
        {{"--pages", "png", "--cpp", "X", sans, "a.cpp"}, "--pages does not apply to --cpp"},
    };
    for (const auto& c : cases)
    {
        // Brackets around each argument make an empty one, or one with a space, visible in a
        // failure message.
        std::string shown;
        for (const std::string& a : c.args)
            shown += "[" + a + "] ";
        const Outcome run = fontgen(c.args);
        EXPECT_EQ(run.status, 2) << shown;
        // One line for the problem, then the pointer; the full usage only with --help.
        const std::string hint = "\nTry 'fontgen --help'.\n";
        // If there is no line end at all, lineEnd is npos: the substr below then takes the whole
        // text, and the comparison with the hint fails as it should.
        const std::size_t lineEnd = run.err.find('\n');
        // rfind with position 0 looks at the start of the text only, so this is a test for a
        // prefix.
        EXPECT_EQ(run.err.rfind("fontgen: ", 0), 0u) << shown << "said: " << run.err;
        EXPECT_NE(run.err.substr(0, lineEnd).find(c.says), std::string::npos)
            << shown << "said: " << run.err;
        // The rest is taken from the line end onwards, which is why hint opens with a newline.
        // Comparing it whole also rules out a second message or the usage text.
        EXPECT_EQ(lineEnd == std::string::npos ? "" : run.err.substr(lineEnd), hint)
            << shown << "said: " << run.err;
        EXPECT_EQ(run.out, "") << shown;
    }
}

// The version the project states in its VERSION file, whatever else is on the line.
TEST(FontgenArguments, VersionPrintsTheProjectsVersionAndExitsWithZero)
{
    // Only the first line counts. Without a newline, find gives npos and the whole text stays.
    std::string version = readFile(VIEWER_VERSION_FILE);
    version = version.substr(0, version.find('\n'));
    // readFile returns an empty string for a file it cannot open, so this stops the test before it
    // compares against a version that was never read.
    ASSERT_FALSE(version.empty());
    // The second command line would be a complete request for a font; --version has to win over
    // it, print the same single line and exit with 0.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"},
          std::vector<std::string>{"--size", "12", "--version", sans, "a.fnt"}})
    {
        const Outcome run = fontgen(args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "fontgen " + version + "\n");
        EXPECT_EQ(run.err, "");
    }
}

TEST(FontgenArguments, HelpDocumentsEveryOptionAndExitsWithZero)
{
    for (const char* flag : {"--help", "-h"})
    {
        const Outcome run = fontgen({flag});
        EXPECT_EQ(run.status, 0) << flag;
        // Each entry joins an option to the placeholder for its value, so renaming a placeholder
        // in the help text means changing it here too. The strings are looked for anywhere in
        // standard output, in no fixed order.
        for (const char* option :
             {"--size PIXELS", "--chars RANGES", "--atlas WxH", "--mono", "--no-kerning",
              "--no-missing-glyph", "--pages FORMAT", "--padding UP,RIGHT,DOWN,LEFT",
              "--spacing H,V", "--cpp NAME", "--notice TEXT", "--preview FILE", "--help",
              "--version", "Exit status"})
            EXPECT_NE(run.out.find(option), std::string::npos) << flag << " lacks " << option;
    }
}

TEST(FontgenArguments, RangesSelectExactlyTheirCharacters)
{
    // The missing-glyph box, character 0, comes too unless --no-missing-glyph leaves it out.
    const struct
    {
        // The ids are what the ranges alone ask for. In the second row 65-67 gives 65, 66 and 67,
        // and 0x61 is 97; in the third, 0x41-0X43 is 65 to 67 and already contains 66, which must
        // not turn up as an error.
        const char* chars;
        std::set<int> ids;
    } cases[] = {
        {"65", {65}},
        {"65-67,0x61", {65, 66, 67, 97}},
        {"0x41-0X43,66", {65, 66, 67}},         // overlaps merge, hex in either case
        {"100-102,65-65", {65, 100, 101, 102}}, // order of the items does not matter
        {"0,65", {0, 65}},                      // 0 is the missing-glyph box
    };
    const std::string dir = outputDir();
    for (const auto& c : cases)
    {
        // Every case writes the same r.fnt, so the descriptor has to be read back before the next
        // run replaces it.
        const Outcome run = fontgen({"--size", "16", "--chars", c.chars, sans, dir + "/r.fnt"});
        ASSERT_EQ(run.status, 0) << c.chars << ": " << run.err;
        std::set<int> withBox = c.ids;
        // For "0,65" the set already holds 0 and the insert changes nothing, so asking for the box
        // by number must give the same ids as getting it by default.
        withBox.insert(0);
        EXPECT_EQ(ids(parse(readFile(dir + "/r.fnt"))), withBox) << c.chars;
        if (c.ids.count(0))
            continue; // refused with --no-missing-glyph, among the bad arguments
        const Outcome bare = fontgen(
            {"--size", "16", "--chars", c.chars, "--no-missing-glyph", sans, dir + "/r.fnt"});
        // This second run differs from the first by one option only, so the box must be the sole
        // difference between the two id sets.
        ASSERT_EQ(bare.status, 0) << c.chars << ": " << bare.err;
        EXPECT_EQ(ids(parse(readFile(dir + "/r.fnt"))), c.ids) << c.chars;
    }
}

TEST(FontgenArguments, UnreadableFacesFailWithOne)
{
    const std::string dir = outputDir();
    const std::string notAFont = dir + "/not-a-font.ttf";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the generator opens it.
    std::ofstream(notAFont) << "this is text, not a face\n";
    const struct
    {
        std::vector<std::string> args;
        // A std::string here, unlike in the other tables, because the messages contain the test's
        // folder, known only at run time.
        std::string says;
    } cases[] = {
        {{dir + "/missing.ttf", dir + "/a.cpp"},
         "cannot open the face '" + dir + "/missing.ttf': No such file or directory"},
        {{"--size", "12", dir + "/missing.ttf", dir + "/a.fnt"},
         "cannot open the face '" + dir + "/missing.ttf': No such file or directory"},
        {{"--size", "12", notAFont, dir + "/a.fnt"},
         "cannot open the face '" + notAFont + "': not a font file FreeType can read"},
        {{"--size", "12", dir, dir + "/a.fnt"},
         "cannot open the face '" + dir + "': not a regular file"},
    };
    for (const auto& c : cases)
    {
        const Outcome run = fontgen(c.args);
        // The face stands second to last in each row, just before the output, so it identifies the
        // case in a failure.
        EXPECT_EQ(run.status, 1) << c.args[c.args.size() - 2];
        // The whole of standard error is compared. A failure with status 1 has no pointer to
        // --help after it, in contrast to the bad arguments that exit with 2.
        EXPECT_EQ(run.err, "fontgen: " + c.says + "\n");
    }
    // Three of the cases name a.fnt as their output, and none may leave it behind.
    EXPECT_FALSE(exists(dir + "/a.fnt"));
}

// The arguments here are well formed and the face can be read, so the failure comes later and the
// status is 1, not 2. The first row asks for glyphs of size 24 on an 8x8 page. The second asks for
// 48 characters the face lacks, and the missing-glyph box on its own does not count as a font.
TEST(FontgenArguments, FontsThatCannotBeMadeOrWrittenFailWithOne)
{
    const std::string dir = outputDir();
    const struct
    {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--size", "24", "--atlas", "8x8", sans, dir + "/a.fnt"}, "does not fit a 8x8 page"},
        {{"--size", "12", "--chars", "0x4E00-0x4E2F", sans, dir + "/a.fnt"},
         "none of the requested characters"},
    };
    for (const auto& c : cases)
    {
        const Outcome run = fontgen(c.args);
        EXPECT_EQ(run.status, 1) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

// ---------------------------------------------------------------------------------------------
// What it writes

// Every glyph lies inside its page, apart from every other glyph on that page, and all ink of a
// page lies inside some glyph; returns the pages' coverage values seen.
std::set<int> checkLayout(const Descriptor& d, const std::vector<Page>& pages)
{
    // The page size comes from the descriptor, and the pages are compared with it further down, so
    // a mismatch between the two shows up as well.
    const int w = headerValue(d, "common", "scaleW"), h = headerValue(d, "common", "scaleH");
    // One flag for each pixel of each page, row by row from the top: pixel (x, y) is at y * w + x.
    // On a page 64 wide, (3, 2) is at 131.
    std::vector<std::vector<bool>> inside(pages.size(), std::vector<bool>(std::size_t(w * h)));
    for (const CharRow& c : d.chars)
    {
        EXPECT_TRUE(c.page >= 0 && c.page < int(pages.size())) << "id " << c.id;
        EXPECT_TRUE(c.x >= 0 && c.y >= 0 && c.x + c.width <= w && c.y + c.height <= h)
            << "id " << c.id;
        // The expectations above record a failure but do not stop the function, so a bad page
        // number must be skipped before it is used as an index.
        if (c.page < 0 || c.page >= int(pages.size()))
            continue;
        // Clipping to the page keeps the writes within the flags even for a glyph that sticks out:
        // with x 60 and width 8 on a page 64 wide, columns 60 to 63 are marked. A glyph without
        // width or height marks nothing, so it cannot overlap.
        for (int y = c.y; y < std::min(c.y + c.height, h); ++y)
        {
            for (int x = c.x; x < std::min(c.x + c.width, w); ++x)
            {
                // Checked before the flag is set, so the second glyph to claim a pixel is the one
                // reported.
                EXPECT_FALSE(inside[c.page][y * w + x]) << "id " << c.id << " overlaps";
                inside[c.page][y * w + x] = true;
            }
        }
    }
    std::set<int> values;
    for (std::size_t p = 0; p < pages.size(); ++p)
    {
        EXPECT_EQ(pages[p].width, w);
        EXPECT_EQ(pages[p].height, h);
        int strays = 0;
        // Bounded by both sizes, because a page that could not be read has no pixels and one of
        // the wrong size may have too many.
        for (std::size_t i = 0; i < pages[p].pixels.size() && i < inside[p].size(); ++i)
        {
            values.insert(pages[p].pixels[i]);
            // Counted instead of reported one by one, so a misplaced glyph gives one failure for
            // its page and not one for each pixel.
            if (pages[p].pixels[i] != 0 && !inside[p][i])
                ++strays;
        }
        EXPECT_EQ(strays, 0) << "page " << p;
    }
    return values;
}

TEST(FontgenOutput, ASmallAtlasGivesAsManyPagesAsTheGlyphsNeed)
{
    const std::string dir = outputDir();
    // The small page forces the default character set to spread over several pages, which brings
    // the page numbering and the page field of the glyph rows into play.
    const Outcome run = fontgen({"--size", "24", "--atlas", "64x48", sans, dir + "/multi.fnt"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Descriptor d = parse(readFile(dir + "/multi.fnt"));
    const int pageCount = headerValue(d, "common", "pages");
    EXPECT_GT(pageCount, 3);
    // The names are indexed up to pageCount below, so a mismatch has to stop the test here.
    ASSERT_EQ(int(d.pageFiles.size()), pageCount);
    for (int p = 0; p < pageCount; ++p)
        EXPECT_EQ(d.pageFiles[p], "multi_" + std::to_string(p) + ".png");
    // Numbering starts at 0, so the file numbered pageCount would be one page too many: with 5
    // pages the last is multi_4.png and multi_5.png must not exist.
    EXPECT_FALSE(exists(dir + "/multi_" + std::to_string(pageCount) + ".png"));
    std::set<int> pagesUsed;
    for (const CharRow& c : d.chars)
    {
        // Glyphs without width, such as the space, carry a page number too but put nothing on that
        // page, so they do not count as using it.
        if (c.width > 0)
            pagesUsed.insert(c.page);
    }
    EXPECT_EQ(int(pagesUsed.size()), pageCount) << "a page without glyphs";
    EXPECT_EQ(headerValue(d, "chars", "count"), int(d.chars.size()));
    // Both ranges include their ends: 126 - 32 + 1 is 95 and 255 - 160 + 1 is 96, which makes 192
    // rows with the box.
    EXPECT_EQ(d.chars.size(), 1u + 95u + 96u); // the box, 32-126, 160-255
    checkLayout(d, readPages(dir, d));
    EXPECT_NE(run.out.find(std::to_string(pageCount) + " pages"), std::string::npos) << run.out;
}

TEST(FontgenOutput, MonoPagesHoldHardEdgesAndAntiAliasedPagesHoldCoverage)
{
    const std::string dir = outputDir();
    // Both fonts go to the same folder, and the pages take the descriptor's base name, so aa and
    // mono do not overwrite each other.
    ASSERT_EQ(fontgen({"--size", "20", sans, dir + "/aa.fnt"}).status, 0);
    ASSERT_EQ(fontgen({"--size", "20", "--mono", sans, dir + "/mono.fnt"}).status, 0);
    const Descriptor aa = parse(readFile(dir + "/aa.fnt"));
    const Descriptor mono = parse(readFile(dir + "/mono.fnt"));

    const std::set<int> aaValues = checkLayout(aa, readPages(dir, aa));
    const std::set<int> monoValues = checkLayout(mono, readPages(dir, mono));
    // Both values must occur and no other: a blank page set would fail here just as grey edges
    // would.
    EXPECT_EQ(monoValues, (std::set<int>{0, 255}));
    // A byte has 256 levels, so more than 100 different ones cannot come from pages that are
    // merely on and off.
    EXPECT_GT(aaValues.size(), 100u) << "anti-aliased pages show grey levels";
    EXPECT_TRUE(aaValues.count(0) && aaValues.count(255));
    EXPECT_EQ(aa.header.at("info").at("smooth"), "1");
    EXPECT_EQ(mono.header.at("info").at("smooth"), "0");
}

TEST(FontgenOutput, PngAndBmpPagesHoldTheSamePixels)
{
    const std::string dir = outputDir();
    // The face is already last in the shared settings. Further options are therefore inserted at
    // the front and the output path is appended, which keeps FACE before OUTPUT.
    const std::vector<std::string> settings = {"--size", "20", "--atlas", "128x96", sans};
    std::vector<std::string> png = settings, bmp = settings;
    png.push_back(dir + "/png.fnt"); // PNG is the default with --size
    bmp.insert(bmp.begin(), {"--pages", "bmp"});
    bmp.push_back(dir + "/bmp.fnt");
    ASSERT_EQ(fontgen(png).status, 0);
    ASSERT_EQ(fontgen(bmp).status, 0);
    const Descriptor p = parse(readFile(dir + "/png.fnt"));
    const Descriptor b = parse(readFile(dir + "/bmp.fnt"));
    // With a single page the numbering in the names and the page loop would hardly be tested.
    ASSERT_GT(p.pageFiles.size(), 1u);
    ASSERT_EQ(p.pageFiles.size(), b.pageFiles.size());
    const std::vector<Page> pngPages = readPages(dir, p), bmpPages = readPages(dir, b);
    for (std::size_t i = 0; i < p.pageFiles.size(); ++i)
    {
        EXPECT_EQ(p.pageFiles[i], "png_" + std::to_string(i) + ".png");
        EXPECT_EQ(b.pageFiles[i], "bmp_" + std::to_string(i) + ".bmp");
        EXPECT_EQ(pngPages[i].width, 128);
        EXPECT_EQ(pngPages[i].height, 96);
        EXPECT_EQ(pngPages[i].pixels, bmpPages[i].pixels) << "page " << i;
        // Byte for byte what the codec's writer makes of the same pixels, bottom row first.
        const Page& page = bmpPages[i];
        // Page holds the top row first while the writer takes the bottom row first. For these
        // pages, 128 by 96, the first row copied is 95, bytes 12160 up to 12288, and the last is
        // row 0.
        std::vector<unsigned char> bottomUp;
        for (int r = page.height - 1; r >= 0; --r)
            bottomUp.insert(bottomUp.end(), page.pixels.begin() + long(r) * page.width,
                            page.pixels.begin() + long(r + 1) * page.width);
        Image::Bmp writer;
        const std::string saved = dir + "/saved.bmp";
        ASSERT_TRUE(writer.save(saved.c_str(), page.width, page.height, 1, bottomUp.data()))
            << writer.getErrorMessage();
        // Compared inside EXPECT_TRUE, so a mismatch does not print both binary files into the
        // log.
        EXPECT_TRUE(readFile(saved) == readFile(dir + "/" + b.pageFiles[i])) << "page " << i;
        EXPECT_LT(readFile(dir + "/" + p.pageFiles[i]).size(),
                  readFile(dir + "/" + b.pageFiles[i]).size() / 2)
            << "page " << i << " is hardly compressed";
    }
    // The rest of the descriptor is the same.
    ASSERT_EQ(p.lines.size(), b.lines.size());
    // Page lines are left out because they name different files. The space in the prefix matters:
    // it selects the page records alone and not every line that begins with those four letters.
    for (std::size_t i = 0; i < p.lines.size(); ++i)
    {
        if (p.lines[i].compare(0, 5, "page ") != 0)
        {
            EXPECT_EQ(p.lines[i], b.lines[i]);
        }
    }
}

TEST(FontgenOutput, PaddingSurroundsEachImageAndSpacingSeparatesTheCells)
{
    // The same characters are made twice, once with the defaults and once with four different
    // paddings, so swapped sides would show. The order is up, right, down, left: here 2 above, 3
    // to the right, 4 below and 5 to the left.
    const std::string dir = outputDir();
    const std::vector<std::string> settings = {"--size",  "20",  "--chars", "33-126",
                                               "--pages", "bmp", sans};
    std::vector<std::string> plain = settings, padded = settings;
    plain.push_back(dir + "/plain.fnt");
    padded.insert(padded.begin(), {"--padding", "2,3,4,5", "--spacing", "0,6"});
    padded.push_back(dir + "/padded.fnt");
    ASSERT_EQ(fontgen(plain).status, 0);
    ASSERT_EQ(fontgen(padded).status, 0);
    const Descriptor p = parse(readFile(dir + "/plain.fnt"));
    const Descriptor q = parse(readFile(dir + "/padded.fnt"));
    EXPECT_EQ(p.header.at("info").at("padding"), "0,0,0,0");
    // 1,1 is what the generator records when --spacing is not given.
    EXPECT_EQ(p.header.at("info").at("spacing"), "1,1");
    EXPECT_EQ(q.header.at("info").at("padding"), "2,3,4,5");
    EXPECT_EQ(q.header.at("info").at("spacing"), "0,6");
    const std::vector<Page> plainPages = readPages(dir, p), paddedPages = readPages(dir, q);
    checkLayout(q, paddedPages);

    // The rows are compared pairwise by index below, so both fonts must have equally many, in the
    // same order of ids.
    ASSERT_EQ(p.chars.size(), q.chars.size());
    // Each font's own page width: --atlas auto sizes their pages apart.
    const int w = headerValue(q, "common", "scaleW"), pw = headerValue(p, "common", "scaleW");
    for (std::size_t i = 0; i < p.chars.size(); ++i)
    {
        const CharRow &a = p.chars[i], &b = q.chars[i];
        ASSERT_EQ(a.id, b.id);
        // Padding widens the image but must not move the following character, so the advance stays
        // as it was.
        EXPECT_EQ(b.xadvance, a.xadvance) << a.id;
        if (a.width == 0)
            continue;
        // The row describes the image with its padding: one of 10 by 14 pixels becomes 18 by 20.
        // The offsets move back by the left and upper padding, so the ink lands on the same spot
        // when the text is drawn.
        EXPECT_EQ(b.width, a.width + 3 + 5) << a.id;
        EXPECT_EQ(b.height, a.height + 2 + 4) << a.id;
        EXPECT_EQ(b.xoffset, a.xoffset - 5) << a.id;
        EXPECT_EQ(b.yoffset, a.yoffset - 2) << a.id;
        // The ink is the same, framed by empty pixels.
        int wrong = 0;
        for (int y = 0; y < b.height; ++y)
        {
            for (int x = 0; x < b.width; ++x)
            {
                // Maps a pixel of the padded cell to the plain image: (5, 2) is the plain image's
                // (0, 0), and anything left of or above that comes out negative and belongs to the
                // frame.
                const int ax = x - 5, ay = y - 2;
                const bool inside = ax >= 0 && ay >= 0 && ax < a.width && ay < a.height;
                // The two fonts have pages of different widths, so the plain page is indexed with
                // pw and the padded one with w.
                const int want =
                    inside ? plainPages[a.page].pixels[std::size_t((a.y + ay) * pw + a.x + ax)] : 0;
                // The comparison adds 1 for each pixel that differs, so one glyph gives at most
                // one failure here.
                wrong += paddedPages[b.page].pixels[std::size_t((b.y + y) * w + b.x + x)] != want;
            }
        }
        EXPECT_EQ(wrong, 0) << a.id;
    }
    // Cells grown by the spacing still never overlap, and with no horizontal spacing some
    // cells touch.
    bool touching = false;
    for (const CharRow& a : q.chars)
    {
        for (const CharRow& b : q.chars)
        {
            // A glyph is told from itself by its address. Pairs on different pages cannot collide,
            // and glyphs without width take up no room.
            if (&a == &b || a.page != b.page || a.width == 0 || b.width == 0)
                continue;
            // Two cells are far enough apart if the spacing is kept along at least one axis: 0
            // pixels sideways or 6 vertically. A cell at y 10 with height 20 therefore allows one
            // below it in the same columns from y 36 on.
            const bool apart = a.x + a.width + 0 <= b.x || b.x + b.width + 0 <= a.x ||
                               a.y + a.height + 6 <= b.y || b.y + b.height + 6 <= a.y;
            EXPECT_TRUE(apart) << a.id << " and " << b.id << " are closer than the spacing";
            // Looks for a neighbour in the same row that starts exactly where this cell ends.
            // Without such a pair, a generator that ignored the 0 and kept a gap would pass.
            touching = touching || (a.y == b.y && a.x + a.width == b.x);
        }
    }
    EXPECT_TRUE(touching);
}

TEST(FontgenOutput, GlyphsCarryTheFacesProportionalAdvancesAndMetrics)
{
    const std::string dir = outputDir();
    // The characters are the space, A, I, W, g and i. Leaving out the box makes the expected count
    // exactly these six.
    ASSERT_EQ(fontgen({"--size", "32", "--chars", "32,65,73,87,103,105", "--no-missing-glyph", sans,
                       dir + "/p.fnt"})
                  .status,
              0);
    const Descriptor d = parse(readFile(dir + "/p.fnt"));
    std::map<int, CharRow> byId;
    for (const CharRow& c : d.chars)
        byId[c.id] = c;
    // The lookups below use [], which would quietly create a zeroed row for an absent id. The
    // count guards against that.
    ASSERT_EQ(byId.size(), 6u);
    EXPECT_LT(byId[105].xadvance, byId[87].xadvance) << "i is narrower than W";
    EXPECT_LT(byId[73].xadvance, byId[65].xadvance) << "I is narrower than A";
    EXPECT_GT(byId[32].xadvance, 0) << "the space advances";
    EXPECT_EQ(byId[32].width, 0) << "the space has no ink";
    const int base = headerValue(d, "common", "base");
    const int lineHeight = headerValue(d, "common", "lineHeight");
    // The base is the distance from the top of the line down to the baseline, so it must lie
    // within the line height and, at size 32, take up most of it.
    EXPECT_TRUE(base > 20 && base < lineHeight) << base << " " << lineHeight;
    // yoffset counts down from the top of the line, so yoffset plus height is where the glyph's
    // lower edge lies. A ends exactly at the base, and g goes below it.
    EXPECT_EQ(byId[65].yoffset + byId[65].height, base) << "A stands on the baseline";
    EXPECT_GT(byId[103].yoffset + byId[103].height, base) << "g descends";
    EXPECT_EQ(headerValue(d, "info", "size"), 32);
}

TEST(FontgenOutput, KerningPairsComeFromTheFace)
{
    const std::string dir = outputDir();
    const Outcome run = fontgen({"--size", "24", "--chars", "32-126", sans, dir + "/k.fnt"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Descriptor d = parse(readFile(dir + "/k.fnt"));
    // Without this the loop below would pass on a descriptor that has no pairs at all.
    ASSERT_FALSE(d.kernings.empty());
    EXPECT_EQ(headerValue(d, "kernings", "count"), int(d.kernings.size()));
    std::map<std::pair<int, int>, int> pairs;
    const std::set<int> known = ids(d);
    for (const std::vector<int>& k : d.kernings)
    {
        // A pair with amount 0 would have no effect, so the generator must not write it. Both
        // characters of a pair must also have a glyph row of their own.
        EXPECT_NE(k[2], 0) << k[0] << " " << k[1];
        EXPECT_TRUE(known.count(k[0]) && known.count(k[1])) << k[0] << " " << k[1];
        // emplace leaves the map alone and returns false when the pair is already there.
        EXPECT_TRUE(pairs.emplace(std::make_pair(k[0], k[1]), k[2]).second) << "repeated pair";
    }
    // A and V, and T and o, close up in any Latin face that kerns.
    EXPECT_LT((pairs[{65, 86}]), 0);
    // An absent pair is created here with the amount 0, which is not below 0, so a missing pair
    // fails the same way as one that does not close up.
    EXPECT_LT((pairs[{84, 111}]), 0);
    // Uses count, since [] would insert the pair it asks about.
    EXPECT_EQ(pairs.count({72, 72}), 0u) << "H H is not kerned";

    const Outcome without =
        fontgen({"--size", "24", "--chars", "32-126", "--no-kerning", sans, dir + "/n.fnt"});
    ASSERT_EQ(without.status, 0) << without.err;
    const Descriptor n = parse(readFile(dir + "/n.fnt"));
    EXPECT_TRUE(n.kernings.empty());
    // With --no-kerning the record with the count has to go as well, not just the pairs.
    EXPECT_EQ(n.header.count("kernings"), 0u);
}

TEST(FontgenOutput, FallbackFacesSupplyWhatTheFirstLacks)
{
    // Roboto has no arrows and neither face has U+4E00.
    const std::string dir = outputDir();
    const std::string roboto = FONTGEN_GPOS_ONLY_FACE;
    // Roboto comes first and so supplies 65 to 70 and the missing-glyph box, 7 in all. The six
    // arrows 0x2190 to 0x2195 fall to the second face, and 0x4E00 is counted as found in none, yet
    // the run succeeds.
    const Outcome run = fontgen(
        {"--size", "16", "--chars", "65-70,0x2190-0x2195,0x4E00", roboto, sans, dir + "/f.fnt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("characters from each face: Roboto-Regular.ttf 7, DejaVuSans.ttf 6; "
                           "1 in none"),
              std::string::npos)
        << run.out;
    const Descriptor both = parse(readFile(dir + "/f.fnt"));
    EXPECT_EQ(ids(both), (std::set<int>{0, 65, 66, 67, 68, 69, 70, 0x2190, 0x2191, 0x2192, 0x2193,
                                        0x2194, 0x2195}));
    // parse keeps the quotes on header values, so they are part of the expected text. The name
    // given is the first face's.
    EXPECT_EQ(both.header.at("info").at("face"), "\"Roboto\"");

    // Each glyph is the one its face alone gives, the metrics the first face's.
    ASSERT_EQ(fontgen({"--size", "16", "--chars", "65-70", roboto, dir + "/r.fnt"}).status, 0);
    // Without --no-missing-glyph this font would bring a box of its own, and since it is read
    // after Roboto's, that box would replace the right one in alone.
    ASSERT_EQ(fontgen({"--size", "16", "--chars", "0x2190-0x2195", "--no-missing-glyph", sans,
                       dir + "/d.fnt"})
                  .status,
              0);
    const Descriptor r = parse(readFile(dir + "/r.fnt")), d = parse(readFile(dir + "/d.fnt"));
    EXPECT_EQ(headerValue(both, "common", "lineHeight"), headerValue(r, "common", "lineHeight"));
    EXPECT_EQ(headerValue(both, "common", "base"), headerValue(r, "common", "base"));
    std::map<int, CharRow> alone;
    for (const Descriptor* one : {&r, &d})
    {
        for (const CharRow& c : one->chars)
            alone[c.id] = c;
    }
    const std::vector<Page> bothPages = readPages(dir, both);
    // Heights are compared relative to the baseline, because each font made alone has its own
    // base. If the bases were 15 for the first face and 16 for the second, an arrow with yoffset 6
    // alone, 10 above its baseline, would need yoffset 5 in the combined font.
    const int base = headerValue(r, "common", "base"), dBase = headerValue(d, "common", "base");
    for (const CharRow& c : both.chars)
    {
        // Stops before the [] below can create an empty row for an id that neither font has.
        ASSERT_TRUE(alone.count(c.id)) << c.id;
        const CharRow& a = alone[c.id];
        EXPECT_EQ(c.width, a.width) << c.id;
        EXPECT_EQ(c.height, a.height) << c.id;
        EXPECT_EQ(c.xadvance, a.xadvance) << c.id;
        EXPECT_EQ(c.xoffset, a.xoffset) << c.id;
        // On the first face's baseline.
        EXPECT_EQ(c.yoffset - base, a.yoffset - (c.id >= 0x2190 ? dBase : base)) << c.id;
    }
    // Kerning stays within a face.
    for (const std::vector<int>& k : both.kernings)
        EXPECT_EQ(k[0] >= 0x2190, k[1] >= 0x2190) << k[0] << " " << k[1];
}

TEST(FontgenOutput, MissingCharactersAreSkippedAndCounted)
{
    const std::string dir = outputDir();
    const Outcome run =
        fontgen({"--size", "16", "--chars", "65-70,0x4E00-0x4E2F", sans, dir + "/m.fnt"});
    // Missing characters are not an error as long as at least one requested character is found.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ids(parse(readFile(dir + "/m.fnt"))), (std::set<int>{0, 65, 66, 67, 68, 69, 70}));
    // 0x4E00 to 0x4E2F spans 0x30 characters, which is 48.
    EXPECT_NE(run.out.find("48 characters not in the face"), std::string::npos) << run.out;
}

TEST(FontgenOutput, TheMissingGlyphBoxIsCharacterZeroAndComesByDefault)
{
    const std::string dir = outputDir();
    // Asking for 0 and not asking for it must give the same two rows, so naming the box neither
    // doubles it nor drops it.
    for (const char* chars : {"0,65", "65"})
    {
        ASSERT_EQ(fontgen({"--size", "20", "--chars", chars, sans, dir + "/z.fnt"}).status, 0);
        const Descriptor d = parse(readFile(dir + "/z.fnt"));
        ASSERT_EQ(d.chars.size(), 2u) << chars;
        // The box is the first row, ahead of the characters asked for.
        EXPECT_EQ(d.chars[0].id, 0);
        EXPECT_GT(d.chars[0].width, 0) << "the box has ink";
        EXPECT_GT(d.chars[0].xadvance, 0);
        for (const std::vector<int>& k : d.kernings)
            EXPECT_TRUE(k[0] != 0 && k[1] != 0) << "the box kerns";
    }
    // The box alone is no font, unless asked for.
    const Outcome none = fontgen({"--size", "20", "--chars", "0x4E00", sans, dir + "/n.fnt"});
    // Here the box would be the only glyph and nobody asked for it. The last run does ask for
    // character 0, and then a font with just the box is accepted.
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("none of the requested characters"), std::string::npos) << none.err;
    EXPECT_EQ(fontgen({"--size", "20", "--chars", "0", sans, dir + "/n.fnt"}).status, 0);
}

// The built-in font written as files holds exactly the committed descriptor and atlas.
TEST(FontgenOutput, TheBuiltInFontAsFilesMatchesTheEmbeddedAsset)
{
    const std::string dir = outputDir();
    // Run without --size. The checks below expect a single BMP page, named after the output file.
    const Outcome run = fontgen({builtInFace, dir + "/builtin.fnt"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Descriptor files = parse(readFile(dir + "/builtin.fnt"));
    const Descriptor embedded = parse(fontCourier20);
    // The embedded text begins with a line break, so its line i + 1 corresponds to line i of the
    // file.
    ASSERT_EQ(files.lines.size() + 1, embedded.lines.size()) << "the embedded one opens blank";
    for (std::size_t i = 0; i < files.lines.size(); ++i)
    {
        // The page line is the one that has to differ: it names an image file here and an array in
        // the embedded font.
        if (files.lines[i].compare(0, 5, "page ") == 0)
            EXPECT_EQ(files.lines[i], "page id=0 file=\"builtin_0.bmp\"");
        else
            EXPECT_EQ(files.lines[i], embedded.lines[i + 1]) << "line " << i + 1;
    }
    const Page page = readPage(dir + "/builtin_0.bmp");
    // std::equal reads as many bytes from the array as the page has, so the sizes must match
    // before it runs.
    ASSERT_EQ(page.pixels.size(), sizeof(bitmapCourier20));
    EXPECT_TRUE(std::equal(page.pixels.begin(), page.pixels.end(), bitmapCourier20));
}

TEST(FontgenOutput, CppSourceHoldsTheDescriptorAndEveryPage)
{
    const std::string dir = outputDir();
    const std::vector<std::string> settings = {"--size", "20", "--atlas", "128x64", sans};
    std::vector<std::string> files = settings, cpp = settings;
    files.push_back(dir + "/c.fnt");
    // The options go in front so that the face and then the output stay last. Both runs share the
    // remaining settings, which is what makes the .fnt usable as the reference for the source.
    cpp.insert(cpp.begin(), {"--cpp", "Sans20", "--notice", "Face licence: see X.LICENSE"});
    cpp.push_back(dir + "/FontSans20.cpp");
    ASSERT_EQ(fontgen(files).status, 0);
    ASSERT_EQ(fontgen(cpp).status, 0);
    const Descriptor d = parse(readFile(dir + "/c.fnt"));
    const std::string source = readFile(dir + "/FontSans20.cpp");
    ASSERT_GT(d.pageFiles.size(), 1u);

    EXPECT_NE(source.find("// Face licence: see X.LICENSE\n"), std::string::npos);
    // The command is recorded in the source with the default character ranges spelled out,
    // although this run did not pass --chars.
    EXPECT_NE(source.find("--size 20 --chars 32-126,160-255 --atlas 128x64"), std::string::npos);
    EXPECT_NE(source.find("extern const char* const fontSans20;\n"), std::string::npos);
    // The descriptor string starts with an empty line, just as in the embedded font.
    EXPECT_NE(source.find("const char* const fontSans20 =\n    \"\\n\"\n"), std::string::npos);
    for (std::size_t p = 0; p < d.pageFiles.size(); ++p)
    {
        // The first page's array has no number: the names run bitmapSans20, bitmapSans20_1 and so
        // on.
        const std::string array = "bitmapSans20" + (p ? "_" + std::to_string(p) : "");
        EXPECT_NE(source.find("page id=" + std::to_string(p) + " data=\\\"" + array + "\\\""),
                  std::string::npos)
            << array;
        EXPECT_NE(source.find("extern const unsigned char " + array + "[128 * 64];"),
                  std::string::npos)
            << array;
        // The array's values are the page's bytes in order.
        const std::size_t start = source.find("const unsigned char " + array + "[128 * 64] = {");
        ASSERT_NE(start, std::string::npos) << array;
        const std::size_t end = source.find("};", start);
        std::istringstream values(source.substr(start, end - start));
        std::vector<unsigned char> bytes;
        std::string line;
        // Drops the line with the array's name and size, whose numbers are not data.
        std::getline(values, line);
        while (std::getline(values, line))
        {
            // Comment lines between the values could contain digits of their own, so they are
            // passed over.
            if (line.find("//") != std::string::npos)
                continue;
            std::istringstream items(line);
            int v;
            char comma;
            // A value is taken only together with the comma after it, so the source must put one
            // behind the last value too. Reading into an int first matters: a char type would take
            // in single digits instead of numbers.
            while (items >> v >> comma)
                bytes.push_back(static_cast<unsigned char>(v));
        }
        const Page page = readPage(dir + "/" + d.pageFiles[p]);
        EXPECT_EQ(bytes, page.pixels) << array;
    }
    // The glyph rows are the same as in the .fnt.
    for (const std::string& line : d.lines)
    {
        // The spaces keep out the two records with the counts, chars and kernings. Each remaining
        // row must stand on a source line of its own, as a string that ends in an escaped line
        // break.
        if (line.compare(0, 5, "char ") == 0 || line.compare(0, 8, "kerning ") == 0)
        {
            EXPECT_NE(source.find("\n    \"" + line + "\\n\""), std::string::npos) << line;
        }
    }
}

} // namespace

// Made by fontgen at build time with FONTGEN_TINY_SETTINGS --cpp Tiny.
extern const char* const fontTiny;
// The sizes repeat the page size of the build's settings, and the number of arrays its page count.
// Changing those settings means changing these declarations and the checks on them in the test
// below.
extern const unsigned char bitmapTiny[96 * 64];
extern const unsigned char bitmapTiny_1[96 * 64];

namespace
{

TEST(FontgenOutput, CppSourceCompilesAndLinksWithTheFilesContent)
{
    const std::string dir = outputDir();
    std::vector<std::string> args;
    // Split at white space without regard to quotes, so no single setting may contain a space.
    std::istringstream settings(FONTGEN_TINY_SETTINGS);
    for (std::string word; settings >> word;)
        args.push_back(word);
    args.push_back(sans);
    args.push_back(dir + "/tiny.fnt");
    ASSERT_EQ(fontgen(args).status, 0);
    const Descriptor files = parse(readFile(dir + "/tiny.fnt"));
    const Descriptor linked = parse(fontTiny);
    // The linked text has one line more, the empty one at its start, so the lines are compared
    // shifted by one.
    ASSERT_EQ(linked.lines.size(), files.lines.size() + 1);
    EXPECT_EQ(linked.lines[0], "");
    for (std::size_t i = 0; i < files.lines.size(); ++i)
    {
        if (files.lines[i].compare(0, 5, "page ") != 0)
        {
            EXPECT_EQ(linked.lines[i + 1], files.lines[i]);
        }
    }
    // These names come from the data fields and must be the very symbols declared above, or a
    // program could not find the pages by the names in the descriptor.
    EXPECT_EQ(linked.pageFiles, (std::vector<std::string>{"bitmapTiny", "bitmapTiny_1"}));
    const std::vector<Page> pages = readPages(dir, files);
    // Exactly two, to match the two arrays that are linked in.
    ASSERT_EQ(pages.size(), 2u);
    const unsigned char* arrays[] = {bitmapTiny, bitmapTiny_1};
    for (std::size_t p = 0; p < 2; ++p)
    {
        // Guards the comparison below, which reads 6144 bytes from each array.
        ASSERT_EQ(pages[p].pixels.size(), 96u * 64u);
        EXPECT_TRUE(std::equal(pages[p].pixels.begin(), pages[p].pixels.end(), arrays[p]))
            << "page " << p;
    }
}

TEST(FontgenOutput, RerunsGiveTheSameBytes)
{
    // Two runs with the same settings under different names, so neither can simply find the
    // other's files in place.
    const std::string dir = outputDir();
    for (const char* name : {"/a.fnt", "/b.fnt"})
        ASSERT_EQ(fontgen({"--size", "18", "--atlas", "64x64", sans, dir + name}).status, 0);
    const std::string a = readFile(dir + "/a.fnt");
    std::string b = readFile(dir + "/b.fnt");
    // The descriptors differ only in the page names, so b_0.png is turned into a_0.png and so on
    // before comparing. The search resumes at the replaced spot and ends, since the replacement
    // holds no further b_.
    for (std::size_t at = b.find("b_"); at != std::string::npos; at = b.find("b_", at))
        b.replace(at, 2, "a_");
    EXPECT_EQ(a, b);
    EXPECT_EQ(readFile(dir + "/a_1.png"), readFile(dir + "/b_1.png"));
}

TEST(FontgenOutput, PngPagesPassAStrictReadersChecks)
{
    // Pillow's verify checks every chunk's CRC, its load the deflate stream and its checksum,
    // which the tests' stb reader skips.
    const std::string dir = outputDir();
    const struct
    {
        const char* name;
        std::vector<std::string> options;
        // The image mode Pillow reports: L is 8-bit grey with one channel, RGBA has four. It shows
        // that the file declares the kind of pixels its case calls for.
        const char* mode;
    } cases[] = {
        {"coverage", {"--size", "20", "--atlas", "128x128"}, "L"},
        {"a grey field, filtered",
         {"--size", "20", "--atlas", "128x128", "--field", "sdf", "8"},
         "L"},
        {"a colour field, filtered",
         {"--size", "20", "--atlas", "128x128", "--field", "msdf", "8"},
         "RGBA"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {sans, dir + "/f.fnt"});
        ASSERT_EQ(fontgen(args).status, 0) << c.name;
        const Descriptor d = parse(readFile(dir + "/f.fnt"));
        // At least two pages, so the check covers more than the first file.
        ASSERT_GT(d.pageFiles.size(), 1u) << c.name;
        for (const std::string& page : d.pageFiles)
        {
            const std::string path = dir + "/" + page;
            // The image is opened twice because Pillow cannot go on using one after verify. Python
            // must be at this path with Pillow installed, or every case fails.
            const std::string command =
                "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                "Image.open(sys.argv[1]).verify(); im = Image.open(sys.argv[1]); im.load(); "
                "print(im.mode, im.size[0], im.size[1])\" '" +
                path + "' > '" + dir + "/pillow.txt' 2>&1";
            // An exception in Python gives a non-zero status. Its traceback goes to pillow.txt
            // along with the normal output, so the failure message can show it.
            EXPECT_EQ(std::system(command.c_str()), 0)
                << c.name << ": " << readFile(dir + "/pillow.txt");
            // Comparing the whole file also catches warnings; a good page in the first case gives
            // exactly "L 128 128" and a line end.
            EXPECT_EQ(readFile(dir + "/pillow.txt"), std::string(c.mode) + " 128 128\n")
                << c.name << ": " << page;
        }
    }
}

} // namespace
