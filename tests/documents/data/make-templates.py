# Writes the small office templates of the document tests and the delivered sample templates.
# Run with Debian's python3 against a headless LibreOffice listening on the pipe "kivra-templates":
#   soffice --headless --accept="pipe,name=kivra-templates;urp;" &
#   /usr/bin/python3 tests/documents/data/make-templates.py <source folder>
import os
import sys
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.table import CellAddress
from com.sun.star.text.ControlCharacter import PARAGRAPH_BREAK


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
for _ in range(300):
    try:
        ctx = resolver.resolve("uno:pipe,name=kivra-templates;urp;StarOffice.ComponentContext")
        break
    except Exception:
        time.sleep(0.1)
desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
root = os.path.abspath(sys.argv[1])


def url(path):
    return uno.systemPathToFileUrl(os.path.join(root, path))


def new(kind):
    return desktop.loadComponentFromURL("private:factory/" + kind, "_blank", 0, (prop("Hidden", True),))


class Writer:
    def __init__(self, span=False):
        self.span = span
        self.doc = new("swriter")
        self.text = self.doc.Text
        self.cursor = self.text.createTextCursor()

    def put(self, s):
        self.text.insertString(self.cursor, s, False)

    def mark(self, name, covered):
        # A bookmark over the text "covered", written at the end.
        self.text.insertString(self.cursor, covered, False)
        start = self.text.createTextCursorByRange(self.cursor.getEnd())
        start.goLeft(len(covered), True)
        bm = self.doc.createInstance("com.sun.star.text.Bookmark")
        bm.Name = name
        self.text.insertTextContent(start, bm, True)

    def para(self):
        self.text.insertControlCharacter(self.cursor, PARAGRAPH_BREAK, False)

    def table(self, name, rows):
        t = self.doc.createInstance("com.sun.star.text.TextTable")
        t.initialize(len(rows), len(rows[0]))
        t.Name = name
        self.text.insertTextContent(self.cursor, t, False)
        for r, row in enumerate(rows):
            for c, value in enumerate(row):
                cell = t.getCellByPosition(c, r)
                if value.startswith("@"):
                    mark, value = value[1:].split(":", 1)
                    cc = cell.createTextCursor()
                    cell.insertString(cc, value, False)
                    # Word's bookmark covers the cell's text; Writer's stands before it.
                    cc.gotoStart(self.span)
                    bm = self.doc.createInstance("com.sun.star.text.Bookmark")
                    bm.Name = mark
                    cell.insertTextContent(cc, bm, self.span)
                else:
                    cell.setString(value)
        return t

    def macro_on_open(self):
        libs = self.doc.BasicLibraries
        lib = libs.getByName("Standard") if libs.hasByName("Standard") else libs.createLibrary("Standard")
        lib.insertByName("Auto", 'Sub Main\n  f = FreeFile\n  Open Environ("KIVRA_MACRO_MARKER") For Output As #f\n'
                         '  Print #f, "lief"\n  Close #f\nEnd Sub\n')
        script = "vnd.sun.star.script:Standard.Auto.Main?language=Basic&location=document"
        for event in ("OnNew", "OnLoad"):
            value = uno.Any("[]com.sun.star.beans.PropertyValue", (prop("EventType", "Script"), prop("Script", script)))
            uno.invoke(self.doc.Events, "replaceByName", (event, value))

    def save(self, path, filt):
        self.doc.storeToURL(url(path), (prop("FilterName", filt),))
        marks = self.doc.getBookmarks()
        for name in marks.getElementNames():
            print(path, name, repr(marks.getByName(name).getAnchor().getString()))
        self.doc.close(True)


def writer_test(path, filt, span=False):
    w = Writer(span)
    w.put("Name: ")
    w.mark("NAME_1", "x")
    w.para()
    w.put("Wieder: ")
    w.mark("NAME_2", "x")
    w.para()
    w.put("Klein: ")
    w.mark("vorname", "x")
    w.put(" Gross: ")
    w.mark("ORT", "x")
    w.para()
    w.put("Fehlt: ")
    w.mark("Unbekannt", "x")
    w.put(" Zwei Ziffern: ")
    w.mark("NAME_12", "x")
    w.para()
    w.put("Zeilen: ")
    w.mark("Zeilen", "x")
    w.put(" Leer: ")
    w.mark("Leer", "x")
    w.put(" Schluessel: ")
    w.mark("Schluessel", "x")
    w.para()
    w.put("Ort: <Ort> und <ORT>, Ungleich <>, Fremd <Fremd>")
    w.mark("Platzhalter", "")
    w.para()
    w.mark("SQLSelect", "SELECT NAME, VORNAME FROM PERSONEN ORDER BY NAME")
    w.para()
    w.table("Liste1", [["Name", "Vorname", "Fix"], ["@Liste:<NAME>", "<VORNAME>", "bleibt"]])
    w.put("Funktion")
    w.para()
    w.table("Funktion1", [["@ListeTest:<a>", "<b>", "<c>"]])
    w.put("Ende")
    w.save(path, filt)


def list_tables(path):
    # An SQL list under a heading that spans all its columns, whose row's third cell is a list's
    # item, and a list function's table under a heading that spans two of its three columns: the
    # rows take the cells of the table's last row, and their paragraphs' formats.
    w = Writer()
    w.mark("SQLSelect", "SELECT NAME, VORNAME FROM PERSONEN ORDER BY NAME")
    w.para()
    t = w.table("Liste1", [["Personen", "", ""], ["Name", "Vorname", "Fix"],
                           ["@Liste:<NAME>", "<VORNAME>", "bleibt"]])
    t.getCellByName("C3").createTextCursor().NumberingStyleName = "List 1"
    cursor = t.createCursorByCellName("A1")
    cursor.goRight(2, True)
    cursor.mergeRange()
    w.put("Funktion")
    w.para()
    t = w.table("Funktion1", [["Kopf", "", "rechts"], ["@ListeTest:<a>", "<b>", "<c>"]])
    cursor = t.createCursorByCellName("A1")
    cursor.goRight(1, True)
    cursor.mergeRange()
    w.put("Ende")
    w.save(path, "writer8_template")


def placeholders_only(path):
    w = Writer()
    w.put("Hallo <NAME>, <Leer>!")
    w.para()
    w.macro_on_open()
    w.save(path, "writer8_template")


def letter(path):
    w = Writer()
    # The names a person hands over: "PERSONEN" + the field.
    w.put("<PERSONENVORNAME> <PERSONENNAME>")
    w.para()
    w.put("<PERSONENSTRASSE>")
    w.para()
    w.put("<PERSONENPLZ> <PERSONENWOHNORT>")
    w.para()
    w.para()
    w.put("den <DATUM>")
    w.para()
    w.para()
    w.put("Liebe Familie <PERSONENNAME>,")
    w.para()
    w.para()
    w.put("hier kommt der Text des Briefes.")
    w.para()
    w.para()
    w.put("Mit herzlichen Grüßen")
    w.para()
    w.put("<BEARBEITER>")
    w.save(path, "writer8_template")


def word_report(path):
    w = Writer()
    w.put("Personenliste")
    w.para()
    w.put("Stand: ")
    w.mark("DATUM", "x")
    w.put(", erstellt von ")
    w.mark("BEARBEITER", "x")
    w.para()
    w.mark("SQLSelect", "SELECT SUCHCODE, VORNAME, NAME, WOHNORT FROM PERSONEN ORDER BY SUCHCODE")
    w.para()
    w.table("Personen", [["Suchcode", "Vorname", "Name", "Wohnort"],
                         ["@Liste:<SUCHCODE>", "<VORNAME>", "<NAME>", "<WOHNORT>"]])
    w.save(path, "MS Word 97 Vorlage")


class Calc:
    def __init__(self):
        self.doc = new("scalc")
        self.sheets = self.doc.Sheets

    def sheet(self, i):
        while self.sheets.getCount() <= i:
            self.sheets.insertNewByName("Tabelle%d" % (self.sheets.getCount() + 1), self.sheets.getCount())
        return self.sheets.getByIndex(i)

    def put(self, s, cell, value):
        self.sheet(s).getCellRangeByName(cell).setString(value)

    def name(self, name, ref):
        sheet_name = self.sheet(0).Name
        self.doc.NamedRanges.addNewByName(name, "$%s.%s" % (sheet_name, ref), CellAddress(0, 0, 0), 0)

    def save(self, path):
        self.doc.storeToURL(url(path), (prop("FilterName", "MS Excel 97 Vorlage/Template"),))
        self.doc.close(True)


def calc_macro(path):
    # A function of the template's own Basic library in a formula that is recalculated on load:
    # it runs unless the load forbids macros (events do not fire in hidden documents at all).
    c = Calc()
    libs = c.doc.BasicLibraries
    lib = libs.getByName("Standard") if libs.hasByName("Standard") else libs.createLibrary("Standard")
    lib.insertByName("Auto", 'Function MARKE(x)\n  f = FreeFile\n  Open Environ("KIVRA_MACRO_MARKER") For Output As #f\n'
                     '  Print #f, "lief"\n  Close #f\n  MARKE = 1\nEnd Function\n')
    c.sheet(0).getCellByPosition(0, 0).setFormula("=MARKE(NOW())")
    c.put(0, "A2", "<TITEL>")
    c.doc.storeToURL(url(path), (prop("FilterName", "calc8_template"),))
    c.doc.close(True)


def excel_test(path):
    c = Calc()
    c.put(0, "A1", "Liste <Titel>")
    c.put(0, "A2", "SELECT NAME, VORNAME FROM PERSONEN ORDER BY NAME")
    c.put(0, "A3", "<NAME>")
    c.put(0, "B3", "<VORNAME>x")
    c.put(0, "C3", "<FEHLT>")
    c.put(0, "D3", "fix <titel>")
    c.put(0, "A4", "Ende")
    c.name("SQLSelect", "$A$2")
    c.name("Liste", "$B$3:$D$3")
    c.put(1, "A1", "<titel> auf Blatt 2, <Leer>.")
    c.save(path)


def excel_report(path):
    c = Calc()
    c.put(0, "A1", "Personenliste vom <DATUM>")
    c.put(0, "A2", "SELECT SUCHCODE, VORNAME, NAME, WOHNORT FROM PERSONEN ORDER BY SUCHCODE")
    c.put(0, "A3", "Suchcode")
    c.put(0, "B3", "Vorname")
    c.put(0, "C3", "Name")
    c.put(0, "D3", "Wohnort")
    c.put(0, "A4", "<SUCHCODE>")
    c.put(0, "B4", "<VORNAME>")
    c.put(0, "C4", "<NAME>")
    c.put(0, "D4", "<WOHNORT>")
    c.put(0, "A6", "Erstellt von <BEARBEITER>")
    c.name("SQLSelect", "$A$2")
    c.name("Liste", "$A$4:$D$4")
    c.save(path)


if sys.argv[2:] == ["delivered"]:
    letter("Vorlagen/Briefe/Brief.ott")
    word_report("Vorlagen/Berichte/Personenliste.dot")
    excel_report("Vorlagen/Berichte/Personenliste.xlt")
else:
    writer_test("writer.ott", "writer8_template")
    writer_test("word.dot", "MS Word 97 Vorlage", True)
    placeholders_only("macro.ott")
    list_tables("listtables.ott")
    excel_test("excel.xlt")
    calc_macro("macro.ots")
