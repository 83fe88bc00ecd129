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
  const context = canvas.getContext("2d");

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
      context.putImageData(image, 0, 0);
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
    },
    print: (bytes) => printJob(bytes),
    download(name, bytes) {
      const url = URL.createObjectURL(new Blob([bytes], { type: "text/plain" }));
      const link = document.createElement("a");
      link.href = url;
      link.download = name;
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
      api.downloads.push({ name, size: bytes.length });
    },
  };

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
    // waiting.
    setTimeout(() => window.print(), 0);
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
  canvas.addEventListener("mousedown", (e) => {
    canvas.focus();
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
  canvas.addEventListener("mousemove", (e) => {
    if (buttonsDown && module) push(EV.drag, rowAt(e));
  });
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());
  canvas.addEventListener("wheel", (e) => {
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
    canvas.focus();
  });

  // --- Opening builds ------------------------------------------------------------------------
  function showError(line) {
    api.error = line;
    errorLine.textContent = line || "";
  }

  // Of a file, docview reads all of a build, but only the end of a larger file, where a native
  // executable carries its build. Each reader gives { bytes, size } for the `keep` bytes it may
  // keep: an array, a picked or dropped file, a fetched one (kept as it arrives).
  const endOf = (bytes, keep) =>
    ({ bytes: bytes.subarray(Math.max(0, bytes.length - keep)), size: bytes.length });
  const fileReader = (file) => async (keep) => ({
    bytes: new Uint8Array(await file.slice(Math.max(0, file.size - keep)).arrayBuffer()),
    size: file.size,
  });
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
  function openBuild(read, name) {
    pendingOpens++;
    api.ready = false;
    opening = opening.then(async () => {
      try {
        if (running) {
          push(EV.stop);
          await running;
        }
        current = { ...(await read(module._docview_file_tail_bytes())), name };
      } catch (e) {
        showError(`docview: ${name}: cannot read: ${e.message}`);
        return;
      } finally {
        pendingOpens--;
      }
      start();  // resolves when the viewer ends; `running` is set before it returns
    });
    return opening;
  }
  function openAgain() {
    const shown = current;
    if (shown) openBuild(async () => shown, shown.name);
  }

  async function start() {
    const { bytes, size, name } = current;
    const buffer = module._docview_build_buffer(bytes.length);
    module.HEAPU8.set(bytes, buffer);
    const error = module.ccall("docview_open", "string", ["string", "number"], [name, size]);
    api.ready = false;
    api.ended = false;
    api.exitCode = null;
    $("ended").classList.remove("shown");
    showError(error);
    if (error) return;
    events = [];
    beepsHeard = 0;
    const mono = $("mono").checked ? 1 : 0;
    canvas.focus();
    api.runs++;
    running = module.ccall("docview_run", "number", ["number"], [mono], { async: true });
    const code = await running;
    running = null;
    api.idle = false;
    if (code >= 0) {
      // The viewer ended by itself; a stopped one makes way for the next build.
      api.exitCode = code;
      api.ended = true;
      $("ended-text").textContent = `The viewer has ended (exit code ${code}).`;
      $("ended").classList.add("shown");
    }
  }

  $("restart").addEventListener("click", () => { if (!running) openAgain(); });
  $("mono").addEventListener("change", openAgain);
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
    if (carried) {
      const bytes = base64Bytes(carried.textContent);
      return openBuild(async (keep) => endOf(bytes, keep), carried.dataset.name);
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
      return openBuild(responseReader(response), name);
    } catch (e) {
      showError(`docview: ${name}: cannot fetch: ${e.message}`);
    }
  }

  // The viewer's WebAssembly, carried compressed, compiled and started at once: the module is
  // ready, and the first build's first screen drawn, before the page's load event.
  function instantiateWasm(imports, receive) {
    const compiled = new WebAssembly.Module(window.docviewLoader.unpack("docview-wasm"));
    const instance = new WebAssembly.Instance(compiled, imports);
    receive(instance, compiled);
    return instance.exports;
  }

  if (new URLSearchParams(location.search).get("adapter") === "mono") $("mono").checked = true;
  Promise.resolve()
    .then(() => createDocviewModule({ docviewPage: bridge, instantiateWasm }))
    .then((m) => {
      module = m;
      bridgeInfo = JSON.parse(m.ccall("docview_bridge", "string", [], []));
      EV = bridgeInfo.events;
      image = context.createImageData(bridgeInfo.screenWidthPx, bridgeInfo.screenHeightPx);
      moduleLoaded();
      firstBuild();
    })
    .catch((e) => showError(`docview: the viewer cannot start in this browser: ${e.message}`));
})();
