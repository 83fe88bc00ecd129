#!/usr/bin/env python3
"""Assembles the web viewer's page: the HTML shell with the compiled viewer module and the
page script written into it, so that the one file works offline from file://.

usage: assemble.py SHELL_HTML MODULE_JS PAGE_JS OUTPUT_HTML"""

import sys


def inline_script(text):
    # A script element ends at the first "</script", wherever it stands.
    return text.replace("</script", "<\\/script")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    shell, module, page, output = sys.argv[1:]
    html = open(shell, encoding="utf-8").read()
    for marker, path in (("/*docview-module*/", module), ("/*docview-page*/", page)):
        if html.count(marker) != 1:
            sys.exit(f"assemble.py: {shell} must hold {marker} once")
        html = html.replace(marker, inline_script(open(path, encoding="utf-8").read()))
    with open(output, "w", encoding="utf-8") as out:
        out.write(html)


if __name__ == "__main__":
    main()
