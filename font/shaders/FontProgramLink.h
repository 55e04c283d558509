// FontProgramLink: what the font's distance-field and page programs share in their making: the
// build and link of a vertex and a fragment text, the look-up of their uniforms and the page
// sampler on texture unit 0. Private to the font library.
//
//     program.programId = linkFontProgram(vertexSource, fragmentSource,
//                                         {{"fieldKind", &program.uniformKind}, ...});
//
// Needs the context current. A failed build is written as every program's is (ShaderProgram.h).
#ifndef VIEWER_FONT_FONT_PROGRAM_LINK_H
#define VIEWER_FONT_FONT_PROGRAM_LINK_H

#include <initializer_list>

namespace viewer
{

// A uniform's name and where its location goes (-1 where the program has no such uniform).
struct UniformSlot
{
    const char* name;
    int* location;
};

// The linked program with every slot's location set and its sampler map0 reading texture unit
// 0; 0, with the failure written and nothing left behind, when it does not link.
unsigned int linkFontProgram(const char* vertexSource, const char* fragmentSource,
                             std::initializer_list<UniformSlot> uniforms);

} // namespace viewer

#endif // VIEWER_FONT_FONT_PROGRAM_LINK_H
