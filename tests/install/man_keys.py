#!/usr/bin/python3
"""Checks that `glimm -h` and the manual page agree on the keys.

    man_keys.py GLIMM MANPAGE

Every entry of the help's key table ("  S     Toggle ..." or "  Arrow keys: pan
image") must be a tagged paragraph (.TP) of the manual page with the same name,
and the manual's description must begin with the help's (parenthesised asides
left out of both, case ignored). The KEYS section holds exactly the entries
that no other section documents, in the help's order, so the manual cannot lack
a key of the help; keys the help does not list may come between them
(tests/unit/main_key_docs_test.cpp holds the manual to the command table).
"""
import re
import subprocess
import sys


def help_entries(glimm):
    out = subprocess.run([glimm, "-h"], capture_output=True, text=True, check=True, timeout=30).stdout
    lines = out.split("\n")
    start = lines.index("Keyboard shortcuts:") + 1
    entries = []
    for line in lines[start:]:
        if not line:
            break
        # A key column padded to its description, or a name ended by a colon.
        m = re.fullmatch(r"  (\S+) {2,}(.+)", line) or re.fullmatch(r"  ([^:]+): (.+)", line)
        if not m:
            raise SystemExit("unexpected line in the help's key table: %r" % line)
        entries.append((m.group(1), m.group(2)))
    return entries


def man_entries(path):
    """{section: [(tag, description)]} for the tagged paragraphs (.TP) of the page."""
    sections, section = {}, None
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith(".SH "):
            section = line[4:].strip().strip('"')
            sections.setdefault(section, [])
        elif line == ".TP":
            tag = re.sub(r"^\.B ", "", lines[i + 1]).replace("\\-", "-")
            text = []
            i += 2
            while i < len(lines) and not lines[i].startswith("."):
                text.append(lines[i])
                i += 1
            sections[section].append((tag, " ".join(text)))
            continue
        i += 1
    return sections


def essence(text):
    return re.sub(r"\s+", " ", re.sub(r"\s*\([^)]*\)", "", text)).strip().lower()


def main():
    glimm, manpage = sys.argv[1:3]
    keys = help_entries(glimm)
    sections = man_entries(manpage)
    tagged = {tag: text for entries in sections.values() for tag, text in entries}
    failures = []
    for name, desc in keys:
        if name not in tagged:
            failures.append("the manual page has no entry for %r" % name)
        elif not essence(tagged[name]).startswith(essence(desc)):
            failures.append("%r: the manual says %r, the help %r" % (name, tagged[name], desc))
    # KEYS holds, in the help's order, every help entry not documented in another section
    # (and the keys the help does not list, between them).
    elsewhere = {tag for section, entries in sections.items() if section != "KEYS" for tag, _ in entries}
    want = [name for name, _ in keys if name not in elsewhere]
    got = [tag for tag, _ in sections.get("KEYS", []) if tag in want]
    if got != want:
        failures.append("KEYS lists %r, the help %r" % (got, want))
    for f in failures:
        print(f)
    print("%d keys in the help, %d tagged entries in the manual page" % (len(keys), len(tagged)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
