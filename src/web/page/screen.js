// The PC's screen on the page. The viewer paints a 640x400 picture; it is scaled to the space
// the page has (all 80 columns in view, the aspect kept) onto a canvas whose backing store is
// the device's own pixels: by a whole factor with whole pixels where the scale is whole, below
// the picture's size averaged over each device pixel, and else blown up to the next whole
// factor and smoothed down to the size, so that no glyph row or column is dropped and strokes
// stay even at any zoom. Over the canvas lie the screen's rows as text (transparent,
// selectable, found by find in page, read by screen readers), and a polite live region says
// what each new screen brought: a page's first lines, a window, a prompt.
"use strict";
// eslint-disable-next-line no-unused-vars
function createDocviewScreen({ box, canvas, frame, textLayer, news, heading, pictureW,
                               pictureH, rows, cols, shrink }) {
  const ASPECT = pictureW / pictureH;
  const PAGE_PADDING_PX = 12;     // the page's margin round the screen, CSS pixels
  const BORDER_MAX_PX = 20;       // the PC's border round the screen, at its widest
  const BORDER_SHARE = 1 / 32;    // ... and as a share of the screen's width
  // A scale this close below a whole one is drawn at the whole one, whole-pixel sharp.
  const SNAP_SHARE = 0.1;
  const LOW_SHARE = 0.6;
  // Lengths in whole CSS pixels: Chromium resamples a canvas whose box is not (its layout
  // holds 64ths of a pixel, but a replaced element's box is painted snapped).
  const LAYOUT_UNITS = 1;
  const MAX_EXACT_STEPS = 200;   // device pixels given up at most for an exact size
  const MAX_POSITION_STEPS = 4;   // ... or moved at most for an exact position
  const NEWS_PAGE_LINES = 3;      // lines of a new page that the live region reads out
  const BOX_DRAWING = /[\u2500-\u257f\u2580-\u259f]/g;
  const WINDOW_CORNERS = "┌╔";

  const picture = document.createElement("canvas");
  picture.width = pictureW;
  picture.height = pictureH;
  const pictureContext = picture.getContext("2d");
  const blownUp = document.createElement("canvas");  // the picture at a whole factor
  const context = canvas.getContext("2d");
  const rowElements = Array.from({ length: rows }, () => document.createElement("div"));
  textLayer.replaceChildren(...rowElements);
  let shownRows = new Array(rows).fill("");
  let fitted = null;  // { devicePx, cssPx, factor } of the canvas as last laid out
  let painted = false;
  let shownImage = null;     // the viewer's last picture
  let pictureShown = false;  // ... and whether `picture` holds it yet

  // The screen's CSS width for the space the page has: the window's width less the margins,
  // and, so that the page's controls stay in view, its height less theirs.
  function screenCssWidth() {
    const page = document.documentElement;
    const border = Math.min(BORDER_MAX_PX, Math.round(page.clientWidth * BORDER_SHARE));
    const others = box.closest("main").getBoundingClientRect().height -
      frame.getBoundingClientRect().height;
    const wide = page.clientWidth - 2 * (PAGE_PADDING_PX + border);
    const high = (window.innerHeight - others - 2 * (PAGE_PADDING_PX + border)) * ASPECT;
    // A window too low for the screen and the controls (a landscape phone, a large zoom)
    // keeps most of the width and scrolls.
    return { border, width: Math.max(cols, Math.min(wide, Math.max(high, wide * LOW_SHARE))) };
  }

  // Lays the screen out for the window as it is now; redraws when its size changed.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const { border, width } = screenCssWidth();
    let devicePx = Math.floor(width * ratio);
    const whole = Math.floor(devicePx / pictureW);
    if (whole >= 1 && devicePx - whole * pictureW <= SNAP_SHARE * devicePx) devicePx = whole * pictureW;
    devicePx = laidOutExactly(devicePx, ratio);
    const deviceH = Math.round(devicePx / ASPECT);
    const factor = devicePx / pictureW;
    frame.style.padding = `${border}px`;
    canvas.style.width = `${devicePx / ratio}px`;
    canvas.style.height = `${deviceH / ratio}px`;
    // Centred, and on a whole device pixel, or the browser would resample the canvas.
    const onDevicePixel = (css) => {
      // Of the device pixels near, one that the layout also holds exactly.
      const near = Math.round(css * ratio);
      for (let i = 0; i <= 2 * MAX_POSITION_STEPS; i++) {
        const step = i % 2 ? (i + 1) / 2 : -i / 2;
        if (exact((near + step) / ratio)) return (near + step) / ratio;
      }
      return near / ratio;
    };
    const left = onDevicePixel((document.documentElement.clientWidth - devicePx / ratio) / 2);
    frame.style.marginLeft = `${left - border - PAGE_PADDING_PX}px`;
    frame.style.marginTop = `${onDevicePixel(PAGE_PADDING_PX + border) - border - PAGE_PADDING_PX}px`;
    if (fitted && fitted.devicePx === devicePx && fitted.ratio === ratio) return;
    fitted = { devicePx, deviceH, ratio, factor };
    canvas.width = devicePx;
    canvas.height = deviceH;
    const rowPx = deviceH / ratio / rows;
    textLayer.style.fontSize = `${rowPx * 0.8}px`;
    textLayer.style.lineHeight = `${rowPx}px`;
    // The rows' monospace text is stretched to the screen's width, so that a selection covers
    // the cells it holds.
    textLayer.style.transform = "";
    const natural = measureRow();
    textLayer.style.transform = natural > 0 ? `scaleX(${devicePx / ratio / natural})` : "";
    if (painted) draw();
  }

  // A CSS length the browser's layout holds exactly, so that the canvas is not resampled.
  const exact = (css) => Math.abs(css * LAYOUT_UNITS - Math.round(css * LAYOUT_UNITS)) < 1e-6;
  // The nearest width at most `devicePx` whose CSS width and height the layout holds exactly;
  // `devicePx` itself where none is near (a ratio such as 0.67).
  function laidOutExactly(devicePx, ratio) {
    for (let px = devicePx; px > devicePx - MAX_EXACT_STEPS && px > 0; px--) {
      if (px % 8 === 0 && exact(px / ratio) && exact(px * 5 / 8 / ratio)) return px;
    }
    return devicePx;
  }

  function measureRow() {
    const probe = document.createElement("span");
    probe.textContent = "M".repeat(cols);
    rowElements[0].append(probe);
    const width = probe.getBoundingClientRect().width;
    probe.remove();
    return width;
  }

  function draw() {
    const { devicePx, deviceH, factor } = fitted;
    // The viewer's module shrinks its own copy of the picture; the other scales take it from
    // the picture's canvas, filled only when they need it.
    if (factor >= 1 && !pictureShown) {
      pictureContext.putImageData(shownImage, 0, 0);
      pictureShown = true;
    }
    if (Number.isInteger(factor)) {
      context.imageSmoothingEnabled = false;
      context.drawImage(picture, 0, 0, devicePx, deviceH);
      return;
    }
    if (factor < 1) {
      // Below its own size the picture is averaged over each device pixel (a box filter, by
      // the viewer's module), so that every pixel row and column of every glyph counts, in both
      // browsers alike.
      context.putImageData(new ImageData(shrink(devicePx, deviceH), devicePx, deviceH), 0, 0);
      return;
    }
    const up = Math.ceil(factor);
    if (blownUp.width !== pictureW * up) {
      blownUp.width = pictureW * up;
      blownUp.height = pictureH * up;
    }
    const blownContext = blownUp.getContext("2d");
    blownContext.imageSmoothingEnabled = false;
    blownContext.drawImage(picture, 0, 0, blownUp.width, blownUp.height);
    // Blown up, the picture is smoothed down by less than half: the browser's bilinear
    // filter is the sharpest then.
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = "low";
    context.drawImage(blownUp, 0, 0, devicePx, deviceH);
  }

  // The rows of the cells as text, and what changed told to the live region.
  function showText(lines) {
    const before = shownRows;
    shownRows = lines;
    lines.forEach((line, row) => {
      if (line !== before[row]) rowElements[row].textContent = line;
    });
    if (before.every((line) => line === "")) return;  // the first screen: read as it stands
    const told = [...textAreaNews(before, lines), statusNews(before, lines)].filter(Boolean);
    if (told.length) news.textContent = told.join("\n");
  }

  const spoken = (text) => text.replace(BOX_DRAWING, " ").replace(/\s+/g, " ").trim();

  // The rows above the status line: a window that opened (its top left corner a box corner)
  // is read whole; anything else is a new page, of which the first lines are read.
  function textAreaNews(before, lines) {
    const area = lines.slice(0, rows - 1);
    const changed = area.map((line, row) => line !== before[row]);
    const top = changed.indexOf(true);
    if (top < 0) return [];
    let left = cols;
    area.forEach((line, row) => {
      if (!changed[row]) return;
      for (let c = 0; c < cols && c < left; c++) if (line[c] !== before[row][c]) left = c;
    });
    if (WINDOW_CORNERS.includes(area[top][left])) {
      const right = area[top].indexOf(area[top][left] === "╔" ? "╗" : "┐", left + 1);
      const window = [];
      for (let row = top; row < area.length && changed[row]; row++) {
        window.push(spoken(area[row].slice(left, right + 1)));
      }
      return window.filter(Boolean);
    }
    return area.map(spoken).filter(Boolean).slice(0, NEWS_PAGE_LINES);
  }

  // The status line: what changed in it, from the first changed cell on (a prompt, a message,
  // the field's typing).
  function statusNews(before, lines) {
    const now = lines[rows - 1], was = before[rows - 1];
    let first = 0;
    while (first < cols && now[first] === was[first]) first++;
    if (first === cols) return "";
    let last = cols - 1;
    while (now[last] === was[last]) last--;
    return spoken(now.slice(first, last + 1));
  }

  // Laid out again whenever the window's size or its device pixel ratio (the zoom) changes;
  // a change of ratio alone need not fire a resize.
  window.addEventListener("resize", () => fit());
  (function watchRatio() {
    matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`)
      .addEventListener("change", () => { fit(); watchRatio(); }, { once: true });
  })();
  new ResizeObserver(() => fit()).observe(document.documentElement);

  return {
    fit,
    // Paints the viewer's picture (ImageData) and puts its rows (strings) in the text layer.
    show(image, lines) {
      shownImage = image;
      pictureShown = false;
      if (!fitted) fit();
      painted = true;
      draw();
      showText(lines);
    },
    // The screen's name for assistive technology, and the page's heading: the document's
    // title.
    name(title) {
      if (box.getAttribute("aria-label") === title) return;
      box.setAttribute("aria-label", title);
      heading.textContent = title;
    },
  };
}
