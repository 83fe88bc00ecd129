#!/usr/bin/env python3
"""Assembles the web viewer's page: the HTML shell with the compiled viewer module, its
WebAssembly (gzip-compressed, as base64) and the page script written into it, so that the one
file works offline from file://.

usage: assemble.py SHELL_HTML MODULE_JS MODULE_WASM PAGE_JS OUTPUT_HTML"""

import base64
import gzip
import sys

BASE64_LINE_CHARS = 76


def inline_script(text):
    # A script element ends at the first "</script", wherever it stands.
    return text.replace("</script", "<\\/script")


def packed_wasm(path):
    # mtime 0: the same module gives the same page.
    packed = base64.b64encode(gzip.compress(open(path, "rb").read(), 9, mtime=0)).decode()
    return "\n".join(packed[i:i + BASE64_LINE_CHARS]
                     for i in range(0, len(packed), BASE64_LINE_CHARS))


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    shell, module, wasm, page, output = sys.argv[1:]
    html = open(shell, encoding="utf-8").read()
    parts = (("/*docview-module*/", inline_script(open(module, encoding="utf-8").read())),
             ("/*docview-wasm*/", packed_wasm(wasm)),
             ("/*docview-page*/", inline_script(open(page, encoding="utf-8").read())))
    for marker, text in parts:
        if html.count(marker) != 1:
            sys.exit(f"assemble.py: {shell} must hold {marker} once")
        html = html.replace(marker, text)
    with open(output, "w", encoding="utf-8") as out:
        out.write(html)


if __name__ == "__main__":
    main()
