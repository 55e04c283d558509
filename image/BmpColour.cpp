// A bitmap's own colour space turned into sRGB with Little CMS: the calibrated RGB of a V4 or
// V5 header (its primaries' XYZ and a gamma a channel), or an ICC profile embedded in the file
// or linked by name. Nothing here refuses a picture: whatever cannot be used leaves the pixels
// as stored and says why.
//
// Built with VIEWER_IMAGE_OWN_CODE_ONLY (the MemorySanitizer fuzzer, which cannot see what
// the uninstrumented Little CMS writes), every such picture stays as stored.
#include "BmpFile.h"
#include "BmpHeader.h"
#include "BmpLayout.h"

#include <algorithm>
#include <cstring>

#include <lcms2.h>

namespace Image
{

namespace
{

#if !VIEWER_IMAGE_OWN_CODE_ONLY
// bV5Intent values.
const uint32_t LCS_GM_BUSINESS = 1;
const uint32_t LCS_GM_GRAPHICS = 2;
const uint32_t LCS_GM_ABS_COLORIMETRIC = 8;

void logNothing(cmsContext, cmsUInt32Number, const char*) {}

cmsUInt32Number intentOf(uint32_t intent)
{
    switch (intent)
    {
    case LCS_GM_BUSINESS:
        return INTENT_SATURATION;
    case LCS_GM_GRAPHICS:
        return INTENT_RELATIVE_COLORIMETRIC;
    case LCS_GM_ABS_COLORIMETRIC:
        return INTENT_ABSOLUTE_COLORIMETRIC;
    default: // LCS_GM_IMAGES, and V4 headers, which have no intent
        return INTENT_PERCEPTUAL;
    }
}

// The header's endpoints and gamma as a matrix-shaper profile: the white point is the sum of
// the three primaries.
cmsHPROFILE calibratedProfile(cmsContext context, const ColourFields& c)
{
    cmsCIEXYZ primaries[3];
    for (int i = 0; i < 3; ++i)
    {
        primaries[i].X = c.endpoints[3 * i] / double(1 << 30);
        primaries[i].Y = c.endpoints[3 * i + 1] / double(1 << 30);
        primaries[i].Z = c.endpoints[3 * i + 2] / double(1 << 30);
    }
    const cmsCIEXYZ whiteXyz = {primaries[0].X + primaries[1].X + primaries[2].X,
                                primaries[0].Y + primaries[1].Y + primaries[2].Y,
                                primaries[0].Z + primaries[1].Z + primaries[2].Z};
    cmsCIExyY white;
    cmsXYZ2xyY(&white, &whiteXyz);
    cmsCIExyYTRIPLE xyY;
    cmsXYZ2xyY(&xyY.Red, &primaries[0]);
    cmsXYZ2xyY(&xyY.Green, &primaries[1]);
    cmsXYZ2xyY(&xyY.Blue, &primaries[2]);
    cmsToneCurve* curves[3] = {};
    for (int i = 0; i < 3; ++i)
        curves[i] = cmsBuildGamma(context, c.gamma[i] / 65536.0);
    cmsHPROFILE profile = nullptr;
    if (curves[0] && curves[1] && curves[2])
        profile = cmsCreateRGBProfileTHR(context, &white, &xyY, curves);
    for (cmsToneCurve* curve : curves)
    {
        if (curve)
            cmsFreeToneCurve(curve);
    }
    return profile;
}

bool transform(cmsContext context, cmsHPROFILE source, uint32_t intent, Picture& picture,
               std::string& note)
{
    if (cmsGetColorSpace(source) != cmsSigRgbData)
    {
        note = "The colour profile is not an RGB profile; the pixels are as stored.";
        return false;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(context);
    cmsHTRANSFORM t = srgb ? cmsCreateTransformTHR(context, source, TYPE_RGBA_8, srgb, TYPE_RGBA_8,
                                                   intentOf(intent), cmsFLAGS_COPY_ALPHA)
                           : nullptr;
    if (srgb)
        cmsCloseProfile(srgb);
    if (!t)
    {
        note = "The colour profile cannot be used for a conversion; the pixels are as stored.";
        return false;
    }
    // A row at a time: the count is 32 bits.
    const size_t row = size_t(picture.width) * 4;
    for (int y = 0; y < picture.height; ++y)
    {
        unsigned char* p = picture.rgba() + size_t(y) * row;
        cmsDoTransform(t, p, p, cmsUInt32Number(picture.width));
    }
    cmsDeleteTransform(t);
    return true;
}

bool convert(const unsigned char* profileBytes, size_t profileSize, const Layout& layout,
             Picture& picture, std::string& note)
{
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    if (!context)
    {
        note = "Failed to allocate memory for the colour conversion; the pixels are as stored.";
        return false;
    }
    cmsSetLogErrorHandlerTHR(context, logNothing);
    cmsHPROFILE source =
        profileBytes ? cmsOpenProfileFromMemTHR(context, profileBytes, cmsUInt32Number(profileSize))
                     : calibratedProfile(context, layout.colour);
    bool ok = false;
    if (!source)
        note = profileBytes ? "The colour profile is malformed; the pixels are as stored."
                            : "The calibrated colour space cannot be used; the pixels are as "
                              "stored.";
    else
        ok = transform(context, source, layout.colour.intent, picture, note);
    if (source)
        cmsCloseProfile(source);
    cmsDeleteContext(context);
    return ok;
}
#else
bool convert(const unsigned char*, size_t, const Layout&, Picture&, std::string& note)
{
    note = "This build converts no colours; the pixels are as stored.";
    return false;
}
#endif

bool allZero(const int32_t* values, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (values[i] != 0)
            return false;
    }
    return true;
}

} // namespace

bool convertToSrgb(const unsigned char* bytes, size_t size, const Layout& layout,
                   bool allowLinkedProfile, Picture& picture, std::string& note)
{
    const ColourFields& c = layout.colour;
    if (c.space == LCS_CALIBRATED_RGB)
    {
        // Many writers leave the fields zero: no calibration was given.
        if (allZero(c.endpoints, 9))
            return true;
        if (c.gamma[0] == 0 || c.gamma[1] == 0 || c.gamma[2] == 0)
        {
            note = "The calibrated colour space has a zero gamma; the pixels are as stored.";
            return false;
        }
        return convert(nullptr, 0, layout, picture, note);
    }
    if (c.space != PROFILE_EMBEDDED && c.space != PROFILE_LINKED)
        return true;
    if (c.profileSize > MAX_PROFILE_SIZE)
    {
        note = "The colour profile is larger than 4 MiB; the pixels are as stored.";
        return false;
    }
    if (c.profileAt > size || c.profileSize > size - c.profileAt)
    {
        note = "The colour profile lies past the end of the file; the pixels are as stored.";
        return false;
    }
    const unsigned char* data = bytes + c.profileAt;
    if (c.space == PROFILE_EMBEDDED)
        return convert(data, c.profileSize, layout, picture, note);

    if (!allowLinkedProfile)
    {
        note = "The colour profile is linked and reading its file was not allowed; the pixels "
               "are as stored.";
        return false;
    }
    // The file's name, up to its terminating zero.
    const size_t length = size_t(std::find(data, data + c.profileSize, 0) - data);
    if (length == 0 || length == c.profileSize)
    {
        note = "The linked colour profile's name is empty or unterminated; the pixels are as "
               "stored.";
        return false;
    }
    const std::string name(reinterpret_cast<const char*>(data), length);
    PixelArray profile;
    size_t profileSize = 0;
    if (readWholeFile(name.c_str(), MAX_PROFILE_SIZE, profile, profileSize) != InputFile::OPENED)
    {
        note = "The linked colour profile cannot be read as a regular file of at most 4 MiB; "
               "the pixels are as stored.";
        return false;
    }
    return convert(profile.get(), profileSize, layout, picture, note);
}

} // namespace Image
