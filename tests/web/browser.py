"""Headless browsers driven with real input events, behind one small interface: Chromium through
the DevTools protocol and Firefox ESR through WebDriver BiDi, both over python3-websocket.

    with launch("firefox") as browser:
        browser.navigate(url); browser.wait_for("window.docview && docview.ready")
        browser.key("PageDown"); browser.click(x, y); browser.screenshot()

Coordinates are CSS pixels of the viewport. evaluate() runs an expression in the page, awaits
it when it is a promise, and returns its value as JSON gives it."""

import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.request

import websocket

ALT = 1
CTRL = 2
SHIFT = 8
START_TIMEOUT_S = 30
WINDOW_W, WINDOW_H = 900, 700
BROWSERS = ("chromium", "firefox")


class Failure(Exception):
    pass


def launch(name, download_dir=None, firefox_prefs=None):
    """A fresh browser of that name with an empty profile; downloads land in download_dir.
    Firefox's profile takes firefox_prefs too (what it cannot change once it runs)."""
    if name == "chromium":
        return Chromium(download_dir)
    if name == "firefox":
        return Firefox(download_dir, firefox_prefs)
    raise Failure(f"no browser {name!r}: one of {', '.join(BROWSERS)}")


class Browser:
    """What both browsers offer the tests. Subclasses speak their protocol."""

    name = ""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix=f"docview-{self.name}-")
        self.process = None
        self.socket = None
        self.next_id = 0

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        try:
            if self.socket:
                self.socket.close()
        finally:
            if self.process:
                self.process.terminate()
                try:
                    self.process.wait(10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)

    def _send(self, message):
        """Sends one command and returns the reply with its id; events are dropped."""
        self.next_id += 1
        message["id"] = self.next_id
        self.socket.send(json.dumps(message))
        while True:
            reply = json.loads(self.socket.recv())
            if reply.get("id") == self.next_id:
                return reply

    def wait_for(self, expression, timeout_s=20):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.005)
        raise Failure(f"{self.name}: timed out waiting for {expression}")

    def click(self, x, y, button="left"):
        self.mouse("down", x, y, button)
        self.mouse("up", x, y, button)

    def element_centre(self, selector):
        return self.evaluate(f"(() => {{ const b = document.querySelector({json.dumps(selector)})"
                             ".getBoundingClientRect(); return [b.x + b.width / 2,"
                             " b.y + b.height / 2]; })()")


# --- Chromium ------------------------------------------------------------------------------
# What Chromium needs to know of a named key: its DOM key and its Windows key code.
CHROMIUM_KEYS = {
    "PageUp": 33, "PageDown": 34, "End": 35, "Home": 36, "ArrowLeft": 37, "ArrowUp": 38,
    "ArrowRight": 39, "ArrowDown": 40, "Escape": 27, "Enter": 13, "Backspace": 8, "Tab": 9,
    "Delete": 46, "Insert": 45, **{f"F{n}": 111 + n for n in range(1, 13)},
}
CHROMIUM_BUTTONS = {"left": 1, "right": 2, "middle": 4}


class Chromium(Browser):
    name = "chromium"

    def __init__(self, download_dir=None):
        super().__init__()
        command = [
            shutil.which("chromium") or "chromium", "--headless", "--disable-gpu",
            "--no-first-run", "--no-default-browser-check", "--disable-extensions",
            "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
            f"--user-data-dir={self.profile}", f"--window-size={WINDOW_W},{WINDOW_H}",
            "--allow-file-access-from-files",
            # A mouse, as on a desktop (headless, Chromium has no pointer at all).
            "--blink-settings=primaryPointerType=4,availablePointerTypes=4", "about:blank",
        ]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")  # Chromium refuses to run as root with its sandbox
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        port = self._port()
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list") as reply:
            targets = json.load(reply)
        page = next(t for t in targets if t["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=60,
                                                  suppress_origin=True)
        self.buttons = 0
        self.call("Page.enable")
        self.call("Runtime.enable")
        if download_dir:
            self.call("Browser.setDownloadBehavior", behavior="allow",
                      downloadPath=str(download_dir), eventsEnabled=True)

    def _port(self):
        active = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + START_TIMEOUT_S
        while time.monotonic() < deadline:
            if os.path.exists(active):
                lines = open(active).read().split()
                if lines:
                    return int(lines[0])
            if self.process.poll() is not None:
                raise Failure(f"chromium exited with {self.process.returncode}")
            time.sleep(0.05)
        raise Failure("chromium did not open its DevTools port")

    def call(self, method, **params):
        reply = self._send({"method": method, "params": params})
        if "error" in reply:
            raise Failure(f"{method}: {reply['error']}")
        return reply.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise Failure(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def run(self, source):
        """Runs a script (statements, such as a library's source) in the page."""
        self.evaluate(source + "\n;0")

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def before_load(self, source):
        self.call("Page.addScriptToEvaluateOnNewDocument", source=source)

    def set_viewport(self, width, height, pixel_ratio=1):
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=pixel_ratio, mobile=False)

    def key(self, name, modifiers=0):
        """A key pressed and released: a named key, or one character."""
        if name in CHROMIUM_KEYS:
            key, code, code_number = name, name, CHROMIUM_KEYS[name]
            text = "\r" if name == "Enter" else ""
        else:
            key, text = name, name
            code_number = ord(name.upper()) if name.isalnum() else 0
            code = f"Key{name.upper()}" if name.isalpha() else (
                f"Digit{name}" if name.isdigit() else "")
        if modifiers & (ALT | CTRL):
            text = ""
        down = dict(type="keyDown" if text else "rawKeyDown", key=key, code=code,
                    windowsVirtualKeyCode=code_number, modifiers=modifiers)
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                  windowsVirtualKeyCode=code_number, modifiers=modifiers)

    def mouse(self, kind, x, y, button="left", modifiers=0):
        """kind: down, up or move (a move carries the buttons held)."""
        if kind == "down":
            self.buttons |= CHROMIUM_BUTTONS[button]
        elif kind == "up":
            self.buttons &= ~CHROMIUM_BUTTONS[button]
        cdp = {"down": "mousePressed", "up": "mouseReleased", "move": "mouseMoved"}[kind]
        self.call("Input.dispatchMouseEvent", type=cdp, x=x, y=y, modifiers=modifiers,
                  button=button if kind != "move" or self.buttons else "none",
                  buttons=self.buttons, clickCount=0 if kind == "move" else 1)

    def wheel(self, x, y, delta_y):
        self.call("Input.dispatchMouseEvent", type="mouseWheel", x=x, y=y, deltaX=0,
                  deltaY=delta_y)

    def print_pdf(self):
        """The browser's own Print of the page, as PDF bytes."""
        return base64.b64decode(self.call("Page.printToPDF")["data"])

    def use_clipboard(self):
        """Lets the page's scripts read and write the clipboard (navigator.clipboard), which
        Chromium allows a focused page with the permission."""
        self.call("Browser.grantPermissions",
                  permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
        self.call("Emulation.setFocusEmulationEnabled", enabled=True)

    def touch_only(self):
        """The page's pointer a touch screen alone, as on a phone (from the next page on)."""
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)

    def swipe(self, x, y, delta_y, steps=4):
        """One finger put down at (x, y), moved delta_y down (up when negative), lifted."""
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
        for step in range(1, steps + 1):
            self.call("Input.dispatchTouchEvent", type="touchMove",
                      touchPoints=[{"x": x, "y": y + delta_y * step / steps}])
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def screenshot(self):
        """A PNG of the viewport, in device pixels."""
        return base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"])

    def accessible(self, role, name):
        """How many nodes of the accessibility tree have this role and name."""
        return sum(1 for role_, name_ in self._accessibility_tree() if (role_, name_) == (role, name))

    def accessible_text(self):
        """The text of the accessibility tree's text nodes, in tree order."""
        return [name for role, name in self._accessibility_tree() if role == "StaticText"]

    def _accessibility_tree(self):
        return [(node.get("role", {}).get("value"), node.get("name", {}).get("value"))
                for node in self.call("Accessibility.getFullAXTree")["nodes"]]

    def pick_file(self, selector, path):
        root = self.call("DOM.getDocument")["root"]["nodeId"]
        node = self.call("DOM.querySelector", nodeId=root, selector=selector)["nodeId"]
        self.call("DOM.setFileInputFiles", nodeId=node, files=[str(path)])

    def drop_file(self, x, y, path):
        """The file dragged onto the page at (x, y) and dropped there."""
        data = {"items": [], "files": [str(path)], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.call("Input.dispatchDragEvent", type=kind, x=x, y=y, data=data)


# --- Firefox -------------------------------------------------------------------------------
# WebDriver's key values for the named keys and the modifiers.
WEBDRIVER_KEYS = {
    "Backspace": "\ue003", "Tab": "\ue004", "Enter": "\ue007", "Escape": "\ue00c",
    "PageUp": "\ue00e", "PageDown": "\ue00f", "End": "\ue010", "Home": "\ue011",
    "ArrowLeft": "\ue012", "ArrowUp": "\ue013", "ArrowRight": "\ue014", "ArrowDown": "\ue015",
    "Insert": "\ue016", "Delete": "\ue017", **{f"F{n}": chr(0xE030 + n) for n in range(1, 13)},
}
WEBDRIVER_MODIFIERS = ((SHIFT, "\ue008"), (CTRL, "\ue009"), (ALT, "\ue00a"))
WEBDRIVER_BUTTONS = {"left": 0, "middle": 1, "right": 2}
# Preferences of a quiet test profile: no first-run pages, downloads saved without asking.
FIREFOX_PREFS = {
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "browser.download.folderList": 2,
    "browser.download.useDownloadDir": True,
    "browser.download.always_ask_before_handling_new_types": False,
    "browser.download.manager.showWhenStarting": False,
    "browser.helperApps.neverAsk.saveToDisk": "text/plain,application/octet-stream",
    # The page's clipboard read and written by the tests' scripts, without a prompt.
    "dom.events.testing.asyncClipboard": True,
    # A mouse, as on a desktop: a fine pointer that can hover (headless, Firefox has none).
    "ui.primaryPointerCapabilities": 6,
    "ui.allPointerCapabilities": 6,
}
# ... and a touch screen alone, as on a phone: a coarse pointer.
FIREFOX_TOUCH_PREFS = {"ui.primaryPointerCapabilities": 1, "ui.allPointerCapabilities": 1}


class Firefox(Browser):
    name = "firefox"

    def __init__(self, download_dir=None, prefs=None):
        super().__init__()
        prefs = {**FIREFOX_PREFS, **(prefs or {})}
        if download_dir:
            prefs["browser.download.dir"] = str(download_dir)
        with open(os.path.join(self.profile, "user.js"), "w") as out:
            for pref, value in prefs.items():
                out.write(f"user_pref({json.dumps(pref)}, {json.dumps(value)});\n")
        command = [shutil.which("firefox-esr") or "firefox-esr", "--headless", "--no-remote",
                   "--profile", self.profile, "--remote-debugging-port", "0",
                   "--width", str(WINDOW_W), "--height", str(WINDOW_H), "about:blank"]
        env = dict(os.environ, HOME=self.profile, MOZ_CRASHREPORTER_DISABLE="1")
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, env=env, text=True)
        url = self._bidi_url()
        self.socket = websocket.create_connection(url + "/session", timeout=60,
                                                  suppress_origin=True)
        self.call("session.new", capabilities={"alwaysMatch": {"acceptInsecureCerts": True}})
        self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]

    def _bidi_url(self):
        """Firefox names its WebDriver BiDi address on stderr once it listens."""
        deadline = time.monotonic() + START_TIMEOUT_S
        while time.monotonic() < deadline:
            line = self.process.stderr.readline()
            if not line:
                if self.process.poll() is not None:
                    raise Failure(f"firefox exited with {self.process.returncode}")
                continue
            found = re.search(r"WebDriver BiDi listening on (ws://\S+)", line)
            if found:
                # The rest of its chatter must not fill the pipe and stall it.
                threading.Thread(target=self.process.stderr.read, daemon=True).start()
                return found.group(1)
        raise Failure("firefox did not open its WebDriver BiDi port")

    def call(self, method, **params):
        reply = self._send({"method": method, "params": params})
        if reply.get("type") == "error" or "error" in reply:
            raise Failure(f"{method}: {reply.get('error')}: {reply.get('message')}")
        return reply.get("result", {})

    def close(self):
        try:
            if self.socket:
                self.call("session.end")
        except (Failure, websocket.WebSocketException, OSError):
            pass
        super().close()

    def _script(self, expression, own=False):
        result = self.call("script.evaluate", expression=expression,
                           target={"context": self.context}, awaitPromise=True,
                           resultOwnership="root" if own else "none")
        if result.get("type") == "exception":
            details = result["exceptionDetails"]
            raise Failure(f"{expression}: {details.get('text')}")
        return result["result"]

    def evaluate(self, expression):
        # Through JSON, so that arrays and objects come back as Chromium's returnByValue
        # gives them. Only a promise is awaited: a page whose scripts are off runs no promise
        # callbacks.
        value = self._script(f"(() => {{ const value = ({expression}); return value instanceof"
                             " Promise ? value.then((v) => JSON.stringify(v))"
                             " : JSON.stringify(value); })()")
        return json.loads(value["value"]) if value.get("type") == "string" else None

    def run(self, source):
        """Runs a script (statements, such as a library's source) in the page."""
        self._script(source + "\n;0")

    def navigate(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="interactive")

    def before_load(self, source):
        self.call("script.addPreloadScript", functionDeclaration=f"() => {{ {source}; }}")

    def set_viewport(self, width, height, pixel_ratio=1):
        self.call("browsingContext.setViewport", context=self.context,
                  viewport={"width": width, "height": height}, devicePixelRatio=pixel_ratio)

    def _actions(self, *sources):
        self.call("input.performActions", context=self.context, actions=list(sources))

    def key(self, name, modifiers=0):
        """A key pressed and released: a named key, or one character."""
        value = WEBDRIVER_KEYS.get(name, name)
        held = [code for bit, code in WEBDRIVER_MODIFIERS if modifiers & bit]
        actions = ([{"type": "keyDown", "value": c} for c in held] +
                   [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}] +
                   [{"type": "keyUp", "value": c} for c in reversed(held)])
        self._actions({"type": "key", "id": "keyboard", "actions": actions})

    def mouse(self, kind, x, y, button="left", modifiers=0):
        """kind: down, up or move (a move carries the buttons held)."""
        actions = [{"type": "pointerMove", "x": round(x), "y": round(y)}]
        if kind != "move":
            actions.append({"type": "pointerDown" if kind == "down" else "pointerUp",
                            "button": WEBDRIVER_BUTTONS[button]})
        held = [code for bit, code in WEBDRIVER_MODIFIERS if modifiers & bit]
        pointer = {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                   "actions": actions}
        if not held:
            self._actions(pointer)
            return
        # The modifiers go down in the first ticks and up after the pointer's.
        keys = ([{"type": "keyDown", "value": c} for c in held] +
                [{"type": "pause"}] * len(actions) + [{"type": "keyUp", "value": c} for c in held])
        pointer["actions"] = [{"type": "pause"}] * len(held) + actions
        self._actions({"type": "key", "id": "keyboard", "actions": keys}, pointer)

    def click(self, x, y, button="left"):
        # Press and release in one action list, so that they are not told apart by the time
        # between two commands (the PC's driver holds a press back 200 ms to tell a click).
        self._actions({"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
                       "actions": [{"type": "pointerMove", "x": round(x), "y": round(y)},
                                   {"type": "pointerDown", "button": WEBDRIVER_BUTTONS[button]},
                                   {"type": "pointerUp", "button": WEBDRIVER_BUTTONS[button]}]})

    def wheel(self, x, y, delta_y):
        self._actions({"type": "wheel", "id": "wheel", "actions": [
            {"type": "scroll", "x": round(x), "y": round(y), "deltaX": 0, "deltaY": delta_y}]})

    def print_pdf(self):
        """The browser's own Print of the page, as PDF bytes."""
        return base64.b64decode(self.call("browsingContext.print", context=self.context)["data"])

    def use_clipboard(self):
        """Lets the page's scripts read and write the clipboard: the profile allows it."""

    def swipe(self, x, y, delta_y, steps=4):
        """One finger put down at (x, y), moved delta_y down (up when negative), lifted."""
        moves = [{"type": "pointerMove", "x": round(x), "y": round(y + delta_y * step / steps)}
                 for step in range(1, steps + 1)]
        self._actions({"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
                       "actions": [{"type": "pointerMove", "x": round(x), "y": round(y)},
                                   {"type": "pointerDown", "button": 0}, *moves,
                                   {"type": "pointerUp", "button": 0}]})

    def screenshot(self):
        """A PNG of the viewport, in device pixels."""
        data = self.call("browsingContext.captureScreenshot", context=self.context)["data"]
        return base64.b64decode(data)

    def accessible(self, role, name):
        """How many nodes of the accessibility tree have this role and name."""
        found = self.call("browsingContext.locateNodes", context=self.context, locator={
            "type": "accessibility", "value": {"role": role, "name": name}})
        return len(found["nodes"])

    def accessible_text(self):
        """WebDriver BiDi finds accessible elements but does not give the tree's text."""
        return None

    def _element(self, selector):
        node = self._script(f"document.querySelector({json.dumps(selector)})", own=True)
        if node.get("type") != "node":
            raise Failure(f"firefox: no element {selector}")
        return {"sharedId": node["sharedId"]}

    def pick_file(self, selector, path):
        self.call("input.setFiles", context=self.context, element=self._element(selector),
                  files=[str(path)])

    def drop_file(self, x, y, path):
        """The file dragged onto the page at (x, y) and dropped there. WebDriver has no file
        drag, so the browser reads the file into an input of its own, and the drag events
        carry that file to the element at (x, y)."""
        self.evaluate("(() => { const input = document.createElement('input'); input.type = "
                      "'file'; input.id = 'test-drop-source'; input.hidden = true;"
                      " document.body.append(input); })()")
        self.pick_file("#test-drop-source", path)
        self.evaluate(f"(() => {{ const input = document.getElementById('test-drop-source');"
                      f" const data = new DataTransfer(); data.items.add(input.files[0]);"
                      f" input.remove(); const at = document.elementFromPoint({x}, {y});"
                      f" for (const kind of ['dragenter', 'dragover', 'drop'])"
                      f" at.dispatchEvent(new DragEvent(kind, {{ bubbles: true, cancelable: true,"
                      f" clientX: {x}, clientY: {y}, dataTransfer: data }})); }})()")
