// A copy of a rectangle of the back buffer that can be put back on screen
// without drawing it again: kept in OpenGL textures (tiles no larger than
// the implementation allows) or in a pixel buffer.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <vector>

#include "lite/GlResources.h"
#include "table/collected.h"

namespace lumara {

class SaveUnder : public virtual collected {
  public:
    // The capacity is the largest area the copy holds; 0 takes the size of
    // the first saved rectangle. Texture mode raises it to powers of two.
    SaveUnder(unsigned capacity_width, unsigned capacity_height, bool textures = true);
    SaveUnder(const SaveUnder&) = delete;
    SaveUnder& operator=(const SaveUnder&) = delete;
    // Frees the buffer and gives the textures back (GlResources::drop): a
    // copy on the stack with its context current deletes them at once, one
    // on the collected heap leaves them to its window's next frame.
    ~SaveUnder() override;

    // Copies the rectangle (window pixels, y up) from the back buffer,
    // setting the storage up first if needed. A rectangle larger than the
    // capacity keeps its lower-left part.
    void save(int x, int y, int width, int height);
    // Draws the saved rectangle back where it was; nothing before a save.
    void restore();

    // Caps the tile size below what the implementation allows (a power of
    // two, or 0 for no cap). Only a set-up that has not happened yet sees it.
    void setTextureLimit(unsigned limit) { texture_limit = limit; }

    bool isTextures() const { return textures; }
    bool isSetUp() const { return storage_count != 0; }
    // Tiles (texture mode) or pixels (pixel mode) held; 0 before set-up.
    std::size_t getStorageCount() const { return storage_count; }
    GLuint getTexture(unsigned tile = 0) const {
        return tile < texture_names.size() ? texture_names[tile] : 0;
    }
    unsigned getTileWidth() const { return tile_width; }
    unsigned getTileHeight() const { return tile_height; }
    unsigned getTilesAcross() const;
    unsigned getCapacityWidth() const { return capacity_width; }
    unsigned getCapacityHeight() const { return capacity_height; }
    int getSavedX() const { return saved_x; }
    int getSavedY() const { return saved_y; }
    unsigned getSavedWidth() const { return saved_width; }
    unsigned getSavedHeight() const { return saved_height; }

    // The name of an OpenGL error code, "GL_NO_ERROR" for none.
    static const char* errorName(GLenum error);

  private:
    void setUp(unsigned width, unsigned height);
    void setUpTextures();
    void reportError(unsigned tile, unsigned u, unsigned v) const;

    bool textures;
    std::vector<GLuint> texture_names;         // texture mode: one per tile
    GlResources::Context texture_context = 0;  // the context that made them
    std::vector<unsigned char> buffer;         // pixel mode: RGBA, bottom row first
    std::size_t storage_count = 0;
    unsigned tile_width = 0;
    unsigned tile_height = 0;
    unsigned capacity_width;
    unsigned capacity_height;
    int saved_x = 0;
    int saved_y = 0;
    unsigned saved_width = 0;
    unsigned saved_height = 0;
    unsigned texture_limit = 0;
};

}  // namespace lumara
