// The cube scene drawn on a real context and read back.
#include <algorithm>
#include <cmath>

#include "Cube.h"
#include "SceneFixture.h"

namespace
{
// A 1-unit face 1.5 units from the eye under a 40-degree vertical field of
// view, on a 600-pixel-high viewport.
const double FRONT_FACE_PIXELS = 600 * 0.5 / (1.5 * std::tan(20 * 3.14159265358979 / 180));

using SceneTest = SceneFixture;

TEST_F(SceneTest, StartCameraShowsOnlyTheFrontFaceCentred)
{
    const Picture picture = draw();
    const Box box = sceneBox(picture);
    ASSERT_FALSE(box.empty());
    EXPECT_NEAR(box.height(), FRONT_FACE_PIXELS, 3);
    EXPECT_NEAR(box.width(), FRONT_FACE_PIXELS, 3);
    EXPECT_NEAR(box.height() / 600.0, 0.92, 0.01);
    EXPECT_NEAR(box.width() / 800.0, 0.69, 0.01);
    EXPECT_NEAR((box.left + box.right) / 2.0, 399.5, 1.5);
    EXPECT_NEAR((box.bottom + box.top) / 2.0, 299.5, 1.5);
    // Every corner colour of the front face has full red, and no other face
    // may show beside it (the band leaves out the overlay's corners).
    for (int y = box.bottom + 2; y <= box.top - 2; y += 7)
        for (int x = box.left + 2; x <= box.right - 2; x += 7)
            ASSERT_GT(picture.at(x, y).r, 40) << x << "," << y;
    for (int y = 50; y < 550; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const bool outside = x < box.left - 1 || x > box.right + 1;
            ASSERT_FALSE(outside && isLit(picture.at(x, y), 0)) << x << "," << y;
        }
}

TEST_F(SceneTest, PictureStandsUprightOnTheFrontFace)
{
    // Top-left texel green, the rest white: only the face's top-left quarter
    // loses its red.
    useTexture(2, 2, {0, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255});
    const Picture picture = draw();
    const Box box = sceneBox(picture);
    ASSERT_FALSE(box.empty());
    const int inset = box.width() / 6;
    const Rgba topLeft = picture.at(box.left + inset, box.top - inset);
    const Rgba topRight = picture.at(box.right - inset, box.top - inset);
    const Rgba bottomLeft = picture.at(box.left + inset, box.bottom + inset);
    const Rgba bottomRight = picture.at(box.right - inset, box.bottom + inset);
    EXPECT_LT(topLeft.r, 10);
    EXPECT_GT(topLeft.g, 100);
    EXPECT_GT(topRight.r, 100);
    EXPECT_GT(bottomLeft.r, 100);
    EXPECT_GT(bottomRight.r, 100);
}

TEST_F(SceneTest, LeftDragOf90UnitsBringsTheLeftFaceToTheViewer)
{
    drag(90, 0);
    EXPECT_FLOAT_EQ(cameraAngleY, 90.0f);
    const Picture picture = draw();
    const Box box = sceneBox(picture);
    ASSERT_FALSE(box.empty());
    // Square-on again: the front face has turned away to the right, edge-on.
    EXPECT_NEAR(box.width(), FRONT_FACE_PIXELS, 3);
    EXPECT_NEAR(box.height(), FRONT_FACE_PIXELS, 3);
    // None of the left face's corner colours has blue; the right face's all
    // do. The band leaves out the overlay's corners.
    int lit = 0;
    for (int y = std::max(box.bottom + 2, 50); y <= std::min(box.top - 2, 550); y += 5)
        for (int x = box.left + 2; x <= box.right - 2; x += 5)
        {
            const Rgba p = picture.at(x, y);
            ASSERT_EQ(p.b, 0) << x << "," << y;
            lit += isLit(p);
        }
    EXPECT_GT(lit, 1000);
}

TEST_F(SceneTest, GrowingAngleYTurnsTheFrontFaceToTheRight)
{
    drag(30, 0);
    const Picture picture = draw();
    // The left face comes into view on the left, blue-free; the front face's
    // right half, where its corners carry blue, is right of the centre.
    EXPECT_EQ(picture.at(250, 300).b, 0);
    EXPECT_GT(picture.at(250, 300).r + picture.at(250, 300).g, 40);
    EXPECT_GT(picture.at(560, 300).b, 40);
}

TEST_F(SceneTest, LineModeDrawsOutlinesWithTheBackEdgesVisible)
{
    keyCallback(window, GLFW_KEY_D, 0, GLFW_PRESS, 0);
    const Picture picture = draw();
    // The back face is 2.5 units away: its edges lie about 165 pixels from
    // the centre, inside the front face's outline.
    const int backHalf =
        static_cast<int>(std::lround(300 * 0.5 / (2.5 * std::tan(20 * 3.14159265358979 / 180))));
    int backEdge = 0;
    for (int y = 270; y <= 330; ++y)
        for (int x = 400 - backHalf - 3; x <= 400 - backHalf + 3; ++x)
            backEdge += isLit(picture.at(x, y), 8);
    EXPECT_GT(backEdge, 20);
    // Only lines: most of the front face's area stays black.
    int lit = 0, total = 0;
    for (int y = 40; y < 560; y += 3)
        for (int x = 140; x < 660; x += 3, ++total)
            lit += isLit(picture.at(x, y), 8);
    EXPECT_LT(lit, total / 10);
    EXPECT_GT(lit, 0);
}

TEST_F(SceneTest, ThreePressesOfDRestoreTheFilledPicture)
{
    const Picture before = draw();
    for (int i = 0; i < 3; ++i)
        keyCallback(window, GLFW_KEY_D, 0, GLFW_PRESS, 0);
    const Picture after = draw();
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    size_t differing = 0;
    for (size_t i = 0; i < before.pixels.size(); ++i)
        differing += before.pixels[i].r != after.pixels[i].r ||
                     before.pixels[i].g != after.pixels[i].g ||
                     before.pixels[i].b != after.pixels[i].b;
    EXPECT_EQ(differing, 0u);
}

TEST_F(SceneTest, ZeroSizeFramebufferIsNotDrawnInto)
{
    OffscreenTarget target;
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    fbHeight = 0;
    frame(0.0);
    const Picture picture = target.read();
    for (const Rgba& p : picture.pixels)
        ASSERT_TRUE(p.r == 0 && p.g == 0 && p.b == 255);
}

TEST_F(SceneTest, FrameLeavesThePerspectiveProjectionLoaded)
{
    const Matrix4 perspective = matrixProjection;
    draw();
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(matrixProjection[i], perspective[i]) << i;
    EXPECT_EQ(matrixProjection[11], -1.0f);
}

TEST_F(SceneTest, FrameUnbindsWhatItBound)
{
    draw();
    GLint program = -1, vertexArray = -1, texture = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(vertexArray, 0);
    EXPECT_EQ(texture, 0);
}

TEST_F(SceneTest, VertexBufferHoldsTheFourArraysBackToBack)
{
    GLint size = 0;
    glBindBuffer(GL_ARRAY_BUFFER, vboId);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 1056);
    float texCoordBlock[48] = {};
    glGetBufferSubData(GL_ARRAY_BUFFER, 864, sizeof(texCoordBlock), texCoordBlock);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(texCoordBlock[i], texCoords[i]) << i;

    // The vertex array keeps its index buffer after initVBO unbinds it.
    glBindVertexArray(vaoId);
    GLint elements = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
    glBindVertexArray(0);
    EXPECT_EQ(static_cast<GLuint>(elements), iboId);
}

TEST_F(SceneTest, InitVboAgainRefillsTheSameObjects)
{
    const GLuint vao = vaoId, vbo = vboId, ibo = iboId;
    initVBO();
    EXPECT_EQ(vaoId, vao);
    EXPECT_EQ(vboId, vbo);
    EXPECT_EQ(iboId, ibo);
    const Box box = sceneBox(draw());
    EXPECT_NEAR(box.height(), FRONT_FACE_PIXELS, 3);
}
} // namespace
