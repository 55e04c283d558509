// Writing a GeneratedFont out: as a BMFont text descriptor with 8-bit grey BMP pages, as one
// C++ source holding the descriptor and the pages, and as a preview picture.
#ifndef FONTGEN_WRITERS_H
#define FONTGEN_WRITERS_H

#include <string>
#include <vector>

#include "Arguments.h"
#include "Files.h"
#include "GeneratedFont.h"

// Writes the descriptor to descriptorPath in the given format and page k to STEM_k.png or
// STEM_k.bmp (8-bit grey), where STEM is descriptorPath without a trailing .fnt, .xml or .json;
// the descriptor names the pages by file name only, as they lie beside it. Each writer stages its
// files in outputs, which the caller commits once every output of the run is complete. Pages are
// drawn and written one at a time.
bool writeDescriptorAndPages(const GeneratedFont& font, const std::string& descriptorPath,
                             DescriptorFormat descriptorFormat, PageFormat format,
                             OutputFiles& outputs);

// Writes the C++ source defining fontNAME (the descriptor text, which begins with an empty line)
// and bitmapNAME, bitmapNAME_1, ... (the pages). The head comment carries font.origin and the
// notices. The built-in font's source includes its header FontNAME.h; any other declares the
// objects itself.
bool writeCppSource(const GeneratedFont& font, const std::string& name,
                    const std::vector<std::string>& notices, const std::string& path,
                    OutputFiles& outputs);

// A binary PGM: page 0 above a few sample lines set with the font's metrics, four times
// enlarged, ink black on white.
bool writePreview(const GeneratedFont& font, const std::string& path, OutputFiles& outputs);

#endif // FONTGEN_WRITERS_H
