// Writing a GeneratedFont out: as a BMFont text descriptor with 8-bit grey BMP pages, as one
// C++ source holding the descriptor and the pages, and as a preview picture.
#ifndef FONTGEN_WRITERS_H
#define FONTGEN_WRITERS_H

#include <string>
#include <vector>

#include "Arguments.h"
#include "Files.h"
#include "GeneratedFont.h"

// False, with a message naming the limit and the option that would help, for a font its loader
// would refuse: more pages than it takes, or more pixels in all pages together.
bool checkLoaderLimits(const GeneratedFont& font);

// Writes the descriptor to descriptorTemporary (staged for descriptorPath) in the given format
// and page k to STEM_k.png or STEM_k.bmp (8-bit grey), named as PageNames.h tells; the
// descriptor names the pages by file name only, as they lie beside it. The pages are staged in
// outputs, and so are the removals of the previous font's pages that the new one no longer
// names; the caller commits once every output of the run is complete. A descriptor larger than
// its loader takes is refused before anything is drawn. Pages are drawn, encoded and written on
// every core, as many at a time as a fixed amount of memory holds (one, for the largest pages).
bool writeDescriptorAndPages(const GeneratedFont& font, const std::string& descriptorPath,
                             const std::string& descriptorTemporary,
                             DescriptorFormat descriptorFormat, PageFormat format,
                             OutputFiles& outputs);

// Writes the C++ source defining fontNAME (the descriptor text, which begins with an empty line)
// and bitmapNAME, bitmapNAME_1, ... (the pages). The head comment carries font.origin and the
// notices. The built-in font's source includes its header FontNAME.h; any other declares the
// objects itself. Written to temporary, which the caller staged for path.
bool writeCppSource(const GeneratedFont& font, const std::string& name,
                    const std::vector<std::string>& notices, const std::string& path,
                    const std::string& temporary);

// A binary PGM: page 0 above a few sample lines set with the font's metrics, four times
// enlarged, ink black on white. Written to temporary, which the caller staged for path.
bool writePreview(const GeneratedFont& font, const std::string& path, const std::string& temporary);

#endif // FONTGEN_WRITERS_H
