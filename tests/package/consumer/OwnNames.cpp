// A program that has its own global Vector3 and Tokenizer, as many programs do, and asks the
// libraries for their names in namespace viewer only. It must compile, link and run.
#define VIEWER_NO_GLOBAL_NAMES

#include <viewer/image/Bmp.h>
#include <viewer/image/Picture.h>
#include <viewer/math/Matrices.h>
#include <viewer/math/Vectors.h>
#include <viewer/util/Tokenizer.h>
#ifdef CONSUMER_WITH_FONT
#include <glad/gl.h>
#include <viewer/font/BitmapCharacter.h>
#include <viewer/font/BitmapFontData.h>
#include <viewer/font/FontCourier20.h>
#include <viewer/font/FontDescriptor.h>
#include <viewer/glutil/ObjectSetup.h>
#include <viewer/glutil/Projection.h>
#include <viewer/glutil/ScopedUnpackAlignment.h>
#include <viewer/glutil/ShaderProgram.h>
#endif

#include <cstdio>
#include <string>

struct Vector3
{
    double a, b, c;
};

class Tokenizer
{
public:
    int count() const { return 3; }
};

struct Matrix4
{
    int unused;
};

int main()
{
    const Vector3 mine{1, 2, 3};
    const viewer::Vector3 theirs(1, 2, 3);
    viewer::Tokenizer words("a b c", viewer::DEFAULT_DELIMITER);
    viewer::Matrix4 m;
    m.translate(1, 2, 3);
    const bool ok = mine.c == theirs.z && Tokenizer().count() == int(words.split().size()) &&
                    m[14] == 3 && sizeof(Matrix4) == sizeof(int);
#ifdef CONSUMER_WITH_FONT
    viewer::BitmapFontData font;
    if (font.getTextWidth(nullptr) != 0)
        return 1;
#endif
    std::printf("own names: %s\n", ok ? "all checks passed" : "wrong");
    return ok ? 0 : 1;
}
