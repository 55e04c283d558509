// Reading a large XML descriptor costs little beyond the tables it fills: no tree and no copy of
// the file. Every C++ allocation of the program and every one of pugixml's is counted (the bytes
// held, and their peak, PeakBytes.h) while it is read.
#include <cstddef>
#include <string>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "FontFixtures.h"
#include "PeakBytes.h"
#include <viewer/text/FontDescriptor.h>

namespace
{

// The most bytes held at once while the descriptor is read, beyond what was held before.
std::size_t peakWhileReading(const std::string& text, viewer::FontDescriptor& font)
{
    std::string error;
    const std::size_t before = liveBytes();
    resetPeakBytes();
    EXPECT_TRUE(viewer::parseFontDescriptor(reinterpret_cast<const unsigned char*>(text.data()),
                                            text.size(), font, error))
        << error;
    return peakBytes() - before;
}

TEST(XmlMemory, ALargeXmlDescriptorCostsAtMostTwiceItsSizeWhileRead)
{
    pugi::set_memory_management_functions(countedAllocate, countedRelease);
    const std::string xml = writeXml(largeFont(10000, 100000));
    viewer::FontDescriptor font;
    const std::size_t used = peakWhileReading(xml, font);
    ASSERT_EQ(font.characters.size(), 10000u);
    EXPECT_LE(used, 2 * xml.size()) << used << " bytes for " << xml.size();

    // The same font as text, which never had a tree, for scale: the tables alone.
    viewer::FontDescriptor same;
    const std::size_t tables = peakWhileReading(writeText(largeFont(10000, 100000)), same);
    EXPECT_EQ(same.kernings, font.kernings);
    EXPECT_LE(used, tables + tables / 4) << used << " bytes, the text format's " << tables;
}

} // namespace
