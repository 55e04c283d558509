#include "Projection.h"

namespace viewer
{

Matrix4 orthoProjection(const Matrix4& previous, int width, int height)
{
    if (width == 0 || height == 0)
        return previous;
    // Matrix4's constructor takes its elements column by column.
    return Matrix4(2.0f / static_cast<float>(width), 0, 0, 0,  //
                   0, 2.0f / static_cast<float>(height), 0, 0, //
                   0, 0, -1, 0,                                //
                   -1, -1, 0, 1);
}

} // namespace viewer
