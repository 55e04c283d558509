// decodeBmp with ColourHandling::Srgb: V4 and V5 files in calibrated RGB, or with an embedded
// or linked ICC profile, against Little CMS applied by hand to the same pixels; and every
// profile that cannot be used leaving the pixels as stored, with the reason.
#include "BmpTestFiles.h"
#include <viewer/image/Picture.h>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <string>

using Image::ColourHandling;
using Image::decodeBmp;
using Image::DecodeOptions;
using Image::Picture;

namespace
{

// 4 x 1, top-down, 32-bit with alpha (a 124-byte header's masks), so alpha is carried too.
const Bytes PIXELS_BGRA = {10, 200, 30, 255, 250, 128, 0, 128, 60, 60, 60, 0, 255, 255, 255, 255};

// The stored pixels in the order Picture holds them. Red and blue change places and alpha stays,
// so the first pixel 10, 200, 30, 255 becomes 30, 200, 10, 255.
Bytes storedRgba()
{
    Bytes out;
    for (size_t i = 0; i < PIXELS_BGRA.size(); i += 4)
        out.insert(out.end(),
                   {PIXELS_BGRA[i + 2], PIXELS_BGRA[i + 1], PIXELS_BGRA[i], PIXELS_BGRA[i + 3]});
    return out;
}

// Where the colour fields lie in the file (the info header starts at 14).
const size_t CS_TYPE = 14 + 56;
// Nine 4-byte words, X, Y and Z for red, green and blue in turn, filling the 36 bytes up to GAMMA.
const size_t ENDPOINTS = 14 + 60;
const size_t GAMMA = 14 + 96;
// The first field past a 108-byte header, which is why a V4 file has no intent to give.
const size_t INTENT = 14 + 108;
// The value kept here counts from the start of the info header, not of the file.
const size_t PROFILE_DATA = 14 + 112;
const size_t PROFILE_SIZE = 14 + 116;

// The size picks the colour fields the file has: 124 has all of them, 108 stops before the intent
// and profile fields, and 56 ends before the colour space type.
Bytes v5File(uint32_t infoSize = 124)
{
    BmpFile f;
    f.infoSize = infoSize;
    f.width = 4;
    // Negative for top-down. With a single row the pixels read the same either way.
    f.height = -1;
    f.bitCount = 32;
    f.compression = 3;
    // Red, green, blue, alpha. The alpha mask takes the top byte, the fourth of each stored pixel.
    f.headerMasks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    f.pixels = PIXELS_BGRA;
    return f.build();
}

// A profile's bytes appended to the file, named by the header.
Bytes withProfile(Bytes file, int space, const Bytes& profile, uint32_t intent)
{
    putLe(file, CS_TYPE, uint32_t(space), 4);
    putLe(file, INTENT, intent, 4);
    // Taken before the insert, while the file's size is still the place where the profile will
    // start. The 14 bytes of the file header come off, so for a file of 154 bytes the field gets
    // 140.
    putLe(file, PROFILE_DATA, uint32_t(file.size() - 14), 4);
    putLe(file, PROFILE_SIZE, uint32_t(profile.size()), 4);
    file.insert(file.end(), profile.begin(), profile.end());
    return file;
}

// Serialises a profile with the usual two calls: the first, without a buffer, reports the size,
// and the second fills a buffer of that size. The profile stays open and is the caller's to close.
Bytes saved(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes out(size);
    cmsSaveProfileToMem(profile, out.data(), &size);
    return out;
}

const cmsCIExyY D65 = {0.3127, 0.3290, 1.0};
// Wide primaries (those of Adobe RGB), far enough from sRGB's that a missed conversion shows.
const cmsCIExyYTRIPLE WIDE = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};

// An RGB profile with the wide primaries and the same gamma on each channel. The caller closes it.
cmsHPROFILE wideProfile(double gamma)
{
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&D65, &WIDE, curves);
    // The profile keeps its own copy of the curve, so it can be freed here, and once, since the
    // three entries are one pointer.
    cmsFreeToneCurve(curve);
    return p;
}

// The stored pixels through Little CMS to sRGB, alpha copied.
Bytes byHand(cmsHPROFILE source, cmsUInt32Number intent)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // The source profile stays the caller's. Input and output share one pixel layout, which lets
    // the conversion below run in place.
    cmsHTRANSFORM t =
        cmsCreateTransform(source, TYPE_RGBA_8, srgb, TYPE_RGBA_8, intent, cmsFLAGS_COPY_ALPHA);
    Bytes pixels = storedRgba();
    // The last argument counts pixels, not bytes.
    cmsDoTransform(t, pixels.data(), pixels.data(), 4);
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    return pixels;
}

// What one decode gave. ok together with a message other than "No error." means that the picture
// was decoded but its colours were left unconverted.
struct Decoded
{
    bool ok = false;
    std::string message;
    Bytes rgba;
};

Decoded decode(const Bytes& file, ColourHandling colour, bool allowLinked = false)
{
    DecodeOptions options;
    options.colour = colour;
    options.allowLinkedProfile = allowLinked;
    Picture picture;
    Decoded d;
    d.ok = decodeBmp(file.data(), file.size(), picture, &d.message, options);
    // rgba stays empty after a failure, so a comparison with expected pixels cannot pass by
    // accident.
    if (d.ok)
        d.rgba.assign(picture.rgba(), picture.rgba() + picture.byteSize());
    return d;
}

TEST(DecodeColour, AnEmbeddedProfileIsConvertedAsLittleCmsDoesIt)
{
    cmsHPROFILE wide = wideProfile(2.2);
    // Intent 2 in the header is the one Little CMS calls relative colorimetric, which byHand is
    // given below. The other profile tests write 4, perceptual.
    const Bytes file = withProfile(v5File(), Image::PROFILE_EMBEDDED, saved(wide), 2);
    const Decoded stored = decode(file, ColourHandling::AsStored);
    ASSERT_TRUE(stored.ok) << stored.message;
    EXPECT_EQ(stored.rgba, storedRgba());

    const Decoded converted = decode(file, ColourHandling::Srgb);
    ASSERT_TRUE(converted.ok) << converted.message;
    EXPECT_EQ(converted.message, "No error.");
    const Bytes expected = byHand(wide, INTENT_RELATIVE_COLORIMETRIC);
    EXPECT_EQ(converted.rgba, expected);
    // Guards the test itself: if the profile changed nothing, a decoder that skipped the
    // conversion would pass the comparison above.
    EXPECT_NE(expected, storedRgba()); // the conversion shows
    cmsCloseProfile(wide);
}

// The XYZ of each primary at full intensity, as a V4 header holds them: the columns of the
// matrix that takes linear RGB to XYZ with the white point's Y at 1.
void endpointsOf(const cmsCIExyYTRIPLE& p, const cmsCIExyY& white, double xyz[9])
{
    const cmsCIExyY* prim[3] = {&p.Red, &p.Green, &p.Blue};
    double m[3][3];
    for (int i = 0; i < 3; ++i)
    {
        // A colour x, y with its Y set to 1 has X = x / y and Z = (1 - x - y) / y. For the wide
        // red that is 0.64 / 0.33 = 1.94 and 0.03 / 0.33 = 0.09.
        m[0][i] = prim[i]->x / prim[i]->y;
        m[1][i] = 1;
        m[2][i] = (1 - prim[i]->x - prim[i]->y) / prim[i]->y;
    }
    const double w[3] = {white.x / white.y, 1, (1 - white.x - white.y) / white.y};
    // Solve m * s = w by Cramer's rule.
    auto det = [](double a[3][3])
    {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    // Not zero as long as the three primaries do not lie on one line, which holds for a real RGB
    // space.
    const double d = det(m);
    for (int i = 0; i < 3; ++i)
    {
        // The matrix with column i replaced by the white point; its determinant over d is the
        // scale of primary i.
        double c[3][3];
        for (int r = 0; r < 3; ++r)
        {
            for (int k = 0; k < 3; ++k)
                c[r][k] = k == i ? w[r] : m[r][k];
        }
        const double s = det(c) / d;
        // Written primary by primary, red's X, Y, Z first, the order of the header's words. Row 1
        // of the matrix is all ones, so each Y is the scale itself and the three add up to the
        // white point's 1.
        for (int r = 0; r < 3; ++r)
            xyz[3 * i + r] = m[r][i] * s;
    }
}

TEST(DecodeColour, CalibratedEndpointsAndGammaAreConvertedAsLittleCmsDoesIt)
{
    double xyz[9];
    endpointsOf(WIDE, D65, xyz);
    Bytes file = v5File(108); // V4: no intent, so perceptual
    putLe(file, CS_TYPE, uint32_t(Image::LCS_CALIBRATED_RGB), 4);
    // 2.30 fixed point: 1.0 is stored as 2^30, and the unsigned word holds values below 4.
    for (int i = 0; i < 9; ++i)
        putLe(file, ENDPOINTS + 4 * size_t(i), uint32_t(std::lround(xyz[i] * (1 << 30))), 4);
    // 1.8 * 65536 = 117964.8 is cut to 117964, which reads back as about 1.79999.
    for (int i = 0; i < 3; ++i)
        putLe(file, GAMMA + 4 * size_t(i), uint32_t(1.8 * 65536), 4);

    const Decoded converted = decode(file, ColourHandling::Srgb);
    ASSERT_TRUE(converted.ok) << converted.message;
    EXPECT_EQ(converted.message, "No error.");
    cmsHPROFILE wide = wideProfile(1.8);
    const Bytes expected = byHand(wide, INTENT_PERCEPTUAL);
    cmsCloseProfile(wide);
    // The endpoints pass through 2.30 fixed point and the 16.16 gamma is 1.8 to 5 digits.
    ASSERT_EQ(converted.rgba.size(), expected.size());
    // One step of difference is allowed for the rounding of the stored endpoints and gamma.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(converted.rgba[i], expected[i], 1) << i;
    // With a tolerance in use, this makes sure that the pixels did move from their stored values.
    EXPECT_NE(converted.rgba, storedRgba());
}

TEST(DecodeColour, ALinkedProfileIsReadOnlyWhenAllowedAndOnlyAsARegularFile)
{
    TempDir dir;
    cmsHPROFILE wide = wideProfile(2.2);
    writeFile(dir.file("wide.icc"), saved(wide));
    // For a linked profile the bytes in the profile's place are a file name, ended by a zero byte
    // that the size field counts.
    auto linked = [&](const std::string& name)
    {
        Bytes path(name.begin(), name.end());
        path.push_back(0);
        return withProfile(v5File(), Image::PROFILE_LINKED, path, 4);
    };
    const Decoded allowed = decode(linked(dir.file("wide.icc")), ColourHandling::Srgb, true);
    ASSERT_TRUE(allowed.ok) << allowed.message;
    EXPECT_EQ(allowed.message, "No error.");
    EXPECT_EQ(allowed.rgba, byHand(wide, INTENT_PERCEPTUAL));
    cmsCloseProfile(wide);

    // The first case names the very file that was converted above, so the refused permission alone
    // makes the difference. The others are allowed to read and fail on the name or on what it
    // leads to.
    const struct
    {
        const char* name;
        Bytes file;
        bool allow;
        const char* message;
    } cases[] = {
        {"NotAllowed", linked(dir.file("wide.icc")), false,
         "The colour profile is linked and reading its file was not allowed; the pixels are as "
         "stored."},
        {"AFolder", linked(dir.path()), true,
         "The linked colour profile cannot be read as a regular file of at most 4 MiB; the "
         "pixels are as stored."},
        {"Missing", linked(dir.file("none.icc")), true,
         "The linked colour profile cannot be read as a regular file of at most 4 MiB; the "
         "pixels are as stored."},
        {"Unterminated", withProfile(v5File(), Image::PROFILE_LINKED, {'a', 'b'}, 4), true,
         "The linked colour profile's name is empty or unterminated; the pixels are as "
         "stored."},
    };
    for (const auto& c : cases)
    {
        const Decoded d = decode(c.file, ColourHandling::Srgb, c.allow);
        // A profile that cannot be used does not fail the decode: the picture is still returned
        // and the message carries the reason.
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.message, c.message) << c.name;
        EXPECT_EQ(d.rgba, storedRgba()) << c.name;
    }
}

TEST(DecodeColour, AProfileThatCannotBeUsedLeavesThePixelsAsStoredAndSaysWhy)
{
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), nullptr);
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsCloseProfile(grey);
    grey = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    const Bytes greyProfile = saved(grey);
    cmsCloseProfile(grey);
    cmsHPROFILE wide = wideProfile(2.2);
    Bytes malformed = saved(wide);
    cmsCloseProfile(wide);
    malformed.resize(malformed.size() / 2);
    putLe(malformed, 0, uint32_t(malformed.size()) << 24, 4); // its size field, big-endian

    // 4 GB claimed by a 100-byte file, and a profile past the end.
    Bytes huge = withProfile(v5File(), Image::PROFILE_EMBEDDED, {}, 4);
    // The claim is in the header alone. The size is also more than the file holds, but the
    // expected message is the one about the 4 MiB limit.
    putLe(huge, PROFILE_SIZE, 0xFFFFFFFFu, 4);
    Bytes pastTheEnd = withProfile(v5File(), Image::PROFILE_EMBEDDED, Bytes(200, 0), 4);
    // The 200 bytes stay well under the size limit while the offset is close to 4 GiB, so it is
    // the position that gets this profile refused.
    putLe(pastTheEnd, PROFILE_DATA, 0xFFFFFF00u, 4);

    const struct
    {
        const char* name;
        Bytes file;
        const char* message;
    } cases[] = {
        // Its header reads; its tables do not.
        {"CutInHalf", withProfile(v5File(), Image::PROFILE_EMBEDDED, malformed, 4),
         "The colour profile cannot be used for a conversion; the pixels are as stored."},
        {"Garbage", withProfile(v5File(), Image::PROFILE_EMBEDDED, Bytes(300, 0x41), 4),
         "The colour profile is malformed; the pixels are as stored."},
        {"Grey", withProfile(v5File(), Image::PROFILE_EMBEDDED, greyProfile, 4),
         "The colour profile is not an RGB profile; the pixels are as stored."},
        {"FourGigabytes", huge,
         "The colour profile is larger than 4 MiB; the pixels are as stored."},
        {"PastTheEnd", pastTheEnd,
         "The colour profile lies past the end of the file; the pixels are as stored."},
        {"ZeroGamma",
         []
         {
             Bytes f = v5File(108);
             putLe(f, CS_TYPE, uint32_t(Image::LCS_CALIBRATED_RGB), 4);
             // One endpoint of 0.5 (2^29 in 2.30) sets this apart from a header whose colour
             // fields are all zero, which the next test expects to be taken as having no colour
             // space. The gamma words stay zero.
             putLe(f, ENDPOINTS, 1 << 29, 4);
             return f;
         }(),
         "The calibrated colour space has a zero gamma; the pixels are as stored."},
    };
    for (const auto& c : cases)
    {
        const Decoded d = decode(c.file, ColourHandling::Srgb);
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.message, c.message) << c.name;
        // All four pixels are compared, so a conversion abandoned halfway would show.
        EXPECT_EQ(d.rgba, storedRgba()) << c.name;
        // As stored, nothing is said.
        EXPECT_EQ(decode(c.file, ColourHandling::AsStored).message, "No error.") << c.name;
    }
}

// Asks for conversion where there is nothing to convert: the pixels must match exactly, and no
// reason is given because nothing went wrong.
TEST(DecodeColour, SrgbFilesAndFilesWithoutAColourSpaceStayAsTheyAre)
{
    Bytes srgb = v5File();
    putLe(srgb, CS_TYPE, uint32_t(Image::LCS_SRGB), 4);
    Bytes zeroCalibrated = v5File(108); // the fields left zero, as many writers do
    // The 56-byte header ends at CS_TYPE, so in that file the bytes there are no longer header
    // fields and must not be read as a colour space.
    for (const Bytes& file : {srgb, zeroCalibrated, v5File(56)})
    {
        const Decoded d = decode(file, ColourHandling::Srgb);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.message, "No error.");
        EXPECT_EQ(d.rgba, storedRgba());
    }
}

} // namespace
