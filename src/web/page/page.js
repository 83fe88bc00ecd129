// The page around the viewer: opens builds (carried in the page, picked, dropped or named by
// ?build=URL), turns the browser's keys and pointer into what the PC's keyboard and mouse
// driver deliver, shows the screen, beeps, prints, offers the clone as a download, and answers
// window.docview for tests and for pages that embed the viewer.
"use strict";
(() => {
  const WHEEL_NOTCH_PX = 100;  // what Chromium reports per notch of a wheel
  const BEEP_HZ = 880, BEEP_S = 0.15;

  const $ = (id) => document.getElementById(id);
  const canvas = $("screen"), frame = $("frame"), errorLine = $("error");
  // The focusable screen: the canvas under the text of its rows (screen.js).
  const screenBox = $("screen-box");
  let screen = null, unicodeOf = null;

  let module = null;
  // What the viewer's module says of the bridge (docview_bridge): the numbers of the events
  // queued for it, and the sizes of the screen, its pixels and the font.
  let bridgeInfo = null, EV = null, image = null;
  let events = [], waiter = null, waitTimer = null;
  let running = null;  // the promise of the viewer's run
  let current = null;  // { bytes, name } of the build shown
  let beepsHeard = 0, audio = null, wheelPx = 0, buttonsDown = 0;
  let inputAt = null;
  let pendingOpens = 0;  // opens asked for and not yet started: the screen shown is going
  // A run that fails inside the module (a trap or an abort: a RuntimeError) leaves the module
  // unusable, its stack half unwound, and its run's promise never settles: the failure ends
  // the run as far as the page goes (runFailed), and nothing is opened on the module again.
  let failure = null, runFailed = null;

  const api = {
    ready: false, ended: false, exitCode: null, error: null,
    firstDrawMs: null, inputToDrawMs: null, inputToFrameMs: null, frames: 0, runs: 0, beeps: 0, idle: false,
    printJobs: [], downloads: [],
    cells() {
      if (!module) return new Uint8Array(0);
      const at = module._docview_cells();
      return module.HEAPU8.slice(at, at + bridgeInfo.screenBytes);
    },
    cursor() {
      if (!module) return { row: 0, col: 0, visible: false };
      const at = module._docview_cursor() >> 2;
      const [row, col, visible] = module.HEAP32.subarray(at, at + 3);
      return { row, col, visible: visible !== 0 };
    },
    font() {
      const at = module._docview_font();
      return module.HEAPU8.slice(at, at + bridgeInfo.fontBytes);
    },
    open: (bytes, name) => openBuild(async (keep) => endOf(new Uint8Array(bytes), keep), name),
  };
  window.docview = api;

  // --- The screen --------------------------------------------------------------------------
  function startScreen() {
    const { rows, screenBytes, screenWidthPx, screenHeightPx } = bridgeInfo;
    screen = createDocviewScreen({
      box: screenBox, canvas, frame, textLayer: $("screen-text"), news: $("screen-news"),
      heading: $("title"), pictureW: screenWidthPx, pictureH: screenHeightPx, rows,
      cols: screenBytes / rows / 2,
      // The screen last shown, smaller: its RGBA bytes in the module's memory.
      shrink: (width, height) => new Uint8ClampedArray(module.HEAPU8.buffer,
                                                       module._docview_shrink(width, height),
                                                       width * height * 4),
    });
    // The screen's characters as Unicode; NUL shows as a blank.
    unicodeOf = Array.from({ length: 256 }, (_, b) =>
      (b === 0 ? " " : String.fromCodePoint(module._docview_unicode_of(b))));
  }
  // The rows of the screen as shown, as text.
  function screenRows() {
    const cells = api.cells(), rowBytes = cells.length / bridgeInfo.rows;
    return Array.from({ length: bridgeInfo.rows }, (_, row) => {
      let line = "";
      for (let at = row * rowBytes; at < (row + 1) * rowBytes; at += 2) line += unicodeOf[cells[at]];
      return line;
    });
  }

  // --- The bridge the viewer calls -------------------------------------------------------
  function wake() {
    if (!waiter) return;
    const resolve = waiter;
    waiter = null;
    api.idle = false;
    clearTimeout(waitTimer);
    resolve();
  }
  function push(kind, a = 0, b = 0) {
    events.push([kind, a, b]);
    wake();
  }
  const bridge = {
    wait(timeoutMs) {
      if (events.length) return Promise.resolve();
      return new Promise((resolve) => {
        waiter = resolve;
        // Idle: waiting for nothing but the page's next event.
        api.idle = timeoutMs < 0;
        if (timeoutMs >= 0) waitTimer = setTimeout(wake, timeoutMs);
      });
    },
    nextEvent: () => events.shift(),
    present(pixels, borderRgb, beeps) {
      image.data.set(module.HEAPU8.subarray(pixels, pixels + image.data.length));
      screen.show(image, screenRows());
      screen.name(document.title);
      frame.style.background = "#" + borderRgb.toString(16).padStart(6, "0");
      if (beeps > beepsHeard) beep();
      api.beeps += Math.max(0, beeps - beepsHeard);
      beepsHeard = beeps;
      const now = performance.now();
      if (inputAt !== null) {
        // From the browser's input event to this screen on the canvas, and to the frame that
        // shows it.
        const since = inputAt;
        api.inputToDrawMs = now - since;
        requestAnimationFrame(() => { api.inputToFrameMs = performance.now() - since; });
      }
      inputAt = null;
      if (api.firstDrawMs === null) api.firstDrawMs = now;
      api.frames++;
      api.ready = pendingOpens === 0;
      keepPosition(module._docview_top_line());
      showAnswers(module._docview_question() !== 0);
      followField();
    },
    print: (bytes) => printJob(bytes),
    download: (name, bytes) => download(name, bytes, "text/plain"),
  };

  function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
    api.downloads.push({ name, size: bytes.length });
  }

  function beep() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator(), gain = audio.createGain();
      tone.type = "square";
      tone.frequency.value = BEEP_HZ;
      gain.gain.value = 0.1;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + BEEP_S);
    } catch (e) { /* a page without sound shows the same screen */ }
  }

  // A print job as text: NUL shows as nothing, form feed starts a page, CR LF ends a line.
  function printText(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i++) {
      const b = bytes[i];
      if (b === 0x00) continue;
      if (b === 0x0D && bytes[i + 1] === 0x0A) { text += "\n"; i++; continue; }
      if (b === 0x0D || b === 0x0A) { text += "\n"; continue; }
      if (b === 0x0C) { text += "\f"; continue; }
      if (b === 0x09) { text += "\t"; continue; }
      text += String.fromCodePoint(module._docview_unicode_of(b));
    }
    return text;
  }
  function printJob(bytes) {
    const text = printText(bytes);
    api.printJobs.push(text);
    const area = $("print-job");
    area.replaceChildren(...text.split("\f").map((pageText) => {
      const pre = document.createElement("pre");
      pre.textContent = pageText;
      return pre;
    }));
    // The dialog blocks this page's script, so it opens once the viewer has gone back to
    // waiting. Meanwhile the print shows the job, not the whole document.
    document.body.classList.add("printing-job");
    setTimeout(() => {
      window.print();
      document.body.classList.remove("printing-job");
    }, 0);
  }

  // --- Keys and pointer ----------------------------------------------------------------------
  // The PC's keystroke for a key, which the viewer's module maps from the key's names and
  // modifiers: [kind, value] to queue, or null for a key that is the browser's.
  const keyNames = new TextEncoder();
  function pcKeystroke({ key, code = "", shiftKey = false, ctrlKey = false, altKey = false,
                         metaKey = false }) {
    const size = bridgeInfo.keyNameBytes, at = module._docview_key_names();
    [key, code].forEach((name, i) => {
      const room = module.HEAPU8.subarray(at + i * size, at + (i + 1) * size - 1);
      const { written } = keyNames.encodeInto(name, room);
      module.HEAPU8[at + i * size + written] = 0;
    });
    const stroke = module._docview_key(+shiftKey, +ctrlKey, +altKey, +metaKey);
    return stroke ? [module.HEAP32[stroke >> 2], module.HEAP32[(stroke >> 2) + 1]] : null;
  }

  function keyEvent(e) {
    if (!module || !running) return;
    if (e.target instanceof HTMLInputElement || e.target instanceof HTMLButtonElement) {
      if (e.key !== "Escape" && e.key !== "F1") return;
    }
    const stroke = pcKeystroke(e);
    if (!stroke) return;
    push(...stroke);
    inputAt = e.timeStamp;
    e.preventDefault();
  }
  document.addEventListener("keydown", keyEvent);

  const rowAt = (e) => {
    const box = canvas.getBoundingClientRect();
    const rows = bridgeInfo.rows;
    return Math.max(0, Math.min(rows - 1, Math.floor((e.clientY - box.top) * rows / box.height)));
  };
  // The browser's buttons 0, 1, 2 are left, middle, right; the driver's 0, 1, 2 left, right,
  // middle.
  const driverButton = (b) => (b === 0 ? 0 : b === 2 ? 1 : 2);
  // Whether the pointer is over the text the reader has selected: there the right button opens
  // the browser's menu (to copy it) instead of being the PC's.
  function overSelection(e) {
    const selection = window.getSelection();
    if (!selection || selection.isCollapsed || !selection.rangeCount) return false;
    return [...selection.getRangeAt(0).getClientRects()].some((r) =>
      e.clientX >= r.left && e.clientX <= r.right && e.clientY >= r.top && e.clientY <= r.bottom);
  }
  screenBox.addEventListener("mousedown", (e) => {
    if (e.button === 2 && overSelection(e)) return;
    screenBox.focus({ preventScroll: true });
    // With Shift the press selects the screen's text, as on any page; a selection not yet
    // begun begins where it is pressed (Firefox would extend nothing).
    if (e.shiftKey) {
      const selection = getSelection();
      const at = document.caretPositionFromPoint?.(e.clientX, e.clientY);
      if (at && (!selection.rangeCount || selection.isCollapsed)) {
        selection.collapse(at.offsetNode, at.offset);
      }
      return;
    }
    e.preventDefault();
    if (!module) return;
    buttonsDown |= 1 << e.button;
    inputAt = e.timeStamp;
    push(EV.press, driverButton(e.button), rowAt(e));
  });
  window.addEventListener("mouseup", (e) => {
    if (!(buttonsDown & (1 << e.button))) return;
    buttonsDown &= ~(1 << e.button);
    inputAt = e.timeStamp;
    push(EV.release, driverButton(e.button));
  });
  screenBox.addEventListener("mousemove", (e) => {
    if (buttonsDown && module) push(EV.drag, rowAt(e));
  });
  screenBox.addEventListener("contextmenu", (e) => { if (!overSelection(e)) e.preventDefault(); });
  screenBox.addEventListener("wheel", (e) => {
    e.preventDefault();
    if (!module) return;
    // Line and page deltas are whole notches; pixel deltas are added up, a notch per 100.
    if (e.deltaMode !== WheelEvent.DOM_DELTA_PIXEL) {
      if (e.deltaY) push(EV.wheel, Math.sign(e.deltaY));
      return;
    }
    wheelPx += e.deltaY;
    while (Math.abs(wheelPx) >= WHEEL_NOTCH_PX) {
      push(EV.wheel, Math.sign(wheelPx));
      wheelPx -= Math.sign(wheelPx) * WHEEL_NOTCH_PX;
    }
    inputAt = e.timeStamp;
  }, { passive: false });

  $("keys").addEventListener("click", (e) => {
    const b = e.target.closest("button");
    if (!b || !running) return;
    const stroke = pcKeystroke({ key: b.dataset.key, code: b.dataset.code,
                                 altKey: "alt" in b.dataset });
    if (stroke) push(...stroke);
    if ("field" in b.dataset) openField(b.dataset.field);
    else screenBox.focus({ preventScroll: true });
  });

  // --- The reading position ----------------------------------------------------------------
  // The top line shown is kept per document (keyed by its build's bytes) across a reload, a
  // fresh start and the adapter switch, and the address follows it as #line=N (1-based, none
  // for the first line), so that a link opens where the reader was.
  const POSITION_KEY = "docview-position:";
  let positionKey = null, shownTop = null;
  function buildKey(bytes) {
    let hash = 0x811C9DC5;  // FNV-1a, 32 bits
    for (let i = 0; i < bytes.length; i++) hash = Math.imul(hash ^ bytes[i], 0x01000193);
    return POSITION_KEY + bytes.length + "-" + (hash >>> 0).toString(16);
  }
  function storage() {
    try {
      return window.localStorage;
    } catch (e) {
      return null;  // storage refused: the position lives as long as the page
    }
  }
  function keptPosition(bytes) {
    positionKey = buildKey(bytes);
    shownTop = null;
    const kept = Number(storage()?.getItem(positionKey));
    return Number.isInteger(kept) && kept > 0 ? kept : 0;
  }
  function keepPosition(top) {
    if (top === shownTop || positionKey === null) return;
    shownTop = top;
    api.topLine = top;
    try {
      storage()?.setItem(positionKey, String(top));
    } catch (e) { /* full or refused: the address still holds it */ }
    // The first line needs no mark in the address.
    if (top > 0) history.replaceState(history.state, "", `#line=${top + 1}`);
    else if (location.hash) history.replaceState(history.state, "", location.href.split("#")[0]);
  }
  // The line the address asks for (#line=N), 0-based, or null.
  function linkedLine() {
    const match = /^#line=(\d+)$/.exec(location.hash);
    return match ? Math.max(0, Number(match[1]) - 1) : null;
  }

  // --- Touch and the reader's own controls ---------------------------------------------------
  // A swipe up is PgDn and a swipe down PgUp (a tap stays a click, which is PgDn too).
  const SWIPE_PX = 40;
  let touchStart = null;
  frame.addEventListener("touchstart", (e) => {
    touchStart = e.touches.length === 1 ? [e.touches[0].clientX, e.touches[0].clientY] : null;
  }, { passive: true });
  frame.addEventListener("touchend", (e) => {
    if (!touchStart || !running || e.changedTouches.length !== 1) return;
    const dx = e.changedTouches[0].clientX - touchStart[0];
    const dy = e.changedTouches[0].clientY - touchStart[1];
    touchStart = null;
    if (Math.abs(dy) < SWIPE_PX || Math.abs(dy) < Math.abs(dx)) return;
    e.preventDefault();  // no click follows
    const stroke = pcKeystroke({ key: dy < 0 ? "PageDown" : "PageUp" });
    inputAt = e.timeStamp;
    push(...stroke);
  });

  // Find and the page number through a real text input, so that a touch screen shows its
  // keyboard: each change is typed into the viewer's field, which takes what its rules allow
  // (followField shows what it took); Enter and Esc end both.
  const field = $("field");
  let fieldText = "", fieldKind = null, fieldStart = null;
  function openField(kind) {
    fieldKind = kind;
    fieldStart = null;
    field.value = fieldText = "";
    field.inputMode = kind === "page" ? "numeric" : "text";
    // What it asks for, said on it as well as to a screen reader: it opens empty.
    const asked = kind === "page" ? "Page number" : "Find";
    field.setAttribute("aria-label", asked);
    field.placeholder = asked;
    field.hidden = false;
    field.focus();
  }
  function closeField() {
    field.hidden = true;
    fieldKind = null;
    screenBox.focus({ preventScroll: true });
  }
  // Once the viewer has taken what was typed, the input shows what its field let in (a
  // character it refuses, or one past its length, is taken out again): the field echoes on the
  // status line up to the cursor, from where the cursor stood when it opened.
  function followField() {
    if (field.hidden || fieldKind === null) return;
    const statusRow = bridgeInfo.rows - 1, cursor = api.cursor();
    if (cursor.row !== statusRow) return;
    if (fieldStart === null) fieldStart = cursor.col - [...fieldText].length;
    const cells = api.cells(), rowAt = statusRow * bridgeInfo.rowBytes;
    let held = "";
    for (let col = fieldStart; col < cursor.col; col++) {
      held += String.fromCodePoint(module._docview_unicode_of(cells[rowAt + 2 * col]));
    }
    if (held !== field.value) field.value = held;
    fieldText = held;
  }
  field.addEventListener("input", () => {
    const next = field.value;
    let same = 0;
    while (same < fieldText.length && same < next.length && fieldText[same] === next[same]) same++;
    for (let i = [...fieldText.slice(same)].length; i > 0; i--) {
      push(...pcKeystroke({ key: "Backspace" }));
    }
    for (const ch of next.slice(same)) push(...pcKeystroke({ key: ch }));
    fieldText = next;
  });
  field.addEventListener("keydown", (e) => {
    if (e.key !== "Enter" && e.key !== "Escape") return;
    e.preventDefault();
    e.stopPropagation();
    push(...pcKeystroke({ key: e.key }));
    closeField();
  });
  field.addEventListener("blur", () => {
    field.hidden = true;
    fieldKind = null;
  });

  // Yes and No for the print and the clone question, while one is asked.
  const answers = $("answers");
  function showAnswers(shown) {
    answers.hidden = !shown;
  }
  answers.addEventListener("click", (e) => {
    const b = e.target.closest("button");
    if (!b || !running) return;
    push(...pcKeystroke({ key: b.dataset.answer }));
    screenBox.focus({ preventScroll: true });
  });

  // --- The document outside the screen -------------------------------------------------------
  // The browser's own Print prints the whole document as text, a page per screen; the tab is
  // named by its title; "Save as text" downloads it as UTF-8 with LF line ends.
  const SCREEN_LINES = 24;
  let documentText = "";
  function showDocument(text, name, carried) {
    documentText = text;
    const lines = text.split("\n");
    if (lines[lines.length - 1] === "") lines.pop();
    const pages = [];
    for (let i = 0; i < lines.length; i += SCREEN_LINES) {
      const pre = document.createElement("pre");
      pre.textContent = lines.slice(i, i + SCREEN_LINES).join("\n");
      pages.push(pre);
    }
    $("print-document").replaceChildren(...pages);
    // A web document carries the title docpack gave it; another build is named by its first
    // line that is not blank.
    if (carried) return;
    const title = lines.map((line) => line.replace(/\s+/g, " ").trim()).find((line) => line);
    document.title = title || name;
  }
  $("save-text").addEventListener("click", () => {
    if (!current) return;
    const stem = current.name.replace(/\.[^.]*$/, "") || "document";
    download(`${stem}.txt`, new TextEncoder().encode(documentText), "text/plain;charset=utf-8");
  });

  // --- Opening builds ------------------------------------------------------------------------
  // An error line says to the reader what happened, then the technical reason (`line`, as
  // docview prints it, which api.error keeps). With no document shown yet, the dead screen and
  // its keys make way for it.
  function showError(line, reader = "") {
    api.error = line;
    errorLine.textContent = line ? (reader ? `${reader} (${line})` : line) : "";
    if (line && !current) $("page").classList.add("nothing-shown");
  }
  const NOT_A_DOCUMENT = "This file is not a docview document, or it is damaged.";
  const STOPPED = "The viewer stopped unexpectedly: reload the page to read on.";
  function failed(error) {
    if (failure || !window.WebAssembly || !(error instanceof WebAssembly.RuntimeError)) return;
    failure = `docview: the viewer stopped: ${error.message}`;
    showError(failure, STOPPED);
    if (runFailed) runFailed();
  }
  window.addEventListener("unhandledrejection", (e) => failed(e.reason));
  window.addEventListener("error", (e) => failed(e.error));
  const DAMAGED = "This file is damaged: part of it cannot be read.";

  // Of a file, docview reads all of a build, but only the end of a larger file, where a native
  // executable carries its build. Each reader gives { bytes, size } for the `keep` bytes it may
  // keep: an array, a picked or dropped file, a fetched one (kept as it arrives).
  const endOf = (bytes, keep) =>
    ({ bytes: bytes.subarray(Math.max(0, bytes.length - keep)), size: bytes.length });
  // A picked or dropped file; a web document (docpack build --html) gives the build it carries.
  const fileReader = (file) => async (keep) => {
    const head = new TextDecoder().decode(await file.slice(0, HTML_SNIFF_BYTES).arrayBuffer());
    if (/^\s*(<!doctype html|<html)/i.test(head) && file.size <= MAX_HTML_BYTES) {
      return endOf(carriedBuild(await file.text()), keep);
    }
    return {
      bytes: new Uint8Array(await file.slice(Math.max(0, file.size - keep)).arrayBuffer()),
      size: file.size,
    };
  };
  const HTML_SNIFF_BYTES = 512, MAX_HTML_BYTES = 16 << 20;
  // The build a web document carries, from its text.
  function carriedBuild(html) {
    const element = new DOMParser().parseFromString(html, "text/html")
      .getElementById("docview-build");
    if (!element) throw new ReaderError("This web page carries no docview document.", "no build in it");
    return carriedBytes(element);
  }
  function carriedBytes(element) {
    let bytes;
    try {
      bytes = base64Bytes(element.textContent);
    } catch (e) {
      throw new ReaderError(DAMAGED, "the build it carries is not base64");
    }
    // docpack carries the build compressed (data-packing="deflate").
    if (element.dataset.packing !== "deflate") return bytes;
    try {
      return window.docviewLoader.inflate(bytes);
    } catch (e) {
      throw new ReaderError(DAMAGED, `the build it carries is cut short (${e.message})`);
    }
  }
  // A failure with a sentence for the reader and the technical reason.
  class ReaderError extends Error {
    constructor(reader, reason) {
      super(reason);
      this.reader = reader;
    }
  }
  const responseReader = (response) => async (keep) => {
    const reader = response.body.getReader();
    const chunks = [];
    let kept = 0, size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      kept += value.length;
      size += value.length;
      while (kept - chunks[0].length >= keep) kept -= chunks.shift().length;
    }
    const bytes = new Uint8Array(kept);
    chunks.reduce((at, chunk) => { bytes.set(chunk, at); return at + chunk.length; }, 0);
    return { bytes: endOf(bytes, keep).bytes, size };
  };

  // Opens are queued behind the viewer's module, so that a second open made while the first
  // still waits for the running viewer to end cannot start a build beside it. From the open
  // on, `ready` waits for the new build's first screen.
  let moduleLoaded = null;
  let opening = new Promise((resolve) => { moduleLoaded = resolve; });
  // A file is read and checked first; only a build that opens ends the one running, so that a
  // refused file leaves the document on the screen as it was, with the error line under it.
  // `startLine` (0-based) is the line to open at; by default the one kept for the build.
  function openBuild(read, name, startLine = null) {
    pendingOpens++;
    api.ready = false;
    opening = opening.then(async () => {
      let file = null;
      try {
        file = { ...(await read(module._docview_file_tail_bytes())), name };
      } catch (e) {
        if (e instanceof ReaderError) showError(`docview: ${name}: ${e.message}`, e.reader);
        else showError(`docview: ${name}: cannot read: ${e.message}`, "This file cannot be read.");
        return;
      } finally {
        pendingOpens--;
        api.ready = pendingOpens === 0 && running !== null;
      }
      if (failure) {
        showError(failure, STOPPED);
        return;
      }
      const error = check(file);
      if (error) {
        showError(error, NOT_A_DOCUMENT);
        return;
      }
      api.ready = false;
      if (running) {
        push(EV.stop);
        await running;
        if (failure) return;
      }
      current = file;
      const kept = keptPosition(file.bytes);
      start(startLine ?? kept);  // `running` is set before it returns
    });
    return opening;
  }
  function openAgain(startLine = null) {
    const shown = current;
    if (shown) openBuild(async () => shown, shown.name, startLine);
  }

  // Checks the file with the viewer's module, which keeps it for the next run; the error line
  // docview prints for it, or null. The viewer may be running meanwhile: the module's exports
  // are called directly, as a ccall would wait for the running one.
  function check({ bytes, size, name }) {
    module.HEAPU8.set(bytes, module._docview_build_buffer(bytes.length));
    const utf8 = new TextEncoder().encode(name);
    const at = module._docview_name_buffer(utf8.length + 1);
    module.HEAPU8.set(utf8, at);
    module.HEAPU8[at + utf8.length] = 0;
    return cString(module._docview_check(size));
  }
  function cString(at) {
    if (!at) return null;
    const end = module.HEAPU8.indexOf(0, at);
    return new TextDecoder().decode(module.HEAPU8.subarray(at, end));
  }

  async function start(startLine) {
    api.ready = false;
    api.ended = false;
    api.exitCode = null;
    $("ended").classList.remove("shown");
    showError(null);
    $("page").classList.remove("nothing-shown", "ended");
    events = [];
    beepsHeard = 0;
    const mono = $("mono").checked ? 1 : 0;
    api.runs++;
    // The run goes as far as its first screen, and then waits for input: the screen takes the
    // focus once it is drawn, as focusing it first would lay the page out once more before it.
    running = Promise.race([
      module.ccall("docview_run", "number", ["number", "number"], [mono, startLine],
                   { async: true }),
      new Promise((resolve) => { runFailed = () => resolve(null); }),
    ]);
    screenBox.focus({ preventScroll: true });
    showDocument(cString(module._docview_document_text()), current.name, current.carried);
    const code = await running;
    running = runFailed = null;
    api.idle = false;
    showAnswers(false);
    if (code !== null && code >= 0) {
      // The viewer ended by itself; a stopped one makes way for the next build.
      api.exitCode = code;
      api.ended = true;
      $("ended").classList.add("shown");
      $("page").classList.add("ended");
      $("continue").focus();
    }
  }

  $("continue").addEventListener("click", () => { if (!running) openAgain(); });
  $("restart").addEventListener("click", () => { if (!running) openAgain(0); });
  $("mono").addEventListener("change", () => openAgain());
  $("picker").addEventListener("change", (e) => {
    const file = e.target.files[0];
    if (file) openBuild(fileReader(file), file.name);
  });
  const page = $("page");
  page.addEventListener("dragover", (e) => { e.preventDefault(); page.classList.add("dropping"); });
  page.addEventListener("dragleave", () => page.classList.remove("dropping"));
  page.addEventListener("drop", (e) => {
    e.preventDefault();
    page.classList.remove("dropping");
    const file = e.dataTransfer.files[0];
    if (file) openBuild(fileReader(file), file.name);
  });

  const { base64Bytes } = window.docviewLoader;

  // A build named by ?build= comes from the page's own origin: a relative URL, or an absolute
  // one of that origin. A page of no origin (file://) takes relative URLs only.
  function ownSite(url) {
    let target;
    try {
      target = new URL(url, location.href);
    } catch (e) {
      return false;
    }
    if (location.origin !== "null") return target.origin === location.origin;
    return target.protocol === location.protocol && !/^\s*([a-z][a-z\d+.-]*:|[\\/]{2})/i.test(url);
  }

  async function firstBuild() {
    const carried = $("docview-build");
    const startLine = linkedLine();
    if (carried) {
      return openBuild(async (keep) => ({ ...endOf(carriedBytes(carried), keep), carried: true }),
                       carried.dataset.name, startLine);
    }
    const url = new URLSearchParams(location.search).get("build");
    if (!url) return;
    let name = url.split(/[/?#]/).filter(Boolean).pop() || url;
    try {
      name = decodeURIComponent(name);
    } catch (e) { /* not an escaped name: shown as written */ }
    if (!ownSite(url)) {
      showError(`docview: ${name}: not opened: ?build= opens only a build from this page's own site`);
      return;
    }
    try {
      const response = await fetch(url);
      if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
      return openBuild(responseReader(response), name, startLine);
    } catch (e) {
      showError(`docview: ${name}: cannot fetch: ${e.message}`, "The document cannot be fetched.");
    }
  }

  // The viewer's WebAssembly, carried compressed, compiled and started at once: the module is
  // ready, and the first build's first screen drawn, before the page's load event.
  // It is unpacked and compiled before the module starts, so that a damaged one is told here
  // rather than lost inside the module's start.
  let compiled = null;
  function instantiateWasm(imports, receive) {
    const instance = new WebAssembly.Instance(compiled, imports);
    receive(instance, compiled);
    return instance.exports;
  }

  if (new URLSearchParams(location.search).get("adapter") === "mono") $("mono").checked = true;
  Promise.resolve()
    .then(() => { compiled = new WebAssembly.Module(window.docviewLoader.unpack("docview-wasm")); })
    .then(() => createDocviewModule({ docviewPage: bridge, instantiateWasm }))
    .then((m) => {
      module = m;
      bridgeInfo = JSON.parse(m.ccall("docview_bridge", "string", [], []));
      EV = bridgeInfo.events;
      image = new ImageData(bridgeInfo.screenWidthPx, bridgeInfo.screenHeightPx);
      startScreen();
      moduleLoaded();
      firstBuild();
    })
    .catch((e) => {
      // A browser without WebAssembly cannot run the viewer; with it, a viewer that does not
      // unpack or compile is a damaged file.
      if (!window.WebAssembly) {
        showError(`docview: the viewer cannot start in this browser: ${e.message}`,
                  "The viewer cannot start in this browser.");
      } else {
        showError(`docview: the viewer it carries is damaged: ${e.message}`, DAMAGED);
      }
    });
})();
