// Page files are checked by their real path and then opened by it: a symbolic link swapped into
// that path between the check and the open (a folder or the file itself) must not be followed
// out of the descriptor's folder. The swap is made by hand between the two steps.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <viewer/text/FontPages.h>

namespace fs = std::filesystem;
using namespace viewer;

namespace
{

class PageFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/font-pages-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root + "/font/sub");
        fs::create_directories(root + "/elsewhere/sub");
        write(root + "/font/sub/page.bmp", "inside");
        write(root + "/elsewhere/sub/page.bmp", "outside");
        write(root + "/elsewhere/page.bmp", "outside");
    }
    void TearDown() override { fs::remove_all(root); }

    static void write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string text(const std::vector<unsigned char>& bytes)
    {
        return std::string(bytes.begin(), bytes.end());
    }

    // The checked path of the page sub/page.bmp of the font folder.
    std::string resolved()
    {
        std::string path, error;
        EXPECT_TRUE(resolvePagePath(root + "/font", "sub/page.bmp", path, error)) << error;
        return path;
    }

    std::string root;
};

TEST_F(PageFile, IsReadByTheCheckedPath)
{
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(readPageFile(resolved(), bytes, error)) << error;
    EXPECT_EQ(text(bytes), "inside");
}

TEST_F(PageFile, AFolderSwappedForALinkAfterTheCheckIsNotFollowed)
{
    const std::string path = resolved();
    fs::rename(root + "/font/sub", root + "/font/sub.old");
    fs::create_directory_symlink(root + "/elsewhere/sub", root + "/font/sub");

    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_FALSE(readPageFile(path, bytes, error));
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(error.find("Cannot open"), std::string::npos) << error;
    // What a plain open of the same path would have read.
    ASSERT_TRUE(readRegularFile(path, bytes, error));
    EXPECT_EQ(text(bytes), "outside");
}

TEST_F(PageFile, AFileSwappedForALinkAfterTheCheckIsNotFollowed)
{
    const std::string path = resolved();
    fs::remove(path);
    fs::create_symlink(root + "/elsewhere/page.bmp", path);

    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_FALSE(readPageFile(path, bytes, error));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(PageFile, ALinkInsideTheFolderIsReadThroughItsTarget)
{
    fs::create_symlink("sub/page.bmp", root + "/font/alias.bmp");
    std::string path, error;
    ASSERT_TRUE(resolvePagePath(root + "/font", "alias.bmp", path, error)) << error;
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(readPageFile(path, bytes, error)) << error;
    EXPECT_EQ(text(bytes), "inside");
}

// A page id past the pages a font may have is refused by name, in every format, rather than
// dropped and met later as a glyph on a page the descriptor does not name.
TEST_F(PageFile, ADescriptorNamingMorePagesThanAllowedIsRefused)
{
    std::string jsonPages;
    for (int i = 0; i < 300; ++i)
        jsonPages += (i ? ",\"p" : "\"p") + std::to_string(i) + ".png\"";
    const struct
    {
        const char* name;
        std::string descriptor;
    } cases[] = {
        {"text", "common scaleW=8 scaleH=8\npage id=0 file=\"a.png\"\n"
                 "page id=299 file=\"b.png\"\nchar id=65 page=299\n"},
        {"text, the id just past the last", "common scaleW=8 scaleH=8\npage id=0 file=\"a.png\"\n"
                                            "page id=256 file=\"b.png\"\nchar id=65\n"},
        {"XML", "<font><common scaleW=\"8\" scaleH=\"8\"/><pages><page id=\"0\" file=\"a.png\"/>"
                "<page id=\"256\" file=\"b.png\"/></pages><chars><char id=\"65\"/></chars></font>"},
        {"JSON", "{\"common\":{\"scaleW\":8,\"scaleH\":8},\"pages\":[" + jsonPages +
                     "],\"chars\":[{\"id\":65,\"page\":299}]}"},
    };
    for (const auto& c : cases)
    {
        write(root + "/font/f.fnt", c.descriptor);
        PreparedFont font;
        std::string error;
        EXPECT_FALSE(prepareFontFile(root + "/font/f.fnt", font, error)) << c.name;
        EXPECT_NE(error.find("names more pages than are allowed"), std::string::npos)
            << c.name << ": " << error;
    }

    // The last page allowed is still a page.
    write(root + "/font/f.fnt", "common scaleW=8 scaleH=8\npage id=0 file=\"a.png\"\n"
                                "page id=255 file=\"b.png\"\nchar id=65\n");
    PreparedFont font;
    std::string error;
    EXPECT_FALSE(prepareFontFile(root + "/font/f.fnt", font, error));
    EXPECT_EQ(error, "Page 1 has no file name.");
}

// A page name comes from the file and may be of any length: a message quotes a readable start
// of it, not the whole name.
TEST_F(PageFile, MessagesCutALongPageName)
{
    const std::string name = std::string(300, 'x') + "\xC3\xA9" + std::string(100000, 'y') + ".png";
    std::string path, error;
    EXPECT_FALSE(resolvePagePath(root + "/font", name, path, error));
    EXPECT_EQ(error, "Page file '" + std::string(200, 'x') +
                         "...' cannot be found beside the "
                         "descriptor.");

    // Cut inside a two-byte character, the name keeps the whole character or none of it.
    const std::string accented = std::string(199, 'x') + "\xC3\xA9" + std::string(500, 'y');
    EXPECT_FALSE(resolvePagePath(root + "/font", accented, path, error));
    EXPECT_NE(error.find("'" + std::string(199, 'x') + "...'"), std::string::npos) << error;

    // Loading the page names it once more in front of the reason: cut there too.
    write(root + "/font/f.fnt",
          "common scaleW=8 scaleH=8\npage id=0 file=\"" + name + "\"\nchar id=65\n");
    PreparedFont font;
    ASSERT_TRUE(prepareFontFile(root + "/font/f.fnt", font, error)) << error.substr(0, 300);
    FontPage page;
    EXPECT_FALSE(preparePage(font, 0, page, error));
    EXPECT_LT(error.size(), 600u);
    EXPECT_EQ(error.rfind("Page 0 (" + std::string(200, 'x') + "...): Page file '", 0), 0u)
        << error.substr(0, 600);
}

} // namespace

// A BMP page's size is read from its header before its pixels are decoded: a page that claims
// 16384 x 16384 pixels and holds none is refused for its size, not for its missing pixels.
TEST(PageDecoding, ABmpPageOfTheWrongSizeIsRefusedFromItsHeader)
{
    std::vector<unsigned char> bytes(54, 0);
    auto put32 = [&](std::size_t at, unsigned value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(10, 54);    // pixels right after the headers
    put32(14, 40);    // info header size
    put32(18, 16384); // width
    put32(22, 16384); // height
    bytes[26] = 1;    // planes
    bytes[28] = 24;   // bits per pixel

    PagePicture picture;
    std::string error;
    EXPECT_FALSE(decodePage(bytes, 64, 64, picture, error));
    EXPECT_EQ(error, pageSizeMismatch(16384, 16384, 64, 64));
    EXPECT_EQ(picture.rgba(), nullptr);

    // The same header with the right size gets as far as its missing pixels.
    put32(18, 64);
    put32(22, 64);
    EXPECT_FALSE(decodePage(bytes, 64, 64, picture, error));
    EXPECT_EQ(error, "Pixel data is shorter than the image needs.");
}

// A PNG may begin its image data with an empty IDAT chunk; such a page decodes like any other,
// in the sanitizer build too.
TEST(PageDecoding, APngWhoseFirstImageChunkIsEmptyDecodes)
{
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto crc32 = [](const unsigned char* p, std::size_t n)
    {
        unsigned crc = 0xFFFFFFFFu;
        for (std::size_t i = 0; i < n; ++i)
        {
            crc ^= p[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    auto chunk = [&](const char* type, std::vector<unsigned char> data)
    {
        std::vector<unsigned char> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        const unsigned crc = crc32(body.data(), body.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<unsigned char>(data.size() >> shift));
        png.insert(png.end(), body.begin(), body.end());
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<unsigned char>(crc >> shift));
    };
    // 2 x 1, 8-bit grey.
    chunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 1, 8, 0, 0, 0, 0});
    chunk("IDAT", {});
    // A zlib stream of one stored block: filter byte 0, then the pixels 0x80 and 0xFF, and the
    // Adler-32 of those three bytes: the sum of the running sums 1, 129 and 384, then 1 + 383.
    const unsigned adler = (1u + 129u + 384u) << 16 | (1u + 0 + 0x80 + 0xFF);
    chunk("IDAT", {0x78, 0x01, 0x01, 3, 0, 0xFC, 0xFF, 0, 0x80, 0xFF,
                   static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>(adler >> 16),
                   static_cast<unsigned char>(adler >> 8), static_cast<unsigned char>(adler)});
    chunk("IEND", {});

    PagePicture picture;
    std::string error;
    ASSERT_TRUE(decodePage(png, 2, 1, picture, error)) << error;
    const unsigned char* rgba = picture.rgba();
    EXPECT_EQ(std::vector<unsigned char>(rgba, rgba + 8),
              (std::vector<unsigned char>{0x80, 0x80, 0x80, 255, 0xFF, 0xFF, 0xFF, 255}));
}
