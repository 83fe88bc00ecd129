"""Headless Chromium driven through the DevTools protocol (python3-websocket): pages opened,
script evaluated, and real key, mouse and wheel events dispatched as the browser's input."""

import base64
import json
import os
import shutil
import subprocess
import tempfile
import time
import urllib.request

import websocket

# What Chromium needs to know of a key: its DOM key and code, its Windows key code, its text.
KEYS = {
    "PageUp": ("PageUp", 33), "PageDown": ("PageDown", 34), "End": ("End", 35),
    "Home": ("Home", 36), "ArrowLeft": ("ArrowLeft", 37), "ArrowUp": ("ArrowUp", 38),
    "ArrowRight": ("ArrowRight", 39), "ArrowDown": ("ArrowDown", 40),
    "Escape": ("Escape", 27), "Enter": ("Enter", 13), "Backspace": ("Backspace", 8),
    "Tab": ("Tab", 9),
    **{f"F{n}": (f"F{n}", 111 + n) for n in range(1, 11)},
}
ALT = 1
CTRL = 2
SHIFT = 8
START_TIMEOUT_S = 30


class Failure(Exception):
    pass


class Browser:
    def __init__(self, download_dir=None):
        self.profile = tempfile.mkdtemp(prefix="docview-chromium-")
        command = [
            shutil.which("chromium") or "chromium", "--headless", "--disable-gpu",
            "--no-first-run", "--no-default-browser-check", "--disable-extensions",
            "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
            f"--user-data-dir={self.profile}", "--window-size=900,700",
            "--allow-file-access-from-files", "about:blank",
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
        self.next_id = 0
        self.events = []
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

    def close(self):
        try:
            self.socket.close()
        finally:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise Failure(f"{method}: {message['error']}")
                return message.get("result", {})
            self.events.append(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise Failure(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_for(self, expression, timeout_s=20):
        deadline = time.monotonic() + timeout_s
        while time.monotonic() < deadline:
            value = self.evaluate(expression)
            if value:
                return value
            time.sleep(0.005)
        raise Failure(f"timed out waiting for {expression}")

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def key(self, name, modifiers=0):
        """A key pressed and released: a named key, or one character."""
        if name in KEYS:
            key, code_number = KEYS[name]
            code = key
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

    def mouse(self, kind, x, y, button="left", buttons=0):
        self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button=button,
                  buttons=buttons, clickCount=1 if kind != "mouseMoved" else 0)

    def click(self, x, y, button="left"):
        mask = {"left": 1, "right": 2, "middle": 4}[button]
        self.mouse("mousePressed", x, y, button, mask)
        self.mouse("mouseReleased", x, y, button, 0)

    def wheel(self, x, y, delta_y):
        self.call("Input.dispatchMouseEvent", type="mouseWheel", x=x, y=y, deltaX=0,
                  deltaY=delta_y)

    def screenshot(self):
        return base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"])
