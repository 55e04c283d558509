// Feeds arbitrary bytes to parseFontDescriptor as a JSON descriptor (a '{' is put in front of
// bytes that would not be read as one) and checks what a parse promises: success exactly when
// there is no message, a refusal that says the JSON is not well-formed, ids and pages in range,
// and tables, header, page names and distance field that come back the same after being
// written out again as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DescriptorChecks.h"
#include "FontFixtures.h"
#include <viewer/text/FontDescriptor.h>

using namespace viewer;

namespace
{

const char* typeName(viewer::DistanceFieldType type)
{
    switch (type)
    {
    case viewer::DistanceFieldType::Sdf:
        return "sdf";
    case viewer::DistanceFieldType::Psdf:
        return "psdf";
    case viewer::DistanceFieldType::Msdf:
        return "msdf";
    case viewer::DistanceFieldType::Mtsdf:
        return "mtsdf";
    case viewer::DistanceFieldType::None:
        break;
    }
    return "";
}

FontModel modelOf(const FontDescriptor& font)
{
    FontModel model;
    model.lineHeight = font.lineHeight;
    model.base = font.base;
    model.scaleW = font.scaleW;
    model.scaleH = font.scaleH;
    model.packed = font.packed;
    model.alphaChnl = font.alphaChnl;
    model.redChnl = font.redChnl;
    model.greenChnl = font.greenChnl;
    model.blueChnl = font.blueChnl;
    model.pages = font.pageFiles;
    addTables(font, model);
    if (font.distanceField.type != viewer::DistanceFieldType::None)
    {
        char range[32];
        std::snprintf(range, sizeof range, "%.9g", static_cast<double>(font.distanceField.range));
        model.fieldType = typeName(font.distanceField.type);
        model.distanceRange = range;
    }
    return model;
}

auto headerOf(const FontDescriptor& f)
{
    return std::vector<int>{f.lineHeight, f.base,    f.scaleW,    f.scaleH,  f.packed,
                            f.alphaChnl,  f.redChnl, f.greenChnl, f.blueChnl};
}

void checkRoundTrip(const FontDescriptor& font)
{
    const std::string json = writeJson(modelOf(font));
    FontDescriptor again;
    std::string error;
    check(parseFontDescriptor(reinterpret_cast<const unsigned char*>(json.data()), json.size(),
                              again, error));
    checkSameTables(again, font);
    check(headerOf(again) == headerOf(font));
    check(again.pageFiles == font.pageFiles);
    check(again.distanceField == font.distanceField);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    std::vector<unsigned char> input(bytes, bytes + size);
    if (detectFontFormat(input.data(), input.size()) != FontFormat::Json)
        input.insert(input.begin(), '{');
    FontDescriptor font;
    std::string error;
    const bool parsed = parseFontDescriptor(input.data(), input.size(), font, error);
    check(font.format == FontFormat::Json);
    check(parsed == (error == "No error."));
    // The only refusals of JSON content: ill-formed text, and a page name holding a NUL.
    check(parsed || error.rfind("The JSON descriptor is not well-formed: ", 0) == 0 ||
          (error.rfind("Page ", 0) == 0 &&
           error.find("'s file name holds a NUL character (\\u0000).") != std::string::npos));
    checkTables(font);
    check(font.distanceField == viewer::usableDistanceField(font.distanceField));
    if (parsed)
        checkRoundTrip(font);
    return 0;
}
