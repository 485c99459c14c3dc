#!/usr/bin/env python3
# Reads a file the program wrote as another program would, by plain means of its format, and
# prints its rows as JSON: {"rows": [[header...], [cells...], ...], "bom": bool}. Cells are texts,
# numbers in plain form ("29358", "-5", "46095.385764"), None for a cell without a value.
# Usage: read_back.py FORMAT PATH with FORMAT csv-report, text, html, xlsx, dbf or access.
import csv
import io
import json
import re
import sqlite3
import struct
import sys
import zipfile
from html.parser import HTMLParser
from xml.etree import ElementTree

fmt, path = sys.argv[1], sys.argv[2]
raw = b"" if fmt in ("xlsx", "access") else open(path, "rb").read()
bom = raw.startswith(b"\xef\xbb\xbf")


def number(text):
    value = float(text)
    out = ("%.6f" % value).rstrip("0").rstrip(".")
    return "0" if out == "-0" else out


def from_csv(delimiter):
    # A file without UTF-8 is read in the code page a spreadsheet takes for it.
    try:
        text = raw.decode("utf-8-sig")
    except UnicodeDecodeError:
        text = raw.decode("cp1252", errors="replace")
    return [row for row in csv.reader(io.StringIO(text, newline=""), delimiter=delimiter)]


class Table(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = ""
        elif tag == "br" and self.cell is not None:
            self.cell += "\n"

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def unescape_ooxml(text):
    # "_xHHHH_" is the character HHHH ("_x005F_" the underscore that keeps a literal sequence).
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)


def from_xlsx():
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    book = zipfile.ZipFile(path)
    shared = []
    if "xl/sharedStrings.xml" in book.namelist():
        for si in ElementTree.fromstring(book.read("xl/sharedStrings.xml")).findall("m:si", ns):
            shared.append(unescape_ooxml("".join(t.text or "" for t in si.iter("{%s}t" % ns["m"]))))
    rows = []
    sheet = ElementTree.fromstring(book.read("xl/worksheets/sheet1.xml"))
    for row in sheet.iter("{%s}row" % ns["m"]):
        cells = []
        for c in row.findall("m:c", ns):
            letters = re.match(r"[A-Z]+", c.get("r")).group(0)
            col = 0
            for ch in letters:
                col = col * 26 + ord(ch) - 64
            while len(cells) < col - 1:
                cells.append(None)
            kind, v = c.get("t"), c.find("m:v", ns)
            if kind == "s":
                value = shared[int(v.text)]
            elif kind == "inlineStr":
                value = unescape_ooxml("".join(t.text or "" for t in c.iter("{%s}t" % ns["m"])))
            elif kind in ("str", "b"):
                value = v.text
            else:
                value = number(v.text) if v is not None else None
            cells.append(value)
        rows.append(cells)
    return rows


def from_dbf():
    # dBase by Debian's dbfread (python3-dbfread), memos from the .dbt or .fpt beside the table;
    # every other field as the text it holds, so that values compare as written.
    from dbfread import DBF, FieldParser

    class Plain(FieldParser):
        def parse(self, field, data):
            if field.type == "M":
                return self.parseM(field, data)
            text = self.decode_text(data)
            return text.rstrip(" ") if field.type == "C" else text.strip()

    table = DBF(path, parserclass=Plain, char_decode_errors="strict")
    rows = [[f.name for f in table.fields], [f.type for f in table.fields]]
    for record in table:
        rows.append([record[f.name] for f in table.fields])
    return rows


def from_access():
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    cursor = db.execute("SELECT * FROM Export")
    rows = [[d[0] for d in cursor.description]]
    for row in cursor:
        rows.append([number(v) if isinstance(v, (int, float)) else v for v in row])
    return rows


rows = {
    "csv-report": lambda: from_csv(";"),
    "text": lambda: from_csv(","),
    "html": lambda: (lambda t: (t.feed(raw.decode("utf-8")), t.rows)[1])(Table()),
    "xlsx": from_xlsx,
    "dbf": from_dbf,
    "access": from_access,
}[fmt]()
# Blank lines hold no record; a row without its last cells has them empty.
rows = [row for row in rows if row]
rows = [row + [None] * (len(rows[0]) - len(row)) for row in rows]
print(json.dumps({"rows": rows, "bom": bom}))
