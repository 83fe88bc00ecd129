#!/usr/bin/env python3
"""Assembles the web viewer's page: the HTML shell with the compiled viewer module and the page
script (one DEFLATE stream, in base 85), its WebAssembly (another), and the loader that unpacks
them written into it, so that the one file works offline from file://. The page's
Content-Security-Policy names the two scripts that run, by hash, and allows no request but to
the page's own origin (a build named by ?build=).

usage: assemble.py SHELL_HTML MODULE_JS MODULE_WASM LOADER_JS GUARD_JS OUTPUT_HTML PAGE_JS...

The guard, a small script in the page's head, tells a page cut off before its end."""

import base64
import hashlib
import json
import subprocess
import sys
import tempfile

def inline_script(text):
    # A script element ends at the first "</script", wherever it stands.
    return text.replace("</script", "<\\/script")


# Base 85: five characters for four bytes (base64 takes 5.33). The digits are the printable
# ASCII characters but those an HTML page or a reader might take for markup or quoting, so
# that no "</script" or "<!--" can end or change the element.
BASE85_DIGITS = "".join(c for c in map(chr, range(33, 127)) if c not in "<>&\"'\\`/")[:85]
LINE_CHARS = 100


def base85(data):
    """Four bytes to five digits, most significant first; the last group is padded with zero
    bytes and its padding digits left off, as the loader reads it."""
    out = []
    for at in range(0, len(data), 4):
        group = data[at:at + 4]
        value = int.from_bytes(group.ljust(4, b"\0"), "big")
        digits = []
        for _ in range(5):
            value, digit = divmod(value, 85)
            digits.append(BASE85_DIGITS[digit])
        out.append("".join(reversed(digits))[:len(group) + 1])
    return "".join(out)


def deflated(data):
    """Raw DEFLATE (no gzip or zlib frame: the loader reads the stream itself), by Zopfli, whose
    exhaustive search makes a stream about 5% smaller than zlib's best."""
    with tempfile.NamedTemporaryFile() as part:
        part.write(data)
        part.flush()
        return subprocess.run(["zopfli", "--deflate", "-c", part.name], check=True,
                              stdout=subprocess.PIPE).stdout


def packed(data):
    """The data deflated, as base 85."""
    text = base85(deflated(data))
    return "\n".join(text[i:i + LINE_CHARS] for i in range(0, len(text), LINE_CHARS))


def minified(script):
    """The loader without its comments and indentation: it is carried as it is."""
    lines = (line.strip() for line in script.splitlines())
    return "\n".join(line for line in lines if line and not line.startswith("//"))


def script_hash(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def policy(scripts):
    """Nothing loads or runs but these scripts and the WebAssembly they compile; styles are the
    page's own; fetches go to the page's origin only."""
    return "; ".join([
        "default-src 'none'",
        "script-src " + " ".join(script_hash(s) for s in scripts) + " 'wasm-unsafe-eval'",
        "style-src 'unsafe-inline'",
        "connect-src 'self'",
        "base-uri 'none'",
        "form-action 'none'",
    ])


def main():
    if len(sys.argv) < 8:
        sys.exit(__doc__)
    shell, module, wasm, loader, guard, output, *pages = sys.argv[1:]
    html = open(shell, encoding="utf-8").read()
    code = "\n".join(open(path, encoding="utf-8").read() for path in [module] + pages)
    # The loader's text as the browser sees it between its tags: the marker's line ends kept.
    loader_text = "\n" + inline_script(minified(open(loader, encoding="utf-8").read())) + "\n"
    loader_text = loader_text.replace("/*docview-digits*/", json.dumps(BASE85_DIGITS))
    guard_text = "\n" + inline_script(open(guard, encoding="utf-8").read()) + "\n"
    parts = (("/*docview-code*/", packed(code.encode())),
             ("/*docview-wasm*/", packed(open(wasm, "rb").read())),
             ("\n/*docview-loader*/\n", loader_text),
             ("\n/*docview-guard*/\n", guard_text),
             ("/*docview-policy*/", policy([guard_text, loader_text, code])))
    for marker, text in parts:
        if html.count(marker) != 1:
            sys.exit(f"assemble.py: {shell} must hold {marker.strip()} once")
        html = html.replace(marker, text)
    with open(output, "w", encoding="utf-8") as out:
        out.write(html)


if __name__ == "__main__":
    main()
