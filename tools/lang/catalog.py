#!/usr/bin/env python3
"""Compiles the gettext catalogues into the launcher: one C++ source with every language's
texts, so that nothing lies beside the exe and nothing is read at run time.

    catalog.py TEMPLATE.pot OUT.cpp LANG.po...

The output depends on the catalogues' texts alone (no date, no path, entries sorted by their
msgid's bytes): the same catalogues give the same bytes, as the reproducible release needs.
Each catalogue has passed `msgfmt --check` before (the build runs it); this script refuses
what msgfmt lets through but the launcher cannot use, with the file and line:
- a `Language:` header other than the file's name (pt_BR.po holds pt_BR), or no
  `X-Language-Name:` (the language's own name, shown by the language control);
- a `Plural-Forms:` rule without a built-in counterpart (PLURALS below and src/lang/plural.cpp);
- an msgid that the template does not have (msgmerge the catalogue), or whose plural differs;
- a text with a "%" that is not marked "#, c-format" (or "#, no-c-format"): msgfmt checks
  the conversions of marked texts only;
- a positional conversion (%1$s: the C library of Windows has none; keep the English order);
- msgctxt (the lookup has no contexts yet), a charset other than UTF-8.
An entry that is fuzzy or has an empty msgstr is left out: the launcher shows the English.
"""
import os
import re
import sys

# Plural-Forms rules (whitespace removed) and the built-in rule (src/lang/catalog.h) that
# computes the same form. A language with a rule not listed here needs both sides added.
PLURALS = {
    "nplurals=1;plural=0;": "PLURAL_ONE",
    "nplurals=2;plural=(n!=1);": "PLURAL_NOT1",
    "nplurals=2;plural=n!=1;": "PLURAL_NOT1",
    "nplurals=2;plural=(n>1);": "PLURAL_GT1",
    "nplurals=2;plural=n>1;": "PLURAL_GT1",
    "nplurals=3;plural=(n%10==1&&n%100!=11?0:n%10>=2&&n%10<=4&&(n%100<10||n%100>=20)?1:2);":
        "PLURAL_RU",
    "nplurals=3;plural=(n==1?0:n%10>=2&&n%10<=4&&(n%100<10||n%100>=20)?1:2);": "PLURAL_PL",
}

ENGLISH = ("en", "English", "nplurals=2; plural=(n != 1);")


class Bad(Exception):
    pass


def unquote(s, where):
    out = bytearray()
    i = 0
    b = s.encode("utf-8")
    simple = {ord("n"): 10, ord("t"): 9, ord("r"): 13, ord('"'): 34, ord("\\"): 92,
              ord("a"): 7, ord("b"): 8, ord("f"): 12, ord("v"): 11, ord("?"): 63, ord("'"): 39}
    while i < len(b):
        c = b[i]
        if c != 92:
            out.append(c)
            i += 1
            continue
        i += 1
        if i >= len(b):
            raise Bad(f"{where}: a string ends in a backslash")
        c = b[i]
        if c in simple:
            out.append(simple[c])
            i += 1
        elif 48 <= c <= 55:
            j = i
            while j < len(b) and j < i + 3 and 48 <= b[j] <= 55:
                j += 1
            out.append(int(b[i:j], 8) & 0xFF)
            i = j
        else:
            raise Bad(f"{where}: unknown escape \\{chr(c)}")
    return bytes(out)


def parse(path):
    """The entries of a .po/.pot: a list of dicts with id, plural, strs, fuzzy, line."""
    entries = []
    cur = None
    field = None
    flags = []

    def close():
        nonlocal cur
        if cur is not None:
            entries.append(cur)
        cur = None

    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for n, raw in enumerate(lines, 1):
        line = raw.strip()
        where = f"{path}:{n}"
        if not line:
            continue
        if line.startswith("#~"):
            continue  # obsolete entries
        if line.startswith("#,"):
            close()
            flags = [x.strip() for x in line[2:].split(",")]
            continue
        if line.startswith("#"):
            if cur is not None and field is not None and cur["strs"]:
                close()
            continue
        m = re.match(r'^(msgctxt|msgid_plural|msgid|msgstr(?:\[(\d+)\])?)\s+"(.*)"$', line)
        if m:
            key, idx, text = m.group(1), m.group(2), m.group(3)
            if key == "msgctxt":
                raise Bad(f"{where}: msgctxt is not supported by the launcher's lookup")
            if key == "msgid":
                close()
                cur = {"id": b"", "plural": None, "strs": {}, "fuzzy": "fuzzy" in flags,
                       "line": n, "fmt": "c-format" in flags or "no-c-format" in flags}
                flags = []
                field = ("id", None)
            elif cur is None:
                raise Bad(f"{where}: {key} without msgid")
            elif key == "msgid_plural":
                cur["plural"] = b""
                field = ("plural", None)
            else:
                i = int(idx) if idx is not None else -1
                cur["strs"][i] = b""
                field = ("str", i)
            text_b = unquote(text, where)
        elif line.startswith('"') and line.endswith('"') and cur is not None and field:
            text_b = unquote(line[1:-1], where)
        else:
            raise Bad(f"{where}: cannot read this line")
        if field[0] == "str":
            cur["strs"][field[1]] += text_b
        else:
            cur[field[0]] += text_b
    close()
    return entries


def header(entries, path):
    if not entries or entries[0]["id"] != b"":
        raise Bad(f"{path}: no header entry")
    text = entries[0]["strs"].get(-1, b"").decode("utf-8")
    h = {}
    for l in text.split("\n"):
        if ":" in l:
            k, v = l.split(":", 1)
            h[k.strip()] = v.strip()
    return h


def escape(b):
    out = []
    for c in b:
        if c == 34:
            out.append('\\"')
        elif c == 92:
            out.append("\\\\")
        elif c == 63:
            out.append("\\?")
        elif 32 <= c < 127:
            out.append(chr(c))
        else:
            out.append("\\%03o" % c)
    return "".join(out)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    pot, out, pos = argv[0], argv[1], argv[2:]
    template = {}
    for e in parse(pot)[1:]:
        template[e["id"]] = e["plural"]
        if b"%" in e["id"] and not e["fmt"]:
            raise Bad(f"{pot}:{e['line']}: a text with % must be marked #, c-format "
                      "(or #, no-c-format)")
    langs = []
    forms_max = 2
    for po in pos:
        entries = parse(po)
        h = header(entries, po)
        name = os.path.basename(po)[:-3] if po.endswith(".po") else None
        if h.get("Language") != name:
            raise Bad(f"{po}:1: Language: '{h.get('Language')}' is not the file's name ({name})")
        if "charset=UTF-8" not in h.get("Content-Type", ""):
            raise Bad(f"{po}:1: the catalogue must be UTF-8 (Content-Type charset)")
        own = h.get("X-Language-Name", "")
        if not own:
            raise Bad(f"{po}:1: X-Language-Name: (the language's own name) is missing")
        pf = h.get("Plural-Forms", "")
        rule = PLURALS.get(re.sub(r"\s+", "", pf))
        if rule is None:
            raise Bad(f"{po}:1: Plural-Forms '{pf}' has no built-in rule "
                      "(tools/lang/catalog.py PLURALS, src/lang/plural.cpp)")
        nforms = int(re.match(r"\s*nplurals\s*=\s*(\d+)", pf).group(1))
        forms_max = max(forms_max, nforms)
        kept = []
        for e in entries[1:]:
            where = f"{po}:{e['line']}"
            if e["id"] not in template:
                raise Bad(f"{where}: this msgid is not in {os.path.basename(pot)} "
                          "(msgmerge the catalogue with the template)")
            if e["plural"] != template[e["id"]]:
                raise Bad(f"{where}: msgid_plural differs from the template's")
            if b"%" in e["id"] and not e["fmt"]:
                raise Bad(f"{where}: a text with % must be marked #, c-format, as in the template")
            if e["fuzzy"]:
                continue
            if e["plural"] is None:
                strs = [e["strs"].get(-1, b"")]
            else:
                strs = [e["strs"].get(i, b"") for i in range(nforms)]
            if any(re.search(rb"%[0-9]+\$", s) for s in strs):
                raise Bad(f"{where}: a positional conversion (%N$): keep the English order")
            if any(s == b"" for s in strs):
                continue
            kept.append((e["id"], e["plural"] or b"", strs))
        kept.sort(key=lambda k: k[0])
        langs.append((name.replace("_", "-"), own, pf, rule, nforms, kept))

    pool = bytearray(b"\0")
    offs = {b"": 0}

    def off(b):
        if b not in offs:
            offs[b] = len(pool)
            pool.extend(b + b"\0")
        return offs[b]

    body = []
    for tag, own, pf, rule, nforms, kept in langs:
        v = "e_" + tag.replace("-", "_")
        body.append(f"const lang_entry {v}[] = {{")
        for mid, plural, strs in kept:
            s = [off(x) for x in strs] + [0] * (forms_max - len(strs))
            body.append(f"    {{{off(mid)}, {off(plural)}, {{{', '.join(map(str, s))}}}}},")
        body.append("};")
    lines = [
        "// Generated by tools/lang/catalog.py from launcher/lang/: do not edit.",
        '#include "lang/catalog.h"',
        "",
        f"static_assert(LANG_FORMS >= {forms_max}, \"a catalogue has more plural forms than LANG_FORMS\");",
        "",
        "// Every text once, each ending in a zero byte; offset 0 is the empty text.",
        "const char lang_pool[] =",
    ]
    # One literal per text: an escape never runs into the next text's first character.
    pieces = []
    i = 1
    while i < len(pool):
        j = pool.index(b"\0", i)
        pieces.append('    "' + escape(bytes(pool[i:j])) + '\\0"')
        i = j + 1
    lines.append('    "\\0"' + ("" if pieces else ";"))
    for k, p in enumerate(pieces):
        lines.append(p + (";" if k == len(pieces) - 1 else ""))
    lines.append("")
    lines.append("namespace {")
    lines += body
    lines.append("} // namespace")
    lines.append("")
    lines.append("const lang_catalog lang_cats[] = {")
    t, o, p = ENGLISH
    lines.append(f'    {{"{t}", "{o}", PLURAL_NOT1, 2, "{p}", nullptr, 0}},')
    for tag, own, pf, rule, nforms, kept in langs:
        v = "e_" + tag.replace("-", "_")
        lines.append(f'    {{"{escape(tag.encode())}", "{escape(own.encode())}", {rule}, {nforms}, '
                     f'"{escape(pf.encode())}", {v}, {len(kept)}}},')
    lines.append("};")
    lines.append(f"const int lang_ncats = {len(langs) + 1};")
    text = "\n".join(lines) + "\n"
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except Bad as e:
        print(f"catalog.py: {e}", file=sys.stderr)
        sys.exit(1)
