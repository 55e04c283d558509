// The generator against the files around it: a run that fails leaves the font it would have
// replaced exactly as it was, it never waits on a FIFO, it survives running out of memory with a
// message, and it never writes a font whose page names its loader refuses.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FontgenRun.h"

namespace
{

const std::string sans = FONTGEN_SANS_FACE;
const std::string builtInFace = FONTGEN_BUILT_IN_FACE;

std::string names(const std::map<std::string, std::string>& contents)
{
    std::string out;
    for (const auto& entry : contents)
        out += entry.first + " ";
    return out;
}

// ---------------------------------------------------------------------------------------------
// A failed run changes nothing

TEST(FontgenFiles, AFailedRunLeavesEveryOldFileAsItWasAndNoTemporary)
{
    // Each case starts from a font made by an earlier good run, then fails partway: a target
    // that is no file, or a file-size limit (in the shell's 512-byte blocks) that a page, the
    // descriptor or the preview outgrows after other files were written in full. The one line
    // said names the file that failed and why, in the system's words where the system refused.
    const std::string tooLarge = std::strerror(EFBIG);
    const struct
    {
        const char* name;
        const char* prepare; // a folder made in the way, or ""
        const char* shellPrefix;
        std::vector<std::string> args; // before FACE OUTPUT
        const char* file;              // the file named
        std::string reason;
    } cases[] = {
        {"a folder where page 2 goes",
         "f_2.png",
         "",
         {"--size", "24", "--atlas", "64x48"},
         "f_2.png",
         "not a regular file"},
        {"a folder where the preview goes",
         "q.pgm",
         "",
         {"--size", "24", "--preview", "q.pgm"},
         "q.pgm",
         "not a regular file"},
        {"a page larger than the file-size limit",
         "",
         "ulimit -f 80; ",
         {"--size", "30", "--pages", "bmp"},
         "f_0.bmp",
         tooLarge},
        // About 69 KB of PNG, past the writer's buffer.
        {"a PNG page larger than the file-size limit",
         "",
         "ulimit -f 100; ",
         {"--size", "64", "--atlas", "1024x1024"},
         "f_0.png",
         tooLarge},
        // About 77 KB of descriptor over a 20 KB page.
        {"a descriptor larger than the file-size limit",
         "",
         "ulimit -f 80; ",
         {"--size", "12", "--chars", "32-0x24F"},
         "f.fnt",
         tooLarge},
        {"a preview larger than the file-size limit",
         "",
         "ulimit -f 400; ",
         {"--size", "24", "--atlas", "128x128", "--preview", "p.pgm"},
         "p.pgm",
         tooLarge},
    };
    for (const auto& c : cases)
    {
        const std::string dir = outputDir();
        const Outcome first =
            fontgen({"--size", "16", "--preview", dir + "/p.pgm", sans, dir + "/f.fnt"});
        ASSERT_EQ(first.status, 0) << first.err;
        if (*c.prepare)
        {
            ASSERT_EQ(mkdir((dir + "/" + c.prepare).c_str(), 0755), 0) << c.name;
        }
        const std::map<std::string, std::string> before = folderContents(dir);

        std::vector<std::string> args = c.args;
        for (std::string& a : args)
        {
            if (a.size() > 4 && a.compare(a.size() - 4, 4, ".pgm") == 0)
                a = dir + "/" + a;
        }
        args.push_back(sans);
        args.push_back(dir + "/f.fnt");
        const Outcome run = fontgenAfter(c.shellPrefix, args);
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
        EXPECT_EQ(run.err, "fontgen: cannot write '" + dir + "/" + c.file + "': " + c.reason + "\n")
            << c.name;
        const std::map<std::string, std::string> after = folderContents(dir);
        EXPECT_EQ(names(after), names(before)) << c.name;
        EXPECT_TRUE(after == before) << c.name << ": a file was changed";
    }
}

TEST(FontgenFiles, AFailedCppSourceLeavesTheOldOne)
{
    const std::string dir = outputDir();
    const std::string target = dir + "/FontX.cpp";
    ASSERT_EQ(fontgen({"--size", "12", "--chars", "65", "--cpp", "X", sans, target}).status, 0);
    const std::map<std::string, std::string> before = folderContents(dir);
    // About 1.3 MB of source, cut off by a 64 KB limit.
    const Outcome run = fontgenAfter(
        "ulimit -f 128; ", {"--size", "12", "--atlas", "256x256", "--cpp", "X", sans, target});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "fontgen: cannot write '" + target + "': " + std::strerror(EFBIG) + "\n");
    EXPECT_TRUE(folderContents(dir) == before) << names(folderContents(dir));
}

TEST(FontgenFiles, ReplacedFilesKeepTheirPermissionsAndNewOnesGetTheUsualOnes)
{
    const std::string dir = outputDir();
    const mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(fontgen({"--size", "12", "--chars", "65", sans, dir + "/f.fnt"}).status, 0);
    struct stat info;
    ASSERT_EQ(stat((dir + "/f.fnt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    ASSERT_EQ(stat((dir + "/f_0.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

    ASSERT_EQ(chmod((dir + "/f.fnt").c_str(), 0640), 0);
    ASSERT_EQ(fontgen({"--size", "14", "--chars", "65", sans, dir + "/f.fnt"}).status, 0);
    ASSERT_EQ(stat((dir + "/f.fnt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(headerValue(parse(readFile(dir + "/f.fnt")), "info", "size"), 14);
    EXPECT_EQ(names(folderContents(dir)), "f.fnt f_0.png ");
}

// The folders of OUTPUT and of the preview must exist: a missing one is named, not made, and
// the run makes nothing.
TEST(FontgenFiles, AMissingOutputFolderIsNamedAndNothingIsMade)
{
    const std::string dir = outputDir();
    ASSERT_TRUE(std::ofstream(dir + "/plain") << "a file, no folder");
    const struct
    {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--size", "12", sans, dir + "/no/such/a.fnt"},
         "the output folder '" + dir + "/no/such' does not exist"},
        {{"--cpp", "X", builtInFace, dir + "/none/a.cpp"},
         "the output folder '" + dir + "/none' does not exist"},
        {{builtInFace, dir + "/none/a.fnt"}, "the output folder '" + dir + "/none' does not exist"},
        {{"--size", "12", "--preview", dir + "/none/p.pgm", sans, dir + "/a.fnt"},
         "the output folder '" + dir + "/none' does not exist"},
        {{"--size", "12", sans, dir + "/plain/a.fnt"},
         "'" + dir + "/plain' is not a folder, so the output cannot go in it"},
    };
    for (const auto& c : cases)
    {
        const Outcome run = fontgen(c.args);
        EXPECT_EQ(run.status, 1) << c.says;
        EXPECT_EQ(run.err, "fontgen: " + c.says + "\n");
        EXPECT_EQ(run.out, "") << c.says;
    }
    EXPECT_EQ(names(folderContents(dir)), "plain ");
}

TEST(FontgenFiles, AFailedReplacementPutsBackWhatWasReplaced)
{
    // A page the system will not let go of, found only while the files are replaced: the
    // descriptor and page 0 were replaced by then, and must be put back.
    const std::string dir = outputDir();
    ASSERT_EQ(fontgen({"--size", "16", "--atlas", "96x96", sans, dir + "/f.fnt"}).status, 0);
    ASSERT_TRUE(exists(dir + "/f_2.png"));
    const std::map<std::string, std::string> before = folderContents(dir);
    const std::string page = dir + "/f_1.png";
    if (std::system(("chattr +i '" + page + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no immutable files here (chattr needs ext4 or the like, and the right)";
    const Outcome run = fontgen({"--size", "18", "--atlas", "96x96", sans, dir + "/f.fnt"});
    std::system(("chattr -i '" + page + "'").c_str());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fontgen: cannot replace '" + page + "': " + std::strerror(EPERM) + "\n");
    EXPECT_EQ(names(folderContents(dir)), names(before));
    EXPECT_TRUE(folderContents(dir) == before) << "a file was changed";
}

TEST(FontgenFiles, APageThatCannotBeReplacedIsFoundBeforeAnyIsReplaced)
{
    // In a sticky folder, a page that belongs to another user: the run, as an ordinary user,
    // stops before it replaces the descriptor or any page.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as two users";
    const std::string dir = outputDir();
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    const std::string user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const Outcome first =
        fontgenAfter(user, {"--size", "16", "--atlas", "96x96", sans, dir + "/f.fnt"});
    if (first.status != 0)
        GTEST_SKIP() << "the user nobody cannot run fontgen here: " << first.err;
    const std::string page = dir + "/f_1.png";
    ASSERT_EQ(chown(page.c_str(), 0, 0), 0);
    const std::map<std::string, std::string> before = folderContents(dir);
    const Outcome run =
        fontgenAfter(user, {"--size", "18", "--atlas", "96x96", sans, dir + "/f.fnt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fontgen: cannot replace '" + page +
                           "': it belongs to another user, in a folder where only its owner may "
                           "replace it\n");
    EXPECT_TRUE(folderContents(dir) == before) << names(folderContents(dir));
}

// ---------------------------------------------------------------------------------------------
// Outputs that are inputs or other outputs

TEST(FontgenFiles, AnOutputThatIsAFaceOrAnotherOutputIsRefusedNamingBoth)
{
    const std::string dir = outputDir();
    const std::string face = dir + "/c.ttf", other = dir + "/b.ttf";
    ASSERT_TRUE(std::ofstream(face, std::ios::binary) << readFile(sans));
    ASSERT_TRUE(std::ofstream(other, std::ios::binary) << readFile(sans));
    ASSERT_EQ(fontgen({"--size", "12", "--chars", "65", face, dir + "/o.fnt"}).status, 0);
    ASSERT_EQ(link((dir + "/o.fnt").c_str(), (dir + "/hard.pgm").c_str()), 0);
    ASSERT_EQ(symlink("c.ttf", (dir + "/soft.pgm").c_str()), 0);
    const std::string o = dir + "/o.fnt";
    const struct
    {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"the output forgotten after two faces",
         {"--size", "12", face, other},
         "the descriptor '" + other +
             "' would replace a face (a font file): was OUTPUT left out after the faces?"},
        {"the preview on the face",
         {"--size", "12", "--preview", face, face, o},
         "the preview '" + face + "' is the same file as the face '" + face + "'"},
        {"the preview on the descriptor",
         {"--size", "12", "--preview", o, face, o},
         "the preview '" + o + "' is the same file as the descriptor '" + o + "'"},
        {"the preview on a page",
         {"--size", "12", "--chars", "65", "--preview", dir + "/o_0.png", face, o},
         "page 0 '" + dir + "/o_0.png' is the same file as the preview '" + dir + "/o_0.png'"},
        {"the preview, a second name of the descriptor",
         {"--size", "12", "--preview", dir + "/hard.pgm", face, o},
         "the preview '" + dir + "/hard.pgm' is the same file as the descriptor '" + o + "'"},
        {"the preview, a link to the face",
         {"--size", "12", "--preview", dir + "/soft.pgm", face, o},
         "the preview '" + dir + "/soft.pgm' is the same file as the face '" + face + "'"},
        {"the built-in font onto its face",
         {face, face},
         "the descriptor '" + face + "' is the same file as the face '" + face + "'"},
        {"a C++ source onto its preview",
         {"--cpp", "X", "--preview", dir + "/x.cpp", face, dir + "/x.cpp"},
         "the preview '" + dir + "/x.cpp' is the same file as the C++ source '" + dir + "/x.cpp'"},
    };
    const std::map<std::string, std::string> before = folderContents(dir);
    for (const auto& c : cases)
    {
        const Outcome run = fontgen(c.args);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.err, "fontgen: " + c.says +
                               (c.says.back() == '?' ? ""
                                                     : ": one would be "
                                                       "written over the "
                                                       "other") +
                               "\n")
            << c.name;
        EXPECT_TRUE(folderContents(dir) == before) << c.name << ": " << names(folderContents(dir));
    }
}

// ---------------------------------------------------------------------------------------------
// Other fonts in the folder

TEST(FontgenFiles, ARerunRemovesOnlyItsOwnPagesThatTheNewFontNoLongerNames)
{
    const std::string dir = outputDir();
    ASSERT_EQ(fontgen({"--size", "16", "--atlas", "64x64", sans, dir + "/f.fnt"}).status, 0);
    ASSERT_TRUE(exists(dir + "/f_5.png"));
    // A page another font shares, and files of the same form that no descriptor names.
    ASSERT_TRUE(std::ofstream(dir + "/other.fnt")
                << "common lineHeight=10 base=8 scaleW=64 scaleH=64 pages=1\n"
                   "page id=0 file=\"f_3.png\"\nchar id=65 width=4 height=4\n");
    ASSERT_TRUE(std::ofstream(dir + "/f_99.png") << "not named");
    ASSERT_TRUE(std::ofstream(dir + "/g_1.png") << "not ours");
    const std::string shared = readFile(dir + "/f_3.png");

    const Outcome run = fontgen({"--size", "16", sans, dir + "/f.fnt"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(parse(readFile(dir + "/f.fnt")).pageFiles, std::vector<std::string>{"f_0.png"});
    EXPECT_EQ(names(folderContents(dir)), "f.fnt f_0.png f_3.png f_99.png g_1.png other.fnt ");
    EXPECT_EQ(readFile(dir + "/f_3.png"), shared);
}

TEST(FontgenFiles, FontsInOneFolderNeverShareOrReplaceEachOthersPages)
{
    const std::string dir = outputDir();
    ASSERT_EQ(fontgen({"--size", "16", "--chars", "65-70", sans, dir + "/font.fnt"}).status, 0);
    const std::string textPage = readFile(dir + "/font_0.png");
    // The same stem in another format: its pages take the whole file name.
    ASSERT_EQ(
        fontgen({"--size", "30", "--chars", "65-70", "--format", "xml", sans, dir + "/font.xml"})
            .status,
        0);
    EXPECT_EQ(readFile(dir + "/font_0.png"), textPage);
    EXPECT_EQ(parse(readFile(dir + "/font.fnt")).pageFiles, std::vector<std::string>{"font_0.png"});
    EXPECT_NE(readFile(dir + "/font.xml").find("file=\"font.xml_0.png\""), std::string::npos);
    EXPECT_TRUE(exists(dir + "/font.xml_0.png"));

    // A page that another descriptor names by another rule is refused, naming both.
    ASSERT_TRUE(std::ofstream(dir + "/hand.fnt")
                << "common lineHeight=10 base=8 scaleW=64 scaleH=64 pages=1\n"
                   "page id=0 file=\"x_0.png\"\nchar id=65 width=4 height=4\n");
    const std::map<std::string, std::string> before = folderContents(dir);
    const Outcome run = fontgen({"--size", "16", "--chars", "65", sans, dir + "/x.fnt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "fontgen: page 0 '" + dir + "/x_0.png' is a page of the font '" + dir +
                           "/hand.fnt' too, which would lose it: choose another OUTPUT name\n");
    EXPECT_TRUE(folderContents(dir) == before) << names(folderContents(dir));
}

// ---------------------------------------------------------------------------------------------
// FIFOs

TEST(FontgenFiles, AFifoAsFaceOutputOrPreviewIsRefusedWithoutWaiting)
{
    const std::string dir = outputDir();
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const struct
    {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--size", "12", fifo, dir + "/f.fnt"}, "cannot open the face"},
        {{fifo, dir + "/f.cpp"}, "cannot open the face"},
        {{"--size", "12", sans, fifo}, "cannot write"},
        {{"--cpp", "X", builtInFace, fifo}, "cannot write"},
        {{"--size", "12", "--preview", fifo, sans, dir + "/f.fnt"}, "cannot write"},
    };
    for (const auto& c : cases)
    {
        // Killed (status 124) rather than left hanging, should it wait on the FIFO.
        const Outcome run = fontgenAfter("timeout 10 ", c.args);
        EXPECT_EQ(run.status, 1) << c.says << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
    }
    EXPECT_EQ(names(folderContents(dir)), "fifo ");
}

// ---------------------------------------------------------------------------------------------
// Memory

TEST(FontgenFiles, MemoryLimitsGiveAMessageAndPagesAreHeldOneAtATime)
{
#ifdef FONTGEN_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#endif
    const struct
    {
        const char* name;
        int limitKiB;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        // One 64 MB page cannot be had under 40 MB.
        {"a page over the limit",
         40000,
         {"--size", "16", "--chars", "65", "--atlas", "8192x8192"},
         1},
        // The BMP page, and the preview drawn beside it, fit in 100 MB; the enlarged picture
        // only when it is written as it is made.
        {"a preview of a large page",
         100000,
         {"--size", "32", "--chars", "65", "--atlas", "8192x8192", "--pages", "bmp", "--preview",
          "p.pgm"},
         0},
        // 75 pages of 1.2 MB, one glyph each: 90 MB when all are held at once.
        {"many pages",
         100000,
         {"--size", "1024", "--chars", "65-90,97-122,192-255", "--atlas", "1100x1100"},
         0},
    };
    for (const auto& c : cases)
    {
        const std::string dir = outputDir();
        std::vector<std::string> args = c.args;
        for (std::string& a : args)
        {
            if (a == "p.pgm")
                a = dir + "/p.pgm";
        }
        args.push_back(sans);
        args.push_back(dir + "/f.fnt");
        const Outcome run = fontgenAfter("ulimit -v " + std::to_string(c.limitKiB) + "; ", args);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        if (c.status == 1)
        {
            EXPECT_NE(run.err.find("fontgen: not enough memory"), std::string::npos)
                << c.name << ": " << run.err;
            EXPECT_EQ(names(folderContents(dir)), "") << c.name;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The loader's limits

TEST(FontgenFiles, AFontItsLoaderWouldRefuseIsRefusedNamingTheLimitAndTheOption)
{
    const struct
    {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"more pages than the loader takes",
         {"--size", "64", "--chars", "0-0x10FFFF", "--atlas", "128x128"},
         "pages of 128x128, and its loader takes at most 256 pages: use a larger --atlas"},
        {"more pixels than the loader takes",
         {"--size", "16", "--chars", "32-126,160-591", "--atlas", "8192x8192", "--padding",
          "255,255,255,255", "--spacing", "255,255"},
         "pages of 8192x8192 hold 402653184 pixels, and its loader takes at most 268435456 in "
         "all pages together: use fewer --chars or a smaller --size"},
    };
    for (const auto& c : cases)
    {
        const std::string dir = outputDir();
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {sans, dir + "/f.fnt"});
        const Outcome run = fontgen(args);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.name << ": " << run.err;
        EXPECT_EQ(names(folderContents(dir)), "") << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Page names

TEST(FontgenFiles, OutputNamesWhosePagesTheLoaderWouldRefuseAreRefused)
{
    const std::string dir = outputDir();
    const struct
    {
        const char* file;
        const char* says;
    } cases[] = {
        {"my\\font.fnt", "must not hold a backslash"},
        {"C:font.fnt", "':' as its second character"},
        {"c:", "':' as its second character"},
    };
    for (const auto& c : cases)
    {
        const Outcome run = fontgen({"--size", "12", "--chars", "65", sans, dir + "/" + c.file});
        EXPECT_EQ(run.status, 2) << c.file;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.file << ": " << run.err;
    }
    EXPECT_EQ(names(folderContents(dir)), "");

    // Names close to those are fine (the read-back test loads such fonts).
    for (const char* file : {"-.fnt", "ab:.fnt", ":x.fnt"})
    {
        const Outcome run = fontgen({"--size", "12", "--chars", "65", sans, dir + "/" + file});
        ASSERT_EQ(run.status, 0) << file << ": " << run.err;
        const std::string page = parse(readFile(dir + "/" + file)).pageFiles.at(0);
        EXPECT_TRUE(exists(dir + "/" + page)) << page;
    }
    // The C++ source names its pages as arrays, so any file name will do.
    EXPECT_EQ(fontgen({"--cpp", "X", builtInFace, dir + "/C:\\x.cpp"}).status, 0);
}

} // namespace
