# The office helper: one process per program run that talks to the program's own headless
# LibreOffice over UNO and answers the program's requests, one JSON object a line on stdin and
# stdout. Documents are kept by number; every failure is answered with a number and a text:
# 1001 no such table cell, 5941 no such bookmark or member, 1004 no such Calc name or range,
# 5792 a file that is no template of the kind asked for, 440 any other office error with its
# message. An answer marked "ended" says the office itself is gone.
import html
import json
import os
import re
import shutil
import sys
import tempfile
import time
import zipfile

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException


class Failure(Exception):
    def __init__(self, number, text):
        Exception.__init__(self, text)
        self.number = number
        self.text = text


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


ctx = None
smgr = None
desktop = None
docs = {}
selections = {}
next_doc = [1]


def need_doc(params):
    doc = docs.get(params.get("doc"))
    if doc is None:
        raise Failure(440, "Das Dokument ist nicht geöffnet.")
    return doc


def op_connect(params):
    global ctx, smgr, desktop
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    url = "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % params["pipe"]
    deadline = time.monotonic() + float(params.get("wait", 60))
    while True:
        try:
            ctx = resolver.resolve(url)
            break
        except NoConnectException:
            if time.monotonic() > deadline:
                raise Failure(440, "Keine Verbindung zum Office-Programm.")
            time.sleep(0.1)
    smgr = ctx.ServiceManager
    desktop = smgr.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    keep_no_vba()
    return True


def keep_no_vba():
    """The Basic code of a Word or Excel template is neither loaded nor kept to be written back:
    made documents carry no macros."""
    provider = smgr.createInstanceWithContext("com.sun.star.configuration.ConfigurationProvider", ctx)
    for module in ("Writer", "Calc"):
        try:
            access = provider.createInstanceWithArguments(
                "com.sun.star.configuration.ConfigurationUpdateAccess",
                (prop("nodepath", "/org.openoffice.Office.%s/Filter/Import/VBA" % module),))
            for name in ("Load", "Save", "Executable"):
                if access.hasByName(name):
                    access.replaceByName(name, False)
            access.commitChanges()
        except Exception:
            pass


def op_ping(params):
    # A call that needs the office itself, so a dead office answers with a failure.
    desktop.getFrames().getCount()
    return True


def op_version(params):
    provider = smgr.createInstanceWithArguments(
        "com.sun.star.configuration.ConfigurationProvider", (prop("enableasync", True),))
    access = provider.createInstanceWithArguments(
        "com.sun.star.configuration.ConfigurationAccess",
        (prop("nodepath", "/org.openoffice.Setup/Product"), prop("lazywrite", False)))
    return str(access.getByName("ooSetupVersion"))


def op_terminate(params):
    for number in list(docs):
        try:
            docs.pop(number).close(True)
        except Exception:
            pass
    if desktop is not None:
        desktop.terminate()
    return True


# What the office may have read a template as, by the kind of document the filler needs. Anything
# else (HTML, plain text, a file of random bytes the office takes for text) is no template: filled
# and stored, it would give a file whose content does not match its name.
KINDS = {
    "text": ("com.sun.star.text.TextDocument", {
        "writer8_template", "writer8", "StarOffice XML (Writer)", "writer_StarOffice_XML_Writer_Template",
        "MS Word 97 Vorlage", "MS Word 97", "MS Word 95 Vorlage", "MS Word 95", "MS WinWord 6.0",
        "MS Word 2007 XML Template", "MS Word 2007 XML", "MS Word 2003 XML", "Office Open XML Text",
        "Office Open XML Text Template", "Rich Text Format"}),
    "spreadsheet": ("com.sun.star.sheet.SpreadsheetDocument", {
        "calc8_template", "calc8", "StarOffice XML (Calc)", "calc_StarOffice_XML_Calc_Template",
        "MS Excel 97 Vorlage/Template", "MS Excel 97", "MS Excel 95 Vorlage/Template", "MS Excel 95",
        "MS Excel 5.0/95 Vorlage/Template", "MS Excel 5.0/95", "Calc MS Excel 2007 XML Template",
        "Calc MS Excel 2007 XML", "Calc Office Open XML", "Calc Office Open XML Template"}),
}

# The macro mode of every load is "never" (0). Only the test suite, which sets this variable for
# the helper it starts, may ask for another one, to show that its template's macro would run.
TEST_MACRO_MODE = os.environ.get("KIVRA_TEST_OFFICE_MACRO_MODE") == "1"
# For the tests only: while this file exists a list's placement holds, after saying so beside it.
TEST_HOLD = os.environ.get("KIVRA_TEST_OFFICE_HOLD")


def wrong_kind(url):
    return Failure(5792, "Die Datei '%s' ist keine Vorlage, die sich hierfür verwenden lässt."
                   % uno.fileUrlToSystemPath(url))


def op_load(params):
    url = params["url"]
    kind = KINDS.get(params.get("kind"))
    # An empty file opens as a new empty document of whatever kind its name suggests.
    if kind is not None and os.path.isfile(uno.fileUrlToSystemPath(url)) \
            and os.path.getsize(uno.fileUrlToSystemPath(url)) == 0:
        raise wrong_kind(url)
    macro_mode = 0
    if TEST_MACRO_MODE and "testMacroMode" in params:
        macro_mode = int(params["testMacroMode"])
    # Hidden, as a new document from the template, with no macro run and no link fetched.
    args = (prop("Hidden", True), prop("AsTemplate", True), prop("MacroExecutionMode", macro_mode),
            prop("UpdateDocMode", 0))
    doc = desktop.loadComponentFromURL(url, "_blank", 0, args)
    if doc is None:
        raise Failure(440, "Die Vorlage konnte nicht geladen werden.")
    if kind is not None:
        service, filters = kind
        loaded_as = ""
        for arg in doc.getArgs():
            if arg.Name == "FilterName":
                loaded_as = arg.Value
        if not doc.supportsService(service) or loaded_as not in filters:
            doc.close(True)
            raise wrong_kind(url)
    number = next_doc[0]
    next_doc[0] += 1
    docs[number] = doc
    return number


def op_close(params):
    for key in gathered_for(params.get("doc")):
        gathered.pop(key, None)
    doc = docs.pop(params.get("doc"), None)
    selections.pop(params.get("doc"), None)
    if doc is not None:
        doc.close(True)
    return True


def strip_macros(doc):
    """The made document carries none of its template's code: no Basic or dialog library, no
    event bound to a macro. The program's office never runs them, but whoever opens the document
    might."""
    for container_name in ("BasicLibraries", "DialogLibraries"):
        try:
            libraries = getattr(doc, container_name)
        except Exception:
            continue
        if libraries is None:
            continue
        for name in libraries.getElementNames():
            try:
                libraries.removeLibrary(name)
                continue
            except Exception:
                pass
            # The standard library stays as an empty one.
            try:
                libraries.loadLibrary(name)
                library = libraries.getByName(name)
                for module in library.getElementNames():
                    library.removeByName(module)
            except Exception:
                pass
    try:
        events = doc.getEvents()
    except Exception:
        return
    nothing = uno.Any("[]com.sun.star.beans.PropertyValue", ())
    for name in events.getElementNames():
        try:
            uno.invoke(events, "replaceByName", (name, nothing))
        except Exception:
            pass


def op_store(params):
    need_doc(params)
    doc = place_gathered(params.get("doc"))
    strip_macros(doc)
    args = (prop("Overwrite", True),)
    if params.get("filter"):
        args = (prop("FilterName", params["filter"]), prop("Overwrite", True))
    doc.storeToURL(params["url"], args)
    return True


def op_print(params):
    need_doc(params)
    doc = place_gathered(params.get("doc"))
    if params.get("printer"):
        doc.setPrinter((prop("Name", params["printer"]),))
    doc.print((prop("Wait", True),))
    return True


# Writer

def bookmarks(doc):
    return doc.getBookmarks()


def bookmark(doc, name):
    marks = bookmarks(doc)
    if not marks.hasByName(name):
        raise Failure(5941, "Das angeforderte Element der Auflistung ist nicht vorhanden: '%s'." % name)
    return marks.getByName(name)


def table(doc, name):
    tables = doc.getTextTables()
    if not tables.hasByName(name):
        raise Failure(5941, "Die Tabelle '%s' ist nicht vorhanden." % name)
    return tables.getByName(name)


def cell(doc, params):
    c = table(doc, params["table"]).getCellByPosition(params["col"], params["row"])
    if c is None:
        raise Failure(1001, "Die Tabellenzelle ist nicht vorhanden.")
    return c


def op_bookmark_names(params):
    return list(bookmarks(need_doc(params)).getElementNames())


def op_bookmark_get(params):
    return bookmark(need_doc(params), params["name"]).getAnchor().getString()


def op_bookmark_set(params):
    bookmark(need_doc(params), params["name"]).getAnchor().setString(params["text"])
    return True


def op_bookmark_table(params):
    anchor = bookmark(need_doc(params), params["name"]).getAnchor()
    t = anchor.TextTable
    if t is None:
        raise Failure(5941, "Die Textmarke steht in keiner Tabelle.")
    return t.getName()


def op_table_size(params):
    t = table(need_doc(params), params["table"])
    return [t.getColumns().getCount(), t.getRows().getCount()]


def op_cell_get(params):
    try:
        return cell(need_doc(params), params).getString()
    except Failure:
        raise
    except Exception:
        raise Failure(1001, "Die Tabellenzelle ist nicht vorhanden.")


def op_row_count(params):
    return cells_in_row(table(need_doc(params), params["table"]), params["row"])


def cells_in_row(t, row):
    """The cells of a table's row (the last for -1): a heading merged across columns makes the
    table's column count no measure of the rows under it."""
    probe = 0
    row = row if row >= 0 else t.getRows().getCount() - 1
    while probe <= 100:
        try:
            if t.getCellByPosition(probe, row) is None:
                break
        except Exception:
            break
        probe += 1
    return probe


def op_replace_all(params):
    doc = need_doc(params)
    desc = doc.createReplaceDescriptor()
    desc.setSearchString(params["search"])
    desc.setReplaceString(params["replace"])
    if "caseSensitive" in params:
        desc.SearchCaseSensitive = bool(params["caseSensitive"])
    return doc.replaceAll(desc)


# Word: a selection over a Writer document. The selection is either a text range (a bookmark's
# anchor, then the place after the typed text) or a table cell with the cells after it in its row.

def current_selection(params):
    sel = selections.get(params["doc"])
    if sel is None:
        raise Failure(4605, "Diese Methode oder Eigenschaft ist nicht verfügbar, da keine Markierung besteht.")
    return sel


def cell_names(t):
    return list(t.getCellNames())


def op_word_goto(params):
    doc = need_doc(params)
    anchor = bookmark(doc, params["name"]).getAnchor()
    t = anchor.TextTable
    if t is not None and anchor.Cell is not None:
        name = anchor.Cell.CellName
        names = cell_names(t)
        row = [n for n in names if row_of(n) == row_of(name)]
        selections[params["doc"]] = {"table": t, "cells": row[row.index(name):], "cursor": None}
    else:
        cursor = anchor.getText().createTextCursorByRange(anchor)
        selections[params["doc"]] = {"table": None, "cursor": cursor}
    return True


def row_of(cell_name):
    # "B12" -> 12; Writer names cells by letters and row number.
    i = 0
    while i < len(cell_name) and cell_name[i].isalpha():
        i += 1
    return int(cell_name[i:].split(".")[0])


def op_word_text(params):
    sel = current_selection(params)
    if sel["table"] is not None:
        t = sel["table"]
        return "".join(t.getCellByName(n).getString() + "\r\x07" for n in sel["cells"])
    return sel["cursor"].getString()


def op_word_counts(params):
    sel = current_selection(params)
    if sel["table"] is not None:
        return [1, len(sel["cells"])]
    return [0, 0]


def op_word_type(params):
    sel = current_selection(params)
    text = params["text"]
    if sel["table"] is not None:
        t = sel["table"]
        for n in sel["cells"][1:]:
            t.getCellByName(n).setString("")
        t.getCellByName(sel["cells"][0]).setString(text)
        sel["cells"] = sel["cells"][:1]
    else:
        cursor = sel["cursor"]
        cursor.setString(text)
        cursor.collapseToEnd()
    return True


def op_word_delete(params):
    sel = current_selection(params)
    if sel["table"] is not None:
        for n in sel["cells"]:
            sel["table"].getCellByName(n).setString("")
    else:
        sel["cursor"].setString("")
    return True


def new_row_names(t, names):
    """The names of a row just added at the end of a table whose last row before it was a plain
    one ("A7", "B7", ...): the same letters with the next number. None for any other table,
    whose names are then read anew."""
    last = row_of(names[-1])
    tail = []
    for n in reversed(names):
        if "." in n or row_of(n) != last:
            break
        tail.append(n)
    if not tail or "." in names[-1]:
        return None
    letters = [n[:len(n) - len(str(last))] for n in reversed(tail)]
    added = [l + str(last + 1) for l in letters]
    try:
        if t.getCellByName(added[0]) is None or t.getCellByName(added[-1]) is None:
            return None
    except Exception:
        return None
    return added


def row_names(t, names, k):
    """The names of k rows just added at the end of a table whose last row was a plain one:
    the same letters with the next numbers; read anew for any other table."""
    first = new_row_names(t, names)
    if first is None:
        return cell_names(t)
    number = row_of(first[0])
    letters = [n[:len(n) - len(str(number))] for n in first]
    added = [letter + str(number + j) for j in range(k) for letter in letters]
    try:
        if t.getCellByName(added[-len(letters)]) is None or t.getCellByName(added[-1]) is None:
            return cell_names(t)
    except Exception:
        return cell_names(t)
    return names + added


def plain_cell(name):
    # "C12" -> ("C", 12); None for a split cell ("A1.1.1").
    if "." in name:
        return None
    i = 0
    while i < len(name) and name[i].isalpha():
        i += 1
    return name[:i], int(name[i:])


def put_cells(t, texts):
    """Texts by cell name into a table: runs of whole plain rows with the same columns as one
    range (one call for the office), anything else cell by cell. A text goes in as text, as a
    cell's setString puts it: the office reads no number or formula into it."""
    rows = {}
    single = []
    for name, text in texts.items():
        plain = plain_cell(name)
        if plain is None:
            single.append((name, text))
        else:
            rows.setdefault(plain[1], []).append((plain[0], text))
    runs = []
    for number in sorted(rows):
        cells = rows[number]
        letters = [c[0] for c in cells]
        # Within one row the letters run in the table's order: sort them as the table names them.
        order = sorted(range(len(cells)), key=lambda i: (len(letters[i]), letters[i]))
        letters = [letters[i] for i in order]
        values = tuple(cells[i][1] for i in order)
        if runs and runs[-1]["letters"] == letters and runs[-1]["last"] == number - 1:
            runs[-1]["values"].append(values)
            runs[-1]["last"] = number
        else:
            runs.append({"letters": letters, "first": number, "last": number, "values": [values]})
    for run in runs:
        letters = run["letters"]
        try:
            t.getCellRangeByName("%s%d:%s%d" % (letters[0], run["first"], letters[-1], run["last"])) \
                .setDataArray(tuple(run["values"]))
            continue
        except Exception:
            pass
        # Columns that are no block (a gap, a row of other widths): cell by cell.
        for r, values in enumerate(run["values"]):
            for letter, value in zip(letters, values):
                single.append(("%s%d" % (letter, run["first"] + r), value))
    for name, text in single:
        t.getCellByName(name).setString(text)


def op_word_list_rows(params):
    """The rows of a list typed through the selection as one block: each row's texts into the
    selected cell and the cells after it, a move to the next cell between them and after every
    row whose move is set, rows added at the table's end as the moves need them, as typing and
    moving cell by cell would. Outside a table each row is typed after the one before."""
    sel = current_selection(params)
    rows = params["rows"]
    moves = params.get("moves") or []
    t = sel["table"]
    if t is None:
        cursor = sel["cursor"]
        cursor.setString("".join("".join(r) for r in rows))
        cursor.collapseToEnd()
        return len(rows)
    names = sel.get("names")
    if names is None:
        names = cell_names(t)
    i = sel.get("index")
    if i is None or i >= len(names) or names[i] != sel["cells"][0]:
        i = names.index(sel["cells"][0])
    texts = {}
    # Typing into a selection of several cells empties those after the first.
    for n in sel["cells"][1:]:
        texts[n] = ""
    pos = i
    wanted = []
    for r, row in enumerate(rows):
        for j, text in enumerate(row):
            if j > 0:
                pos += 1
            wanted.append((pos, text))
        if r < len(moves) and moves[r]:
            pos += 1
    if pos >= len(names):
        # The cells of the last row: each added row has as many.
        width = 0
        for n in reversed(names):
            if plain_cell(n) is None or row_of(n) != row_of(names[-1]):
                break
            width += 1
        k = -(-(pos + 1 - len(names)) // max(width, 1))
        table_rows = t.getRows()
        table_rows.insertByIndex(table_rows.getCount(), k)
        names = row_names(t, names, k)
        while pos >= len(names):
            table_rows.insertByIndex(table_rows.getCount(), 1)
            names = cell_names(t)
    for p, text in wanted:
        texts[names[p]] = text
    put_cells(t, texts)
    sel["cells"] = [names[pos]]
    sel["names"] = names
    sel["index"] = pos
    return len(rows)


def writer_list_rows(doc, params):
    """The rows of a list into a table by position as one block: the first row into the given
    row, each row whose move is set followed by a row added at the table's end, the next row
    going to the row after it. Answers the row the last one went to and how many texts found no
    cell."""
    t = table(doc, params["table"])
    rows = params["rows"]
    moves = params.get("moves") or []
    row = params["row"]
    added = sum(1 for m in moves[:len(rows)] if m)
    if added:
        table_rows = t.getRows()
        table_rows.insertByIndex(table_rows.getCount(), added)
    columns = t.getColumns().getCount()
    placed = []
    for r, values in enumerate(rows):
        placed.append((row, values))
        if r < len(moves) and moves[r]:
            row += 1
    missing = 0
    k = 0
    while k < len(placed):
        # Consecutive rows of the table's full width go as one range.
        first, values = placed[k]
        block = [tuple(values)]
        while k + len(block) < len(placed) and placed[k + len(block)][0] == first + len(block) \
                and len(placed[k + len(block)][1]) == len(values):
            block.append(tuple(placed[k + len(block)][1]))
        if len(values) == columns:
            try:
                t.getCellRangeByPosition(0, first, columns - 1, first + len(block) - 1).setDataArray(tuple(block))
                k += len(block)
                continue
            except Exception:
                pass
        for r, cells in enumerate(block):
            for c, text in enumerate(cells):
                try:
                    target = t.getCellByPosition(c, first + r)
                except Exception:
                    target = None
                if target is None:
                    missing += 1
                else:
                    target.setString(text)
        k += len(block)
    return {"row": row, "missing": missing}


# A list's rows gathered for one table and placed only when the document is stored or printed:
# the document is written out with the table's last row repeated, each copy with its texts, and
# read in again. Rows added to a text table in the office cost more the longer the table already
# is, and a table inserted whole is laid out all at once at the store, which costs more still;
# a document the office reads is laid out page by page, at about the same cost a row however
# long the list. The values meet no later step of the filling (a placeholder in a person's text
# stays as it is).
gathered = {}


def op_writer_list_gather(params):
    """A block of a list's rows kept for its table, as they would go in one by one: the first in
    the table's last row, each row whose move is set followed by a new row for the next (a move
    after the list's last row leaves that new row empty), a row without it overwritten by the
    next."""
    key = (params.get("doc"), params["table"])
    doc = need_doc(params)
    state = gathered.get(key)
    if state is None:
        # A text beyond the cells of the table's last row (the row each added one copies) finds no
        # cell: told now, as each block's failures. A heading merged across columns is no matter.
        state = {"rows": [], "open": True, "columns": cells_in_row(table(doc, params["table"]), -1)}
        gathered[key] = state
    moves = params.get("moves") or []
    missing = sum(max(0, len(values) - state["columns"]) for values in params["rows"])
    for r, values in enumerate(params["rows"]):
        if state["open"] or not state["rows"]:
            state["rows"].append(tuple(values))
        else:
            state["rows"][-1] = tuple(values)
        state["open"] = bool(moves[r]) if r < len(moves) else False
    return {"rows": len(state["rows"]), "missing": missing}


def gathered_for(number):
    return [key for key in gathered if key[0] == number]


def place_gathered(number):
    doc = docs[number]
    for key in gathered_for(number):
        state = gathered.pop(key)
        rows = state["rows"]
        if not rows:
            continue
        if state["open"]:
            rows.append(("",) * len(rows[-1]))
        placed = read_with_rows(doc, key[1], rows)
        if placed is not None:
            docs[number] = placed
            doc.close(True)
            doc = placed
            continue
        # A table the copies cannot stand for (cells merged or nested, outside the body): the
        # rows go in block by block, the views laid out once a block rather than after every range.
        t = table(doc, key[1])
        first = t.getRows().getCount() - 1
        for k in range(0, len(rows), 500):
            block = rows[k:k + 500]
            doc.lockControllers()
            try:
                writer_list_rows(doc, {"table": key[1], "row": first + k, "rows": block,
                                       "moves": [k + j + 1 < len(rows) for j in range(len(block))]})
            finally:
                doc.unlockControllers()
    return doc


def xml_text(value):
    """A cell's text as paragraph content: tabs, breaks and blanks kept as the office keeps them,
    characters XML cannot carry left out."""
    out = []
    blanks = 0
    for ch in str(value).replace("\r\n", "\n").replace("\r", "\n") + "\x00":
        if ch == " ":
            blanks += 1
            continue
        if blanks:
            out.append('<text:s text:c="%d"/>' % blanks)
            blanks = 0
        if ch == "\t":
            out.append("<text:tab/>")
        elif ch == "\n":
            out.append("<text:line-break/>")
        elif ch == "&":
            out.append("&amp;")
        elif ch == "<":
            out.append("&lt;")
        elif ch == ">":
            out.append("&gt;")
        elif ch > " " and not "\ud800" <= ch <= "\udfff" and ch not in "\ufffe\uffff":
            out.append(ch)
    return "".join(out)


def paragraph_frame(inner):
    """What a cell's text is put in, as the office keeps it when a cell's text is set: the cell's
    first paragraph or heading, with its style and the list around it."""
    para = re.search(r'<(text:p|text:h)\b([^>]*?)/?>', inner)
    if para is None:
        return "<text:p>", "</text:p>"
    before = inner[:para.start()]
    # The elements still open before the paragraph (a list and its item) are closed after it.
    open_tags = []
    for tag in re.finditer(r'<(/?)([\w:.-]+)\b[^>]*?(/?)>', before):
        if tag.group(1):
            if open_tags:
                open_tags.pop()
        elif not tag.group(3):
            open_tags.append(tag.group(2))
    closing = "</%s>" % para.group(1) + "".join("</%s>" % t for t in reversed(open_tags))
    return before.strip() + "<%s%s>" % (para.group(1), para.group(2)), closing


def read_with_rows(doc, name, rows):
    """The document read anew with the named table's last row repeated for the rows, the first
    copy in the row's place; None where the table is not one the copies can stand for."""
    if not doc.getTextTables().hasByName(name):
        raise Failure(5941, "Die Tabelle '%s' ist nicht vorhanden." % name)
    # The folder is the user's alone (0700): the document holds the persons' data.
    folder = tempfile.mkdtemp(prefix="kivra-liste-")
    try:
        if TEST_HOLD and os.path.exists(TEST_HOLD):
            open(TEST_HOLD + ".erreicht", "w").close()
            waited = 0
            while os.path.exists(TEST_HOLD) and waited < 1200:
                time.sleep(0.1)
                waited += 1
        whole = os.path.join(folder, "ganz.odt")
        doc.storeToURL(uno.systemPathToFileUrl(whole), (prop("FilterName", "writer8"),))
        with zipfile.ZipFile(whole) as source:
            content = source.read("content.xml").decode("utf-8")
            # The name as the office wrote it, whichever of its characters it wrote as references.
            found = None
            whole_table = re.compile(r'<table:table\b[^>]*>.*?</table:table>', re.S)
            for start in re.finditer(r'<table:table table:name="([^"]*)"', content):
                if html.unescape(start.group(1)) == name:
                    found = whole_table.match(content, start.start())
                    break
            if found is None:
                return None
            tab = found.group(0)
            if tab.count("<table:table ") != 1 or "table:number-columns-spanned" in tab \
                    or "table:number-rows-spanned" in tab or "<table:covered-table-cell" in tab:
                return None
            template = list(re.finditer(r'<table:table-row\b.*?</table:table-row>', tab, re.S))
            if not template:
                return None
            last = template[-1]
            row_xml = last.group(0)
            cells = list(re.finditer(r'(<table:table-cell\b[^>]*?)(/>|>(.*?)</table:table-cell>)',
                                     row_xml, re.S))
            if not cells:
                return None
            frames = [paragraph_frame(c.group(3) or "") for c in cells]
            pieces = []
            for n, values in enumerate(rows):
                pos = 0
                for k, c in enumerate(cells):
                    pieces.append(row_xml[pos:c.start()])
                    start = re.sub(r'\s(office:value|office:date-value|office:time-value|'
                                   r'office:boolean-value)="[^"]*"', "", c.group(1))
                    start = re.sub(r'office:value-type="[^"]*"', 'office:value-type="string"', start)
                    opening, closing = frames[k]
                    if n:
                        # An identifier the office gave the template's paragraph or list is its alone.
                        opening = re.sub(r'\sxml:id="[^"]*"', "", opening)
                    pieces.append(start + ">" + opening + (xml_text(values[k]) if k < len(values) else "")
                                  + closing + "</table:table-cell>")
                    pos = c.end()
                pieces.append(row_xml[pos:])
            content = (content[:found.start()] + tab[:last.start()] + "".join(pieces) + tab[last.end():]
                       + content[found.end():])
            spliced = os.path.join(folder, "liste.odt")
            with zipfile.ZipFile(spliced, "w") as target:
                for item in source.infolist():
                    data = content.encode("utf-8") if item.filename == "content.xml" else source.read(item.filename)
                    target.writestr(item, data, zipfile.ZIP_STORED if item.filename == "mimetype"
                                    else zipfile.ZIP_DEFLATED)
        args = (prop("Hidden", True), prop("MacroExecutionMode", 0), prop("UpdateDocMode", 0))
        placed = desktop.loadComponentFromURL(uno.systemPathToFileUrl(spliced), "_blank", 0, args)
        if placed is None:
            raise Failure(440, "Die Liste konnte nicht in das Dokument übernommen werden.")
        return placed
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def op_bookmark_delete(params):
    doc = need_doc(params)
    mark = bookmark(doc, params["name"])
    mark.getAnchor().getText().removeTextContent(mark)
    return True


# Calc

def sheet(doc, index):
    sheets = doc.getSheets()
    if index < 0 or index >= sheets.getCount():
        raise Failure(1004, "Das Tabellenblatt ist nicht vorhanden.")
    return sheets.getByIndex(index)


def op_calc_names(params):
    return list(need_doc(params).NamedRanges.getElementNames())


def op_calc_range(params):
    ranges = need_doc(params).NamedRanges
    if not ranges.hasByName(params["name"]):
        raise Failure(1004, "Der Name '%s' ist nicht definiert." % params["name"])
    cells = ranges.getByName(params["name"]).getReferredCells()
    if cells is None:
        raise Failure(1004, "Der Name '%s' bezeichnet keinen Zellbereich." % params["name"])
    a = cells.getRangeAddress()
    return {"sheet": a.Sheet, "row": a.StartRow, "col": a.StartColumn,
            "rows": a.EndRow - a.StartRow + 1, "cols": a.EndColumn - a.StartColumn + 1}


def op_calc_sheet_count(params):
    return need_doc(params).getSheets().getCount()


def op_calc_used_rows(params):
    # The rows of a sheet up to its last used one.
    cursor = sheet(need_doc(params), params["sheet"]).createCursor()
    cursor.gotoEndOfUsedArea(False)
    return cursor.getRangeAddress().EndRow + 1


def op_calc_get(params):
    return sheet(need_doc(params), params["sheet"]).getCellByPosition(params["col"], params["row"]).getString()


def op_calc_set(params):
    c = sheet(need_doc(params), params["sheet"]).getCellByPosition(params["col"], params["row"])
    if "number" in params:
        c.setValue(float(params["number"]))
    else:
        c.setString(params["text"])
    return True


def op_calc_delete_row(params):
    sheet(need_doc(params), params["sheet"]).getRows().removeByIndex(params["row"], 1)
    return True


def op_calc_insert_copy(params):
    s = sheet(need_doc(params), params["sheet"])
    row = params["row"]
    s.getRows().insertByIndex(row, 1)
    source = s.getRows().getByIndex(row + 1).getRangeAddress()
    target = s.getCellByPosition(0, row).getCellAddress()
    s.copyRange(target, source)
    return True


def op_calc_list_rows(params):
    """The rows of a list as one block: as many rows as values inserted above the template row
    at once, each a copy of the template row (its formats, texts and formulas), then the values
    column by column as whole ranges. A value is a number or a text; a text is put as it is,
    never read as a formula."""
    s = sheet(need_doc(params), params["sheet"])
    row = params["row"]
    values = params["values"]
    n = len(values)
    if n == 0:
        return 0
    # The template row as far as the sheet is used: a whole row has thousands of columns, and its
    # copies would take the office seconds a block.
    cursor = s.createCursor()
    cursor.gotoEndOfUsedArea(False)
    last = max([cursor.getRangeAddress().EndColumn] + [int(c) for c in params["cols"]])
    s.getRows().insertByIndex(row, n)
    template = s.getCellRangeByPosition(0, row + n, last, row + n).getRangeAddress()
    s.copyRange(s.getCellByPosition(template.StartColumn, row).getCellAddress(), template)
    # The rows take the template row's height as its whole copy gave them.
    rows = s.getCellRangeByPosition(0, row, 0, row + n - 1).getRows()
    template_row = s.getRows().getByIndex(row + n)
    if not template_row.OptimalHeight:
        rows.Height = template_row.Height
    # The copies double: each copy of the rows made so far keeps every formula's references as
    # they stand to its own row, as a copy of the template row would.
    made = 1
    while made < n:
        k = min(made, n - made)
        source = s.getCellRangeByPosition(template.StartColumn, row, template.EndColumn,
                                          row + k - 1).getRangeAddress()
        s.copyRange(s.getCellByPosition(template.StartColumn, row + made).getCellAddress(), source)
        made += k
    for j, col in enumerate(params["cols"]):
        column = tuple((float(r[j]) if isinstance(r[j], (int, float)) else str(r[j]),) for r in values)
        s.getCellRangeByPosition(col, row, col, row + n - 1).setDataArray(column)
    return n


def op_calc_unprotect(params):
    doc = need_doc(params)
    if doc.isProtected():
        doc.unprotect("")
    return True


def op_calc_sheet_unprotect(params):
    s = sheet(need_doc(params), params["sheet"])
    if s.isProtected():
        s.unprotect("")
    return True


def op_calc_replace(params):
    s = sheet(need_doc(params), params["sheet"])
    desc = s.createReplaceDescriptor()
    desc.setSearchString(params["search"])
    desc.setReplaceString(params["replace"])
    desc.SearchCaseSensitive = False
    desc.SearchWords = False
    return s.replaceAll(desc)


OPS = {name[3:]: fn for name, fn in globals().items() if name.startswith("op_")}


def answer(request):
    fn = OPS.get(request.get("op"))
    if fn is None:
        raise Failure(438, "Das Objekt unterstützt diese Eigenschaft oder Methode nicht.")
    return fn(request.get("params") or {})


def main():
    out = sys.stdout
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            request = json.loads(line)
        except ValueError:
            continue
        reply = {"id": request.get("id")}
        try:
            reply["ok"] = True
            reply["result"] = answer(request)
        except Failure as f:
            reply = {"id": request.get("id"), "ok": False, "number": f.number, "text": f.text}
        except Exception as e:
            text = getattr(e, "Message", None) or str(e) or type(e).__name__
            reply = {"id": request.get("id"), "ok": False, "number": 440, "text": text}
            # The bridge to a dead office answers every call with DisposedException or a
            # RuntimeException about the disposed bridge.
            if type(e).__name__ == "DisposedException" or "bridge" in text.lower() and "dispose" in text.lower():
                reply["ended"] = True
        out.write(json.dumps(reply) + "\n")
        out.flush()
        if request.get("op") == "terminate":
            break


if __name__ == "__main__":
    main()
