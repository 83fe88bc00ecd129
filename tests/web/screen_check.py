"""What the page's screen shows in a screenshot, checked against the cells: each cell's glyph in
its attribute's colours, scaled as the page scales the PC's 640x400 picture. At a whole scale
every device pixel is the glyph's pixel exactly; below 1, where the page averages the picture
over each device pixel itself, each device pixel is that average (nearest-pixel scaling, which
drops pixel rows and columns, is far from it); at a fractional scale above 1, where the browser
smooths, each cell must correlate with its own glyph averaged over its device pixels at least as
well as with any other glyph."""

import io

import numpy as np
from PIL import Image

GLYPH_W, GLYPH_H = 8, 16
ROWS, COLS = 25, 80
PICTURE_W, PICTURE_H = COLS * GLYPH_W, ROWS * GLYPH_H
# Below a scale of 1: how far a device pixel may be from the average over it (rounding).
AVERAGE_ROUNDING = 2
# Above 1, at a fractional scale: glyphs that correlate with the cell this little better than
# its own count as a tie (a browser that resamples the canvas once more blurs it further).
TIE_SHARE = 0.1


class Mismatch(Exception):
    pass


def picture(cells, font, look):
    """The 640x400 picture the cells make, RGB."""
    glyphs = np.unpackbits(np.frombuffer(bytes(font), np.uint8)).reshape(256, GLYPH_H, GLYPH_W)
    out = np.zeros((PICTURE_H, PICTURE_W, 3))
    for row in range(ROWS):
        for col in range(COLS):
            ch, attr = cells[row * COLS * 2 + col * 2], cells[row * COLS * 2 + col * 2 + 1]
            fg, bg, underline = look(attr)
            glyph = glyphs[ch].copy()
            if underline:
                glyph[14, :] = 1
            out[row * GLYPH_H:(row + 1) * GLYPH_H, col * GLYPH_W:(col + 1) * GLYPH_W] = \
                np.where(glyph[..., None] == 1, fg, bg)
    return out


def coverage(source_px, device_px, scale):
    """How much of each device pixel (rows) each source pixel (columns) covers."""
    edges = np.arange(source_px + 1) * scale
    starts, ends = np.arange(device_px)[:, None], np.arange(device_px)[:, None] + 1
    return np.clip(np.minimum(ends, edges[None, 1:]) - np.maximum(starts, edges[None, :-1]), 0, 1)


def pixels_of(png, viewport_w):
    """A screenshot's pixels (rows, columns, RGB) and its device pixels per CSS pixel."""
    shot = np.asarray(Image.open(io.BytesIO(png)).convert("RGB"), dtype=float)
    return shot, shot.shape[1] / viewport_w


def shown_screen(png, box, viewport_w, cells, font, look):
    """The screen's device pixels in the screenshot, and the scale from the picture to them.
    Where the browser paints the canvas can differ from its layout box by a device pixel
    (rounding); of the places a pixel either side, the one whose status line correlates best
    with the status line's picture is taken."""
    shot, ratio = pixels_of(png, viewport_w)
    left, top, width, height = (v * ratio for v in box)
    scale = width / PICTURE_W
    x, y, w, h = round(left), round(top), round(width), round(height)
    status = ROWS - 1
    want = picture(cells, font, look)[status * GLYPH_H:]
    down = coverage(PICTURE_H, h, scale)[:, status * GLYPH_H:]
    rows = slice(int(status * GLYPH_H * scale) + 1, h - 1)
    averaged = np.einsum("yY,xX,YXc->yxc", down[rows], coverage(PICTURE_W, w, scale), want,
                         optimize=True)
    best = None
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            if min(x + dx, y + dy) < 0 or y + dy + h > shot.shape[0] or x + dx + w > shot.shape[1]:
                continue
            region = shot[y + dy:y + dy + h, x + dx:x + dx + w]
            a, b = region[rows] - region[rows].mean(), averaged - averaged.mean()
            likeness = (a * b).sum() / (np.linalg.norm(a) * np.linalg.norm(b) or 1)
            if best is None or likeness > best[0]:
                best = (likeness, region)
    if best is None:
        raise Mismatch("the screen is not all in the screenshot")
    return best[1], scale


def check(png, box, viewport_w, cells, font, look, rows):
    """Raises Mismatch for the first cell of `rows` that the screenshot does not show right;
    returns the scale."""
    shown, scale = shown_screen(png, box, viewport_w, cells, font, look)
    if abs(scale - round(scale)) < 1e-3:
        scale = round(scale)
    expected = picture(cells, font, look)
    glyphs = np.unpackbits(np.frombuffer(bytes(font), np.uint8)).reshape(256, GLYPH_H, GLYPH_W)
    across = coverage(PICTURE_W, shown.shape[1], scale)
    whole = abs(scale - round(scale)) < 1e-6
    for row in rows:
        # The device pixel rows this text row touches, and how much of each its pixels cover.
        top = int(row * GLYPH_H * scale)
        bottom = min(shown.shape[0], int(np.ceil((row + 1) * GLYPH_H * scale)))
        down = coverage(PICTURE_H, shown.shape[0], scale)[top:bottom,
                                                           row * GLYPH_H:(row + 1) * GLYPH_H]
        band, want_row = shown[top:bottom], expected[row * GLYPH_H:(row + 1) * GLYPH_H]
        for col in range(COLS):
            fg, bg, _ = look(cells[row * COLS * 2 + col * 2 + 1])
            fg, bg = np.array(fg, float), np.array(bg, float)
            where = f"cell ({row}, {col}) at scale {scale:.3f}"
            if whole:
                k = round(scale)
                want = want_row[:, col * GLYPH_W:(col + 1) * GLYPH_W]
                device = band[:, col * GLYPH_W * k:(col + 1) * GLYPH_W * k]
                bad = np.abs(device - np.repeat(np.repeat(want, k, 0), k, 1)).max()
                if bad > 0:
                    raise Mismatch(f"{where}, a whole scale: a pixel is off by {bad:.0f}")
            elif scale < 1:
                averaged_like(band, down, across, want_row, col, where)
            elif (fg != bg).any():
                readable(band, down, across, glyphs, cells, row, col, fg, bg, where)
    return scale


def readable(band, down, across, glyphs, cells, row, col, fg, bg, where):
    """The cell's device pixels correlate best with its own glyph averaged over them (a
    smoothing filter's blur lowers the contrast, not the shape), or as well as with any
    other glyph, within TIE_SHARE."""
    span = across[:, col * GLYPH_W:(col + 1) * GLYPH_W]
    inside = np.where(span.sum(1) > 0.999)[0]
    rows_inside = np.where(down.sum(1) > 0.999)[0]
    shares = np.einsum("yY,xX,gYX->gyx", down[rows_inside], span[inside], glyphs, optimize=True)
    cell = band[rows_inside][:, inside]
    # The cell as a share of the way from its background to its foreground colour.
    shown = ((cell - bg) * (fg - bg)).sum(2) / ((fg - bg) ** 2).sum()
    flat = shares.reshape(len(shares), -1)
    flat = flat - flat.mean(1, keepdims=True)
    seen = shown.ravel() - shown.mean()
    norms = np.linalg.norm(flat, axis=1) * np.linalg.norm(seen)
    ch = cells[row * COLS * 2 + col * 2]
    if norms[ch] == 0:  # a blank glyph: the cell must be blank too
        if np.abs(seen).max() > 0.25:
            raise Mismatch(f"{where}: a blank glyph shows marks")
        return
    likeness = np.where(norms > 0, flat @ seen / np.where(norms > 0, norms, 1), -1)
    best = int(likeness.argmax())
    if likeness[ch] < likeness[best] - TIE_SHARE:
        raise Mismatch(f"{where}: the cell looks more like glyph {best:02X} than its own "
                       f"{ch:02X} ({likeness[best]:.2f} against {likeness[ch]:.2f})")


def averaged_like(band, down, across, want_row, col, where):
    """Below a scale of 1 the page averages the picture over each device pixel itself: each
    device pixel wholly inside the cell is that average, to the rounding."""
    span = across[:, col * GLYPH_W:(col + 1) * GLYPH_W]
    inside = np.where(span.sum(1) > 0.999)[0]
    rows_inside = np.where(down.sum(1) > 0.999)[0]
    want = np.einsum("yY,xX,YXc->yxc", down[rows_inside], span[inside],
                     want_row[:, col * GLYPH_W:(col + 1) * GLYPH_W], optimize=True)
    off = np.abs(band[rows_inside][:, inside] - want).max()
    if off > AVERAGE_ROUNDING:
        raise Mismatch(f"{where}: a device pixel is {off:.0f} off the glyph's average over it")
