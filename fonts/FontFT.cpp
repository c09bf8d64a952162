/*
 * Finds the font files in the system's folders, renders their glyphs with FreeType and draws text
 * as textured quads. Building the creator scans the folders into a table; a request then returns a
 * font already made, or opens the file, renders 256 glyphs into plain memory and closes it. OpenGL
 * is first touched at the first draw, which packs the glyphs into two textures and needs a current
 * context. Packing and drawing compute a glyph's cell separately from the same cell size and
 * texture width, so the two must change together.
 */
#include "fonts/FontFT.h"

#include <dirent.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include FT_GLYPH_H
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace lumara {

// ---------------------------------------------------------------- atlases

AtlasSize chooseAtlasSize(int w, int h, int largest) {
    // The full square is the starting candidate and also the answer when nothing fits. Cells of 8
    // x 13 with largest 1024 need 26624 texels; width 1024 gives 128 columns and 2 rows, so
    // heights down to 32 qualify and 1024 x 32 wins with 6144 to spare.
    AtlasSize result{largest, largest};
    if (w <= 0 || h <= 0) return result;
    const long long needed = 256LL * w * h;
    long long best = static_cast<long long>(largest) * largest - needed;
    if (best < 0) return result;
    for (int c = largest; c > w; c /= 2) {
        int columns = c / w;
        int rows = (columns + 255) / columns;
        for (int f = result.height; f > 0 && f >= h * rows; f /= 2) {
            long long waste = static_cast<long long>(c) * f - needed;
            if (waste < 0) break;
            if (waste < best) {
                best = waste;
                result = {c, f};
            }
        }
    }
    return result;
}

bool cellsFit(int w, int h, int largest) {
    if (w <= 0 || h <= 0 || w > largest || h > largest) return false;
    int columns = largest / w;
    // 255 / columns + 1 is 256 / columns rounded up. With largest 1024, cells of 64 x 64 make 16
    // rows, exactly 1024 high; cells of 66 x 66 make 18 rows of 15, 1188 high, and do not fit.
    return (255 / columns + 1) * h <= largest;
}

void growRun(const uint8_t* in, std::ptrdiff_t in_stride, int n, uint8_t* out,
             std::ptrdiff_t out_stride) {
    if (n <= 0) return;
    // The general loop would turn the middle output into 255; a lone sample keeps its own coverage
    // instead.
    if (n == 1) {
        out[0] = out[out_stride] = out[2 * out_stride] = in[0];
        return;
    }
    // Positions outside the run count as empty, so the loop needs no special case at its ends.
    // Output k lies over sample k - 1: {0, 80, 0} becomes {0, 255, 255, 255, 0}.
    auto at = [&](int j) { return j >= 0 && j < n && in[j * in_stride] != 0; };
    out[0] = in[0];
    for (int k = 1; k <= n; ++k) out[k * out_stride] = at(k - 2) || at(k - 1) || at(k) ? 255 : 0;
    out[(n + 1) * out_stride] = in[(n - 1) * in_stride];
}

// ---------------------------------------------------------------- FontFTOutline

void FontFTOutline::draw(std::string_view text, float x, float y) {
    if (listBase_ == 0) return;
    glListBase(listBase_);
    glRasterPos2f(x, y);
    glCallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
}

float FontFTOutline::charWidth(int code) const {
    return code >= 0 && code < 256 ? static_cast<float>(advances_[code]) : 0.0f;
}

float FontFTOutline::stringWidth(std::string_view text) const {
    float width = 0;
    // Without the cast, bytes 128-255 would be negative where char is signed, and would measure 0.
    for (char c : text) width += charWidth(static_cast<unsigned char>(c));
    return width;
}

box FontFTOutline::stringBounds(std::string_view text) const {
    return box{0, -descent(), stringWidth(text), ascent()};
}

// ---------------------------------------------------------------- FontFTBitmap

FontFTBitmap::FontFTBitmap(FT_Face face, const std::string& name, int style, float size)
    : FontFTOutline(name, style, size) {
    // FreeType gives these metrics in 64ths of a pixel, with the descender negative below the
    // baseline: -256 becomes a descent of 4.
    ascent_ = static_cast<float>(face->size->metrics.ascender) / 64.0f;
    descent_ = -static_cast<float>(face->size->metrics.descender) / 64.0f;
    for (int c = 0; c < 256; ++c) {
        Glyph& g = glyphs_[c];
        // A character that fails to load or copy keeps an empty glyph with advance 0, so it takes
        // no room in a string.
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
        FT_Glyph copy = nullptr;
        if (FT_Get_Glyph(face->glyph, &copy) != 0) continue;
        FT_BBox cbox;
        FT_Glyph_Get_CBox(copy, FT_GLYPH_BBOX_UNSCALED, &cbox);
        // The box is in 64ths of a pixel. Minima round down and maxima up: an xMax of 64 gives 1,
        // and 65 gives 2.
        g.x0 = static_cast<int>(cbox.xMin >> 6);
        g.x1 = static_cast<int>((cbox.xMax + 63) >> 6);
        g.y0 = static_cast<int>(cbox.yMin >> 6);
        g.y1 = static_cast<int>((cbox.yMax + 63) >> 6);
        cellWidth_ = std::max(cellWidth_, g.x1 - g.x0);
        cellHeight_ = std::max(cellHeight_, g.y1 - g.y0);
        g.advance = static_cast<int>(face->glyph->advance.x >> 6);
        advances_[c] = g.advance;

        // The glyph's own block: one coverage byte per pixel of its box.
        // 1-bit bitmaps are widened, a set bit becoming full coverage. The
        // copy may have taken over the slot's bitmap: read it before the copy
        // goes.
        const FT_Bitmap& bm = face->glyph->bitmap;
        oneBit_ = bm.pixel_mode == FT_PIXEL_MODE_MONO;
        int gw = g.x1 - g.x0, gh = g.y1 - g.y0;
        // A space leaves here: its box is empty, but its advance is already stored, so it still
        // moves the pen.
        if (gw <= 0 || gh <= 0 || !bm.buffer || (!oneBit_ && bm.pixel_mode != FT_PIXEL_MODE_GRAY)) {
            FT_Done_Glyph(copy);
            continue;
        }
        g.pixels.assign(static_cast<size_t>(gw) * gh, 0);
        int rows = std::min<int>(gh, static_cast<int>(bm.rows));
        int width = std::min<int>(gw, static_cast<int>(bm.width));
        int pitch = std::abs(bm.pitch);
        for (int r = 0; r < rows; ++r) {
            // A negative pitch stores the bottom row first.
            const unsigned char* src =
                bm.buffer +
                static_cast<std::ptrdiff_t>(bm.pitch >= 0 ? r : bm.rows - 1 - r) * pitch;
            uint8_t* dst = g.pixels.data() + static_cast<size_t>(r) * gw;
            if (oneBit_) {
                // The leftmost pixel is the highest bit: pixel 10 is bit 0x20 of byte 1.
                for (int i = 0; i < width; ++i)
                    dst[i] = (src[i >> 3] & (0x80 >> (i & 7))) ? 255 : 0;
            } else {
                std::memcpy(dst, src, width);
            }
        }
        FT_Done_Glyph(copy);
    }
}

bool FontFTBitmap::drawable() const {
    // The halo cell is two pixels larger each way, so when it fits, the glyph cell fits too.
    return cellsFit(cellWidth_ + 2, cellHeight_ + 2, largestAtlas) && cellWidth_ > 0 &&
           cellHeight_ > 0;
}

namespace {

GLuint uploadAlpha(const std::vector<uint8_t>& block, int width, int height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // The rows are packed without padding, while OpenGL by default expects each row to start on a
    // 4-byte boundary.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA8, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 block.data());
    return texture;
}

}  // namespace

void FontFTBitmap::buildAtlases() {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    int largest = std::min<int>(std::max<int>(max_size, 64), largestAtlas);
    const int cw = std::max(cellWidth_, 1), ch = std::max(cellHeight_, 1);

    // Glyph atlas. A cell that falls outside a texture too small for the
    // font (a context whose largest texture is under the usual 1024) stays
    // empty: that glyph is not drawn.
    AtlasSize gs = chooseAtlasSize(cw, ch, largest);
    glyphWidth_ = gs.width;
    glyphHeight_ = gs.height;
    std::vector<uint8_t> block(static_cast<size_t>(gs.width) * gs.height, 0);
    int columns = std::max(gs.width / cw, 1);
    for (int i = 0; i < 256; ++i) {
        const Glyph& g = glyphs_[i];
        int gw = g.x1 - g.x0, gh = g.y1 - g.y0;
        // Glyphs sit at the top left of their cells, in code order. Cells of 10 x 10 in a width of
        // 1024 make 102 columns, so code 200 goes to column 98 of row 1, at u = 980, v = 10.
        int u = (i % columns) * cw, v = (i / columns) * ch;
        if (g.pixels.empty() || v + gh > gs.height || u + gw > gs.width) continue;
        for (int r = 0; r < gh; ++r)
            std::memcpy(&block[static_cast<size_t>(v + r) * gs.width + u], &g.pixels[r * gw], gw);
    }
    glyphTexture_ = uploadAlpha(block, gs.width, gs.height);

    // Halo atlas: each glyph grown by one pixel along its rows, then along
    // the columns of the result.
    const int hw = cw + 2, hh = ch + 2;
    AtlasSize hs = chooseAtlasSize(hw, hh, largest);
    haloWidth_ = hs.width;
    haloHeight_ = hs.height;
    block.assign(static_cast<size_t>(hs.width) * hs.height, 0);
    int hcolumns = std::max(hs.width / hw, 1);
    std::vector<uint8_t> column;
    for (int i = 0; i < 256; ++i) {
        const Glyph& g = glyphs_[i];
        int gw = g.x1 - g.x0, gh = g.y1 - g.y0;
        int u = (i % hcolumns) * hw, v = (i / hcolumns) * hh;
        if (g.pixels.empty() || v + gh + 2 > hs.height || u + gw + 2 > hs.width) continue;
        uint8_t* cell = &block[static_cast<size_t>(v) * hs.width + u];
        for (int r = 0; r < gh; ++r)
            growRun(&g.pixels[r * gw], 1, gw, cell + static_cast<size_t>(r + 1) * hs.width, 1);
        // growRun must not read and write the same bytes, so each column is copied out before its
        // grown version overwrites it. This pass also fills the cell's first and last rows, which
        // the row pass left empty. A one-pixel glyph of coverage 90 ends as a 3 x 3 block of 90.
        column.resize(gh);
        for (int c = 0; c < gw + 2; ++c) {
            for (int r = 0; r < gh; ++r)
                column[r] = cell[static_cast<size_t>(r + 1) * hs.width + c];
            growRun(column.data(), 1, gh, cell + c, hs.width);
        }
    }
    haloTexture_ = uploadAlpha(block, hs.width, hs.height);
}

void FontFTBitmap::drawQuads(std::string_view text, float x, float y, bool halo) {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    // Building comes before the bind below because uploading binds textures of its own, and before
    // glBegin because uploads are not allowed inside it. A glyph texture of 0 means the atlases
    // are not built yet.
    if (glyphTexture_ == 0) buildAtlases();
    glBindTexture(GL_TEXTURE_2D, halo ? haloTexture_ : glyphTexture_);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With an alpha-only texture, GL_REPLACE takes the alpha from the glyph and keeps the current
    // red, green and blue, so the text appears in the caller's colour.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    const int grow = halo ? 1 : 0;
    const int cw = std::max(cellWidth_, 1) + 2 * grow, ch = std::max(cellHeight_, 1) + 2 * grow;
    const float W = static_cast<float>(halo ? haloWidth_ : glyphWidth_);
    const float H = static_cast<float>(halo ? haloHeight_ : glyphHeight_);
    const int columns = std::max(static_cast<int>(W) / cw, 1);
    float pen = x;
    glBegin(GL_QUADS);
    for (char ch_ : text) {
        const Glyph& g = glyphs_[static_cast<unsigned char>(ch_)];
        int b = static_cast<unsigned char>(ch_);
        int gw = g.x1 - g.x0 + 2 * grow, gh = g.y1 - g.y0 + 2 * grow;
        float u = static_cast<float>((b % columns) * cw),
              v = static_cast<float>((b / columns) * ch);
        if (!g.pixels.empty() && v + gh <= H) {
            float left = pen + g.x0 - grow, right = pen + g.x1 + grow;
            float bottom = y + g.y0 - grow, top = y + g.y1 + grow;
            // Texture rows run from the glyph's top downwards while window y grows upwards, so the
            // bottom edge takes the larger v.
            glTexCoord2f(u / W, (v + gh) / H);
            glVertex2f(left, bottom);
            glTexCoord2f(u / W, v / H);
            glVertex2f(left, top);
            glTexCoord2f((u + gw) / W, v / H);
            glVertex2f(right, top);
            glTexCoord2f((u + gw) / W, (v + gh) / H);
            glVertex2f(right, bottom);
        }
        // The pen moves even when no quad was drawn, by the same whole-pixel advance that
        // charWidth returns, so drawn and measured widths agree.
        pen += g.advance;
    }
    glEnd();
    glPopAttrib();
}

void FontFTBitmap::draw(std::string_view text, float x, float y) {
    drawQuads(text, x, y, false);
}

void FontFTBitmap::drawHalo(std::string_view text, float x, float y) {
    drawQuads(text, x, y, true);
}

// ---------------------------------------------------------------- FontFileTable

bool operator<(const FontFileTable::Key& a, const FontFileTable::Key& b) {
    // Size is part of the order so that a file's row, with size 0, and the fonts made from it,
    // with their pixel size, can share one map. A NaN size would break the ordering; create
    // declines it before building a key.
    return std::tie(a.family, a.style, a.kind, a.size) <
           std::tie(b.family, b.style, b.kind, b.size);
}

FontFileTable::~FontFileTable() {
    clear();
}

void FontFileTable::clear() {
    // Closes faces still open but leaves the fonts alone, since callers may hold pointers to them.
    for (auto& [key, entry] : entries_)
        if (entry.face) FT_Done_Face(entry.face);
    entries_.clear();
}

void FontFileTable::scan(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        std::vector<std::string> names;
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* e = readdir(dir)) names.emplace_back(e->d_name);
            closedir(dir);
        }
        // readdir promises no order; sorting makes it repeatable which file wins when two share a
        // key.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::string path = folder + "/" + name;
            struct stat st;
            if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
            FT_Face face = nullptr;
            if (FT_New_Face(library_, path.c_str(), 0, &face) != 0) continue;
            // A face without a family name cannot be asked for; it is left out.
            if (face->family_name && *face->family_name) {
                int style = ((face->style_flags & FT_STYLE_FLAG_BOLD) ? FONT_BOLD : 0) |
                            ((face->style_flags & FT_STYLE_FLAG_ITALIC) ? FONT_ITALIC : 0);
                int kind = FT_IS_SCALABLE(face) ? FONT_OUTLINE : FONT_BITMAP;
                // Only the path is kept; create opens the file again when a font is wanted.
                entries_[Key{face->family_name, style, kind, 0}] = Entry{path, nullptr, nullptr};
            }
            FT_Done_Face(face);
        }
    }
}

const FontFileTable::Entry* FontFileTable::find(const Key& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

FontFTBitmap* FontFileTable::create(const std::string& name, int style, float size) {
    if (!(size > 0) || size > largestSize) return nullptr;  // 0, negative, NaN, huge
    auto cached = entries_.find(Key{name, style, FONT_BITMAP, size});
    if (cached != entries_.end()) return cached->second.font;

    // A bitmap file is preferred to an outline one. Family and style must match exactly; a null
    // result lets the registry ask its next creator.
    auto row = entries_.find(Key{name, style, FONT_BITMAP, 0});
    if (row == entries_.end()) row = entries_.find(Key{name, style, FONT_OUTLINE, 0});
    if (row == entries_.end()) return nullptr;
    Entry& file = row->second;
    if (!file.face && FT_New_Face(library_, file.path.c_str(), 0, &file.face) != 0) {
        file.face = nullptr;
        // The file is not tried again. If this was a bitmap row, the next request can reach the
        // outline row of the same family and style. The reference file dies with the row.
        entries_.erase(row);
        return nullptr;
    }
    // The fraction is dropped: 12.5 renders at 12 pixels, though it is kept as a separate font
    // from 12. On failure the face stays open in its row, for the next request or for clear.
    if (FT_Set_Pixel_Sizes(file.face, 0, static_cast<FT_UInt>(size)) != 0) return nullptr;
    FontFTBitmap* font = new (NoGC) FontFTBitmap(file.face, name, style, size);
    FT_Done_Face(file.face);
    file.face = nullptr;
    if (!font->drawable()) {
        delete font;
        return nullptr;
    }
    // Stored as FONT_BITMAP even when made from an outline file, because that is the key looked up
    // first. Inserting into a std::map leaves the reference file valid.
    entries_[Key{name, style, FONT_BITMAP, size}] = Entry{file.path, nullptr, font};
    return font;
}

// ---------------------------------------------------------------- FontFTCreator

FontFTCreator* FontFTCreator::instance_ = nullptr;
FT_Library FontFTCreator::library_ = nullptr;

void FontFTCreator::registerCreator() {
    if (instance_) return;
    FT_Library library = nullptr;
    // If FreeType does not start, nothing joins the chain and requests go to the other creators.
    if (FT_Init_FreeType(&library) != 0) return;
    library_ = library;
    instance_ = new (NoGC) FontFTCreator(library);
}

std::vector<std::string> FontFTCreator::fontFolders() {
    std::vector<std::string> folders;
    if (!FcInit()) return folders;
    if (FcStrList* list = FcConfigGetFontDirs(nullptr)) {
        while (FcChar8* dir = FcStrListNext(list))
            folders.emplace_back(reinterpret_cast<const char*>(dir));
        FcStrListDone(list);
    }
    return folders;
}

FontFTCreator::FontFTCreator(FT_Library library) : table_(library) {
    table_.scan(fontFolders());
}

FontFTCreator::~FontFTCreator() {
    // Faces must be closed while the library still exists. The table's own destructor runs only
    // after this body, and then finds the map empty.
    table_.clear();
    FT_Done_FreeType(library_);
    library_ = nullptr;
    instance_ = nullptr;
}

Font* FontFTCreator::create(const std::string& name, int style, float size) {
    return table_.create(name, style, size);
}

}  // namespace lumara
