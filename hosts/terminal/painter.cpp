/*
 * Turns a palette-indexed screen into escape sequences for the terminal. The constructor settles
 * the form of drawing and the colours once; fit() then sizes a chafa canvas to the terminal and
 * works out which screen pixels fall under each cell. paint() needs that canvas, so fit() has to
 * run before it. It fills the canvas by half blocks or by handing chafa the whole RGB picture, and
 * gathers all output in one string before writing.
 */
#include "painter.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../../src/core/palette.h"
#include "../../src/core/texts.h"
#include "../../src/run/status.h"
#include "termmode.h"

std::string statusline(const runstatus& st, int width)
{
    return statusfit(st, width);
}

void markmachine(uint8_t* pix, const runstatus& st)
{
    // r is the larger of the two distances, so r of 4 or 5 gives a square ring 11 pixels across
    // with the inner 7 by 7 left as it was. Near an edge st.x + dx can be negative or past the
    // width, hence foldrem on both coordinates.
    for (int dy = -5; dy <= 5; dy++)
        for (int dx = -5; dx <= 5; dx++) {
            int r = std::max(std::abs(dx), std::abs(dy));
            if (r >= 4)
                pix[foldrem(st.y + dy, scrh) * scrw + foldrem(st.x + dx, scrw)] = 15;
        }
}

painter::painter(hostoptions::drawing drawing)
{
    // Detection goes by the environment variables alone, and the copy GLib returns is ours to
    // free.
    gchar** envp = g_get_environ();
    info = chafa_term_db_detect(chafa_term_db_get_default(), envp);
    g_strfreev(envp);
    // Kitty graphics win over sixels when both are known; with neither, pixmode keeps its default,
    // symbols.
    if (drawing == hostoptions::detect) {
        if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
            pixmode = CHAFA_PIXEL_MODE_KITTY;
        else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
            pixmode = CHAFA_PIXEL_MODE_SIXELS;
    } else if (drawing != hostoptions::blocks) {
        // Asked for by name: the sequences a guess did not find come from
        // chafa's fallback, which has them all.
        ChafaTermInfo* all = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
        chafa_term_info_supplement(info, all);
        chafa_term_info_unref(all);
        pixmode = drawing == hostoptions::kitty ? CHAFA_PIXEL_MODE_KITTY : CHAFA_PIXEL_MODE_SIXELS;
    }
    // Richest colour form first; a terminal with none of the three stays at plain foreground and
    // background.
    if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT))
        mode = CHAFA_CANVAS_MODE_TRUECOLOR;
    else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256))
        mode = CHAFA_CANVAS_MODE_INDEXED_240;
    else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_16))
        mode = CHAFA_CANVAS_MODE_INDEXED_16;
    // Graphics carry their own colours, so the text colour modes don't limit them. Half blocks
    // need two colours in a cell, which the plain mode can't give.
    if (pixmode != CHAFA_PIXEL_MODE_SYMBOLS)
        mode = CHAFA_CANVAS_MODE_TRUECOLOR;
    else
        halves = mode != CHAFA_CANVAS_MODE_FGBG;
    chafa_set_n_threads(1);  // the stepping thread keeps its core
    // Blocks and halves keep the pixel art's hard edges; no wide or
    // ambiguous-width symbols, which would break the rows apart.
    symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(symbols, static_cast<ChafaSymbolTags>(
        CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_SPACE |
        CHAFA_SYMBOL_TAG_SOLID));
    chafa_symbol_map_remove_by_tags(symbols, static_cast<ChafaSymbolTags>(
        CHAFA_SYMBOL_TAG_WIDE | CHAFA_SYMBOL_TAG_AMBIGUOUS));
}

painter::~painter()
{
    if (canvas)
        chafa_canvas_unref(canvas);
    chafa_symbol_map_unref(symbols);
    chafa_term_info_unref(info);
}

bool painter::fit()
{
    winsize ws {};
    // The fallback also keeps cols and rows above zero for the divisions below.
    if (ioctl(termfd(), TIOCGWINSZ, &ws) < 0 || ws.ws_col == 0 || ws.ws_row == 0) {
        ws.ws_col = 80;
        ws.ws_row = 24;
    }
    if (canvas && ws.ws_col == cols && ws.ws_row == rows)
        return false;
    cols = ws.ws_col;
    rows = ws.ws_row;
    int cellw = 0, cellh = 0;
    // Width over height of a cell, kept when the terminal reports no pixel size. Cells of 10 by 20
    // pixels give the same 0.5.
    float fontratio = 0.5f;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
        cellw = ws.ws_xpixel / cols;
        cellh = ws.ws_ypixel / rows;
        if (cellw > 0 && cellh > 0)
            fontratio = static_cast<float>(cellw) / static_cast<float>(cellh);
    }
    width = cols;
    height = rows > 1 ? rows - 1 : 1;  // the last row is the status line
    // width and height go in as the room available and come out as the picture's size with its
    // proportions kept, so everything below must use them after this call.
    chafa_calc_canvas_geometry(scrw, scrh, &width, &height, fontratio, TRUE, FALSE);
    // Terminal columns count from 1: a picture 60 wide in 80 columns starts at 20 / 2 + 1 = 11.
    left = (cols - width) / 2 + 1;

    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_canvas_mode(config, mode);
    chafa_canvas_config_set_pixel_mode(config, pixmode);
    chafa_canvas_config_set_geometry(config, width, height);
    if (cellw > 0 && cellh > 0)
        chafa_canvas_config_set_cell_geometry(config, cellw, cellh);
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    chafa_canvas_config_set_work_factor(config, 0.2f);
    if (canvas)
        chafa_canvas_unref(canvas);
    canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    // The cells come to life with a first drawing; after that they can be set.
    const uint8_t black[3] = {0, 0, 0};
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, black, 1, 1, 3);

    // One bound more than there are cells, so that cell i runs from xs[i] to xs[i + 1]; ys has two
    // steps per cell, for the upper and lower halves.
    xs.resize(static_cast<size_t>(width) + 1);
    ys.resize(2 * static_cast<size_t>(height) + 1);
    for (int i = 0; i <= width; i++)
        xs[i] = i * scrw / width;
    for (int i = 0; i <= 2 * height; i++)
        ys[i] = i * scrh / (2 * height);
    return true;
}

// The mean colour of screen columns x0..x1-1, rows y0..y1-1 (at least one pixel),
// packed as 0xRRGGBB.
uint32_t painter::average(const uint8_t* pix, int x0, int x1, int y0, int y1)
{
    // With more cells than pixels, neighbouring bounds coincide; widening them keeps n below from
    // being zero.
    if (x1 <= x0)
        x1 = x0 + 1;
    if (y1 <= y0)
        y1 = y0 + 1;
    unsigned r = 0, g = 0, b = 0;
    for (int y = y0; y < y1; y++) {
        const uint8_t* row = pix + y * scrw;
        for (int x = x0; x < x1; x++) {
            const uint8_t* c = vgapalette[row[x]];
            r += c[0];
            g += c[1];
            b += c[2];
        }
    }
    unsigned n = static_cast<unsigned>((x1 - x0) * (y1 - y0));
    return (r / n) << 16 | (g / n) << 8 | (b / n);
}

void painter::drawhalves(const uint8_t* pix)
{
    for (int cy = 0; cy < height; cy++) {
        for (int cx = 0; cx < width; cx++) {
            uint32_t top = average(pix, xs[cx], xs[cx + 1], ys[2 * cy], ys[2 * cy + 1]);
            uint32_t bottom = average(pix, xs[cx], xs[cx + 1], ys[2 * cy + 1], ys[2 * cy + 2]);
            // The foreground colour fills the upper half of this symbol and the background the
            // lower.
            chafa_canvas_set_char_at(canvas, cx, cy, 0x2580);  // upper half block
            chafa_canvas_set_colors_at(canvas, cx, cy, static_cast<int>(top),
                                       static_cast<int>(bottom));
        }
    }
}

void painter::moveto(int row, int col)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row, col);
    out += buf;
}

void painter::paint(const uint8_t* pix, const runstatus& st, bool clear)
{
    if (halves) {
        drawhalves(pix);
    } else {
        for (int i = 0; i < scrsize; i++) {
            const uint8_t* c = vgapalette[pix[i]];
            rgb[3 * i] = c[0];
            rgb[3 * i + 1] = c[1];
            rgb[3 * i + 2] = c[2];
        }
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, rgb, scrw, scrh, scrw * 3);
    }
    GString* text = chafa_canvas_print(canvas, info);

    out.clear();
    // Attributes are reset first, since many terminals erase with the current background colour.
    if (clear)
        out += "\x1b[0m\x1b[2J";
    if (pixmode == CHAFA_PIXEL_MODE_SYMBOLS) {
        // Row by row, each put in place: raw mode turns no newline into a return.
        const char* p = text->str;
        const char* end = text->str + text->len;
        for (int row = 1; p < end && row <= height; row++) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
            // The last row may end without a newline.
            if (!nl)
                nl = end;
            moveto(row, left);
            out.append(p, nl);
            p = nl + 1;
        }
    } else {
        moveto(1, left);
        out.append(text->str, text->len);
    }
    g_string_free(text, TRUE);
    moveto(height + 1, 1);
    out += "\x1b[0m";
    out += statusline(st, cols - 1);  // the last column would wrap
    // Erases what a longer status line left behind.
    out += "\x1b[K";
    // Output made while the terminal is not active is dropped, not kept for later.
    if (termactive())
        termwrite(out.data(), out.size());
}
