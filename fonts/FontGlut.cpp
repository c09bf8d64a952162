/*
 * Draws and measures text with the fonts built into GLUT, as the last choice in the creator chain.
 * The creator matches fixed names and gives each font an identifier, which is turned into a GLUT
 * font at each use. The drawing and width methods first call ensureGlut, which starts GLUT on
 * demand; when it cannot, they draw nothing or return 0.
 */
#include "fonts/FontGlut.h"

#include <GL/freeglut.h>

#include <cstdlib>

namespace lumara {

namespace {

void* glutFont(int identifier) {
    switch (identifier) {
        case 0:
            return GLUT_STROKE_ROMAN;
        case 1:
            return GLUT_STROKE_MONO_ROMAN;
        case 2:
            return GLUT_BITMAP_9_BY_15;
        default:
            return GLUT_BITMAP_8_BY_13;
    }
}

// GLUT takes each byte as a signed character, so that codes 128-255 arrive
// negative and are neither drawn nor measured.
int glutCode(char c) {
    return static_cast<signed char>(c);
}

}  // namespace

bool ensureGlut() {
    // This also covers a program that has started GLUT itself; initialising it a second time is an
    // error.
    if (glutGet(GLUT_INIT_STATE)) return true;
    // GLUT's initialisation ends the process when there is no display to
    // open; without one the fonts measure nothing and draw nothing.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    int argc = 1;
    char name[] = "lumara";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    return glutGet(GLUT_INIT_STATE) != 0;
}

// ---------------------------------------------------------------- stroke

void FontGlutStroke::draw(std::string_view text, float x, float y) {
    if (!ensureGlut()) return;
    void* font = glutFont(identifier);
    glPushMatrix();
    glTranslatef(x, y, 0);
    // Scaling after translating keeps x and y in window units. Each glutStrokeCharacter moves the
    // matrix on by its character's width, so the letters follow one another and the matrix must be
    // restored afterwards.
    glScalef(size * unit, size * unit, 1);
    for (char c : text) glutStrokeCharacter(font, glutCode(c));
    glPopMatrix();
}

float FontGlutStroke::charWidth(int code) const {
    if (!ensureGlut()) return 0;
    return static_cast<float>(glutStrokeWidth(glutFont(identifier), code)) * size * unit;
}

float FontGlutStroke::stringWidth(std::string_view text) const {
    if (!ensureGlut()) return 0;
    int units = 0;
    for (char c : text) units += glutStrokeWidth(glutFont(identifier), glutCode(c));
    return static_cast<float>(units) * size * unit;
}

box FontGlutStroke::stringBounds(std::string_view text) const {
    // The two fractions add up to 1, so the box is exactly size high: at size 20 it runs from
    // about -4.37 to 15.63.
    return box{0, -size * 33.33f / 152.38f, stringWidth(text), size * 119.05f / 152.38f};
}

// ---------------------------------------------------------------- bitmap

void FontGlutBitmap::draw(std::string_view text, float x, float y) {
    if (!ensureGlut()) return;
    void* font = glutFont(identifier);
    // One position serves the whole string, because glutBitmapCharacter advances it after each
    // character. OpenGL also fixes the colour of the bitmaps at this call.
    glRasterPos2f(x, y);
    for (char c : text) glutBitmapCharacter(font, glutCode(c));
}

float FontGlutBitmap::charWidth(int code) const {
    if (!ensureGlut()) return 0;
    return static_cast<float>(glutBitmapWidth(glutFont(identifier), code));
}

float FontGlutBitmap::stringWidth(std::string_view text) const {
    if (!ensureGlut()) return 0;
    int width = 0;
    for (char c : text) width += glutBitmapWidth(glutFont(identifier), glutCode(c));
    return static_cast<float>(width);
}

box FontGlutBitmap::stringBounds(std::string_view text) const {
    return box{0, -descent(), stringWidth(text), ascent()};
}

// ---------------------------------------------------------------- creator

Font* FontGlutCreator::create(const std::string& name, int style, float size) {
    // Accepting "default" here gives that request a font even when the creators asked earlier have
    // none.
    if (name == "GLUT_STROKE_ROMAN" || name == "GLUT STROKE ROMAN" || name == "glut_stroke_roman" ||
        name == "glut stroke roman" || name == "default")
        return new (NoGC) FontGlutStroke(0, name, style, size);
    if (name == "GLUT_STROKE_MONO_ROMAN" || name == "GLUT STROKE MONO ROMAN" ||
        name == "glut_stroke_mono_roman" || name == "glut stroke mono roman")
        return new (NoGC) FontGlutStroke(1, name, style, size);
    // Identifier 3 takes the default branch of glutFont. Drawing and widths ignore size, so the
    // glyphs stay at their fixed pixel size.
    if (name == "GLUT_BITMAP_8_BY_13" || name == "8x13")
        return new (NoGC) FontGlutBitmap(3, 7, 6, name, style, size);
    return nullptr;
}

}  // namespace lumara
