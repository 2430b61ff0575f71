"""Checks the players' guides in a folder against the English one.

    guides.py FOLDER TAG... [--po DIR]

FOLDER holds README.txt (English) and README.<TAG>.txt for each language tag. Each guide
in another language must be what the English one is in everything but its words: text
that Notepad on any Windows reads (UTF-8 with a byte order mark, CR LF line ends, no
tabs, no line wider than the English guide's widest), the same section headings, the same
lists, steps and table rows in each section, the same failure texts explained, the same
file and folder names and commands, and every number the English guide gives. A guide
that was not brought up to date with the English one fails here. With --po, DIR holds the
catalogues (<tag>.po, pt_BR.po for pt-BR): each catalogue text that the English guide
names (the plates' labels, the screen reader's names) must be in that language's guide in
the catalogue's words, and not left in English. Prints each fault and exits 1 when there
is one.
"""

import re
import sys
import unicodedata

BOM = b"\xef\xbb\xbf"
# ASCII only: Python's \w would take the CJK text around a name into it.
# A hyphen ends a name: "the .gdi-Datei" is German for the .gdi file.
NAME = re.compile(r"[A-Za-z0-9_:.\\]*(?:\.[A-Za-z0-9]+(?![A-Za-z0-9])|\\)[A-Za-z0-9_:.\\]*", re.A)
NUMBER = re.compile(r"(?<![0-9])[0-9]+(?:[,.\u00a0\u202f ][0-9]{3}(?![0-9]))*")


def width(s):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in s)


def lines_of(data, name, faults, english):
    if not english:
        if not data.startswith(BOM):
            faults.append("%s: no UTF-8 byte order mark (Notepad before Windows 10 would "
                          "read it in the system's code page)" % name)
        data = data[len(BOM):]
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        faults.append("%s: not UTF-8 (%s)" % (name, e))
        return []
    if not text.endswith("\r\n"):
        faults.append("%s: the last line has no CR LF" % name)
    lines = text.split("\r\n")[:-1] if text.endswith("\r\n") else text.split("\r\n")
    for n, l in enumerate(lines, 1):
        if "\r" in l or "\n" in l:
            faults.append("%s:%d: a line end that is not CR LF" % (name, n))
        if "\t" in l:
            faults.append("%s:%d: a tab" % (name, n))
        if l != l.rstrip():
            faults.append("%s:%d: spaces at the end" % (name, n))
    return lines


def indent(l):
    return len(l) - len(l.lstrip(" "))


def shape(lines):
    """The guide's form, independent of its language."""
    heads, sections = [], [[]]
    i = 0
    while i < len(lines):
        if i + 1 < len(lines) and lines[i] and re.fullmatch(r"=+|-+", lines[i + 1]):
            heads.append(lines[i + 1][0])
            sections.append([])
            i += 2
            continue
        sections[-1].append(lines[i])
        i += 1
    form = []
    for body in sections:
        steps = sum(1 for l in body if re.match(r"[0-9]+\. ", l))
        items = sum(1 for l in body if re.match(r" +- ", l))
        # A table row: a key two columns in, then a gap of two or more spaces.
        rows = sum(1 for l in body if indent(l) == 2 and not l.startswith("  - ")
                   and re.search(r"\S  +\S", l))
        # An explained text: lines at the margin (the texts themselves) followed by lines
        # four columns in (what they mean). Each text starts a line at the margin.
        groups, prev = 0, ""
        for l in body:
            if indent(l) == 4 and prev and indent(prev) == 0:
                groups += 1
            prev = l
        form.append({"steps": steps, "list items": items, "table rows": rows,
                     "explained texts": groups})
    return heads, form


def names(text):
    found = set()
    for m in NAME.finditer(text):
        t = m.group(0).rstrip(".:-")
        # A version (1.004, v1.004) or a number is not a name.
        if t and not re.fullmatch(r"v?[0-9.,]+", t):
            found.add(t)
    return found


def commands(text, subs=None):
    # The programs are the words that the English guide gives options to ("chdman copy
    # -i ..."). A command is such a program with its subcommand and any options, where
    # the subcommand takes options or "...", or is a word the English guide uses nowhere
    # else (so that "an unusual chdman run" is prose, not a command). In another language
    # the subcommands are the English guide's.
    # A command may be wrapped onto the next line.
    eng = re.sub(r" *\n *", " ", ENGLISH)
    text = re.sub(r" *\n *", " ", text)
    progs = set(re.findall(r"\b([a-z][a-z0-9]*) [a-z]+ -[a-z] ", eng, re.A))
    found = []
    for p in progs:
        # The end of an ASCII word: Korean writes its particles onto it ("createcd로").
        for m in re.finditer(r"\b%s ([a-z]+)(?![a-z0-9])((?: -[a-z] [A-Za-z0-9_.]+)*)( \.\.\.)?"
                             % p, text):
            sub = m.group(1)
            if subs is not None:
                if (p, sub) in subs:
                    found.append(m.group(0))
                continue
            alone = len(re.findall(r"\b%s\b" % sub, eng)) == \
                len(re.findall(r"\b%s %s\b" % (p, sub), eng))
            if m.group(2) or m.group(3) or alone:
                found.append(m.group(0))
    return sorted(found)


def subcommands():
    return {tuple(c.split(" ")[:2]) for c in commands(ENGLISH)}


def counted(items):
    return {i: items.count(i) for i in items}


def catalogue(path):
    """The translated texts of a .po file (msgid -> msgstr), fuzzy and empty ones left out."""
    out, entry, key, fuzzy = {}, {}, None, False
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n") + [""]
    for l in lines:
        if l.startswith("#,") and "fuzzy" in l:
            fuzzy = True
        m = re.match(r'(msgid|msgstr) "(.*)"$', l)
        if m:
            key = m.group(1)
            entry[key] = m.group(2)
        elif key and re.match(r'"(.*)"$', l):
            entry[key] += l[1:-1]
        elif not l.strip():
            if entry.get("msgid") and entry.get("msgstr") and not fuzzy:
                out[entry["msgid"].replace('\\"', '"')] = entry["msgstr"].replace('\\"', '"')
            entry, key, fuzzy = {}, None, False
    return out


def unwrapped(text):
    """The text with its lines joined: with a space, or none between two wide characters
    (Japanese and Chinese break lines between any two; Korean, like English, at spaces)."""
    def join(m):
        a, b = m.group(1), m.group(2)
        wide = all(width(c) == 2 and not unicodedata.name(c, "").startswith("HANGUL")
                   for c in (a, b))
        return a + ("" if wide else " ") + b
    return re.sub(r"(\S) *\n *(\S)", join, text)


def phrase(text, words):
    return re.search(r"(?<![^\W_])%s(?![^\W_])" % re.escape(words), text) is not None


def quoted(text, words):
    """Whether the English guide gives a catalogue text as the launcher shows it: a plate's
    label (four capitals or more: not a unit like MB) anywhere, any other text at the start of a quotation. A word that the
    catalogue also holds as a part of a longer text ("header") is not that text."""
    if words.upper() == words and len(re.findall("[A-Z]", words)) >= 4:
        return phrase(text, words)
    return re.search(r'"%s(?![^\W_])' % re.escape(words), text) is not None


def numbers(text):
    return {re.sub(r"[^0-9]", "", m.group(0)) for m in NUMBER.finditer(text)}


ENGLISH = ""


def main():
    global ENGLISH
    args = sys.argv[1:]
    po = None
    if "--po" in args:
        at = args.index("--po")
        po = args[at + 1]
        del args[at:at + 2]
    folder, tags = args[0], args[1:]
    faults = []
    with open(folder + "/README.txt", "rb") as f:
        en = lines_of(f.read(), "README.txt", faults, True)
    ENGLISH = "\n".join(en)
    en_heads, en_form = shape(en)
    en_width = max(width(l) for l in en)
    if not tags:
        faults.append("no language given")
    for tag in tags:
        name = "README.%s.txt" % tag
        try:
            with open("%s/%s" % (folder, name), "rb") as f:
                data = f.read()
        except OSError as e:
            faults.append("%s: missing (%s)" % (name, e.strerror))
            continue
        lines = lines_of(data, name, faults, False)
        if not lines:
            continue
        text = "\n".join(lines)
        for n, l in enumerate(lines, 1):
            if width(l) > en_width:
                faults.append("%s:%d: %d columns wide, the English guide at most %d"
                              % (name, n, width(l), en_width))
        heads, form = shape(lines)
        if heads != en_heads:
            faults.append("%s: headings %s, the English guide %s"
                          % (name, "".join(heads), "".join(en_heads)))
        else:
            for s, (a, b) in enumerate(zip(form, en_form)):
                for k in b:
                    if a[k] != b[k]:
                        faults.append("%s: section %d has %d %s, the English one %d"
                                      % (name, s, a[k], k, b[k]))
        mine, theirs = names(text), names(ENGLISH)
        if theirs - mine:
            faults.append("%s: lacks the file or folder names %s" % (name, sorted(theirs - mine)))
        if mine - theirs:
            faults.append("%s: has file or folder names the English guide does not: %s"
                          % (name, sorted(mine - theirs)))
        # Each command as many times as the English guide gives it: one left behind in
        # one place is caught too.
        mine, theirs = counted(commands(text, subcommands())), counted(commands(ENGLISH))
        if mine != theirs:
            faults.append("%s: commands %s, the English guide %s" % (name, mine, theirs))
        lost = numbers(ENGLISH) - numbers(text)
        if lost:
            faults.append("%s: lacks the numbers %s" % (name, sorted(lost, key=int)))
        if po:
            flat = unwrapped(text)
            texts = catalogue("%s/%s.po" % (po, tag.replace("-", "_")))
            for en_text, own in sorted(texts.items()):
                if not quoted(unwrapped(ENGLISH), en_text):
                    continue
                if not phrase(flat, own):
                    faults.append("%s: lacks the catalogue's \"%s\" for \"%s\""
                                  % (name, own, en_text))
                if own != en_text and phrase(flat, en_text):
                    faults.append("%s: has \"%s\" in English, the catalogue says \"%s\""
                                  % (name, en_text, own))
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
