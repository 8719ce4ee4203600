#!/usr/bin/env python3
"""Checks the layering rules of the source tree that the compiler does not see.

1. The windows (*/ui/*.cpp) hold no SQL text, start or end no transaction and write no field: they call
   the plain classes of their folder, which do.
2. Outside the ui/ folders nothing includes a Qt Widgets, Print Support or other widget-module header: the
   folders' own libraries link Qt Core and Gui only.
3. A settings key is named in one place: a typed key constant in a key header (core/settings/*keys.h; below
   core, which cannot reach it, platform/settings/storekeys.h and camera/camerakeys.h). No key is declared
   as plain text elsewhere, and no read or write of the settings store names its key with a literal.
4. A folder includes only the folders it may use (USES, as the top-level CMakeLists.txt states it): the
   subsystems meet through the interfaces of core/services, and only pictures/ uses camera/.
5. A file is saved through kv::SaveFile (platform/filefailure), which writes each write whole or fails: no other
   code makes a QSaveFile of its own.
6. A selection is counted and walked through kv::ui::selectedViewRows (platform/ui/grid): no code calls the
   selection model's selectedRows, selectedIndexes or selectedColumns, which search every range for every row.
7. A GLN kept as text (an order line's EAN_BY, EAN_DP) is compared with the code lists' number column as a number:
   no SQL casts a code list's EAN column to text, which reads the whole list for every comparison.
8. A window does not open or read again a code list's dataset (companies, locations, products) itself: it reads
   it whole on the cancellable path (kv::ui::readWhole, Dataset::readAll) or through the data module.

Usage: check_structure.py SOURCE_ROOT QT_HEADER_ROOT
       check_structure.py --self-test QT_HEADER_ROOT
Prints one line per finding (file:line: rule: text) and exits 1 when there is any.
"""

import os
import re
import sys

LAYERS = ["platform", "toolkit", "core", "camera", "pictures", "supplynotes", "messaging"]

# The folders each folder may include (itself aside).
USES = {
    "platform": set(),
    "toolkit": {"platform"},
    "core": {"toolkit", "platform"},
    "camera": {"platform"},
    "pictures": {"camera", "core", "toolkit", "platform"},
    "supplynotes": {"core", "toolkit", "platform"},
    "messaging": {"core", "toolkit", "platform"},
}

# Files still to move, each with the work that takes it off this list. The list only shrinks: an entry
# whose file keeps the rule fails the check until it is removed.
PENDING = {}

# The data-aware controls' binders are where a control writes its field.
BINDERS = {"platform/ui/databinders.cpp"}

KEY_HEADERS_BELOW_CORE = {"platform/settings/storekeys.h", "camera/camerakeys.h"}

WIDGET_MODULES = ["QtWidgets", "QtPrintSupport", "QtCharts", "QtMultimediaWidgets", "QtSvgWidgets",
                  "QtOpenGLWidgets"]
NON_WIDGET_MODULES = ["QtCore", "QtGui"]

SQL = re.compile(r"\b(SELECT\s[^\"]*\bFROM\b|INSERT\s+INTO|UPDATE\s+OR\s+INSERT|UPDATE\s+\w+\s+SET\b|"
                 r"DELETE\s+FROM|EXECUTE\s+PROCEDURE|MERGE\s+INTO|ALTER\s+TABLE|CREATE\s+TABLE|DROP\s+TABLE)",
                 re.IGNORECASE)
# A literal that opens a statement in capitals ("SELECT ", "UPDATE ", ...) is SQL even when split over literals.
SQL_START = re.compile(r'^"\s*(SELECT|INSERT|UPDATE|DELETE|EXECUTE|MERGE|WITH)\s')
STRING = re.compile(r'"(?:[^"\\\n]|\\.)*"')
TRANSACTION = re.compile(r"(?:([A-Za-z_][\w]*)\s*(?:\.|->)\s*)?\b(commit|commitRetaining|rollback|rollbackRetaining|"
                         r"BeginEditSession|EndEditSession)\s*\(")
SELECTION_SCAN = re.compile(r"\bselected(?:Rows|Indexes|Columns)\s*\(")
EAN_AS_TEXT = re.compile(r"CAST\s*\(\s*(?:\w+\.)?EAN\w*\s+AS\s+(?:VAR)?CHAR", re.IGNORECASE)
CODE_LIST_READ = re.compile(r"\b(?:tbEANcom|tbEANcomkopers|tbEANkopersLU|tbEANcomTransport|tbEANtransportLU|tbEANloc|"
                            r"tbEANlocLU|tbProductcodes|tbAllProductCodes)\(\)\s*(?:\.|->)\s*(?:open|refresh|fetchAll)\s*\(")
SAVEFILE = re.compile(r"\b(?:QSaveFile|SaveFile)\s+([A-Za-z_]\w*)")
# A QSaveFile made as an object (not a pointer or reference to one).
OWN_SAVEFILE = re.compile(r"\bQSaveFile\s+[A-Za-z_]\w*\s*[({;]|\bnew\s+QSaveFile\b|<\s*QSaveFile\s*>\s*\(")
SAVEFILE_HOME = {"platform/filefailure.h", "platform/filefailure.cpp"}
FIELD_WRITE = re.compile(r"fieldByName\s*\((?:[^;()]|\([^;()]*\))*\)\s*\.\s*(setValue|clear|setNull)\s*\(")
INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>', re.MULTILINE)
OWN_INCLUDE = re.compile(r'^\s*#\s*include\s*"(\w+)/', re.MULTILINE)
KEYS_NAMESPACE = re.compile(r"\bnamespace\s+(?:\w+::)*keys\s*\{")
# A key as text in a keys namespace: a QString constant, or a function that makes a key's name.
KEY_TEXT = re.compile(r"\bQString\s+\w+\s*(?:=|\()[^;{]*")
TYPED_KEY = re.compile(r"\b(?:Bool|Int|Float|Currency|DateTime|String|Secret)Key(?:Family)?\s+\w+\s*(?:\[\d*\])?\s*"
                       r"(?:=\s*)?\{\s*\{?\s*\"[^\"]+\"")
BY_NAME = re.compile(r"\b(readBool|readInteger|readString|readFloat|readDateTime|readCurrency|readInt|writeBool|"
                     r"writeInteger|writeString|writeFloat|writeDateTime|writeCurrency|writeBinaryData|"
                     r"valueExists|deleteValue)\s*\(")


TOKENS = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', re.DOTALL)


def strip_comments(text):
    """Comments blanked (line numbers kept); string literals left as they are."""
    def blank(m):
        t = m.group(0)
        if t.startswith("//"):
            return ""
        if t.startswith("/*"):
            return "\n" * t.count("\n")
        return t
    return TOKENS.sub(blank, text)


def block(text, start):
    """The text up to the brace that closes the block opened just before start."""
    depth, i = 1, start
    while i < len(text) and depth:
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
        i += 1
    return text[start:i]


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def first_argument(text, start):
    """The text of the call's first argument (start: just after the opening parenthesis)."""
    depth, i = 0, start
    while i < len(text):
        c = text[i]
        if c == '"':
            m = STRING.match(text, i)
            i = m.end() if m else i + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return text[start:i]
            depth -= 1
        elif c == "," and depth == 0:
            return text[start:i]
        i += 1
    return text[start:]


def call_arguments(text, start):
    args, i = [], start
    while True:
        a = first_argument(text, i)
        args.append(a)
        i += len(a)
        if i >= len(text) or text[i] != ",":
            return args
        i += 1


def widget_headers(qt_root):
    def names(module):
        folder = os.path.join(qt_root, module)
        return {f for f in os.listdir(folder) if f.startswith("Q") and "." not in f} if os.path.isdir(folder) else set()
    widgets = set()
    for m in WIDGET_MODULES:
        widgets |= names(m)
    for m in NON_WIDGET_MODULES:
        widgets -= names(m)
    return widgets


def sources(root):
    for layer in LAYERS:
        if not os.path.isdir(os.path.join(root, layer)):
            continue
        for base, dirs, files in os.walk(os.path.join(root, layer)):
            dirs.sort()
            for f in sorted(files):
                if f.endswith((".cpp", ".h")):
                    path = os.path.join(base, f)
                    yield os.path.relpath(path, root)
    if os.path.isfile(os.path.join(root, "cmake/pch/core.h")):
        yield "cmake/pch/core.h"


def is_ui(rel):
    return "/ui/" in "/" + rel


def is_key_header(rel):
    return (rel.startswith("core/settings/") and rel.endswith("keys.h")) or rel in KEY_HEADERS_BELOW_CORE


def check(root, qt_root):
    findings = []
    widgets = widget_headers(qt_root) if qt_root else set()

    pending_hit = set()

    def report(rel, text, pos, rule, what):
        if rule in PENDING.get(rel, ()):
            pending_hit.add((rel, rule))
            return
        findings.append("%s:%d: %s: %s" % (rel, line_of(text, pos), rule, what.strip()))

    for rel in sources(root):
        path = os.path.join(root, rel)
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = strip_comments(f.read())

        if is_ui(rel) and rel.endswith(".cpp"):
            for m in STRING.finditer(text):
                if SQL.search(m.group(0)) or SQL_START.match(m.group(0)):
                    report(rel, text, m.start(), "SQL text", m.group(0)[:80])
            savefiles = set(SAVEFILE.findall(text))
            for m in TRANSACTION.finditer(text):
                if m.group(1) in savefiles:
                    continue
                report(rel, text, m.start(), "transaction", m.group(0))
            if rel not in BINDERS:
                for m in FIELD_WRITE.finditer(text):
                    report(rel, text, m.start(), "field write", " ".join(m.group(0).split())[:80])

        for m in SELECTION_SCAN.finditer(text):
            report(rel, text, m.start(), "selection scan", m.group(0))
        for m in STRING.finditer(text):
            e = EAN_AS_TEXT.search(m.group(0))
            if e:
                report(rel, text, m.start(), "GLN as text", e.group(0))
        if is_ui(rel):
            for m in CODE_LIST_READ.finditer(text):
                report(rel, text, m.start(), "code list read", m.group(0))

        if not is_ui(rel):
            for m in INCLUDE.finditer(text):
                header = m.group(1)
                module = header.split("/")[0] if "/" in header else None
                if module in WIDGET_MODULES or (module is None and header in widgets):
                    report(rel, text, m.start(), "widget include", "<%s>" % header)

        if rel not in SAVEFILE_HOME:
            for m in OWN_SAVEFILE.finditer(text):
                report(rel, text, m.start(), "save file", m.group(0))

        folder = rel.split("/")[0]
        if folder in USES:
            for m in OWN_INCLUDE.finditer(text):
                used = m.group(1)
                if used in USES and used != folder and used not in USES[folder]:
                    report(rel, text, m.start(), "layer include", "%s/ uses %s/" % (folder, used))

        if not is_key_header(rel):
            for m in KEYS_NAMESPACE.finditer(text):
                body = block(text, m.end())
                for d in KEY_TEXT.finditer(body):
                    report(rel, text, m.end() + d.start(), "settings key", "untyped key: " + d.group(0))
            for m in TYPED_KEY.finditer(text):
                report(rel, text, m.start(), "settings key", m.group(0))
            if not rel.startswith("platform/settings/"):
                for m in BY_NAME.finditer(text):
                    args = call_arguments(text, m.end())
                    # PictureSettings::readX(reg, key): the key is the second argument.
                    key = args[1] if len(args) > 1 and "PictureSettings" in text[max(0, m.start() - 20):m.start()] \
                        else args[0]
                    if '"' in key:
                        report(rel, text, m.start(), "settings key", "%s(%s" % (m.group(1), key.strip()[:60]))
    for rel, rules in sorted(PENDING.items()):
        for rule in sorted(rules):
            if (rel, rule) not in pending_hit:
                findings.append("%s: %s: listed as still to move, but clean: take it off the list" % (rel, rule))
    return findings


# One sample per rule, each of which must be found, and samples that must pass.
SAMPLES_FOUND = {
    "core/ui/sqlform.cpp": ('conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN"));', "SQL text"),
    "core/ui/splitsql.cpp": ('QStringLiteral("UPDATE IMAGES "\n               "SET ENDDATE = :E")', "SQL text"),
    "core/ui/commitform.cpp": ("m_conn.commitRetaining();", "transaction"),
    "core/ui/rollbackform.cpp": ("conn->rollback();", "transaction"),
    "core/ui/fieldform.cpp": ('ds.fieldByName(QStringLiteral("NAAM"))\n    .setValue(name);', "field write"),
    "core/ui/clearform.cpp": ('ds.fieldByName(QLatin1String(f)).clear();', "field write"),
    "core/logic.cpp": ("#include <QtWidgets/QMessageBox>", "widget include"),
    "pictures/print.h": ("#include <QPrinter>", "widget include"),
    "messaging/box.cpp": ("#include <QWidget>", "widget include"),
    "pictures/store.cpp": ('reg.readInteger(setting(prefix, "Width"), 0);', "settings key"),
    "pictures/keys.h": ('namespace keys {\ninline const QString HorDpi = QStringLiteral("HorDpi");\n}',
                        "settings key"),
    "messaging/mykeys.h": ('inline constexpr IntKey MaxTries{"MaxTries", 0};', "settings key"),
    "supplynotes/notes.cpp": ('#include "pictures/picturestore.h"', "layer include"),
    "camera/camlib.cpp": ('#include "core/util/jqglobal.h"', "layer include"),
    "messaging/outbox.cpp": ("QSaveFile file(path);\nfile.write(bytes);", "save file"),
    "core/export.cpp": ("auto out = std::make_unique<QSaveFile>(path);", "save file"),
    "pictures/ui/syncform.cpp": ("for (const QModelIndex& i : m_grid->selectionModel()->selectedRows())", "selection scan"),
    "core/ui/counts.cpp": ("int n = view->selectionModel()->selectedIndexes().size();", "selection scan"),
    "messaging/orders.cpp": ('QStringLiteral("LEFT JOIN EANCOMNRS E ON CAST(E.EAN AS VARCHAR(20)) = O.EAN_BY")',
                             "GLN as text"),
    "supplynotes/ui/page.cpp": ("a->tbEANkopersLU().open();", "code list read"),
    "pictures/ui/panel.cpp": ("aflev.tbAllProductCodes().refresh();", "code list read"),
}
SAMPLES_CLEAN = {
    "core/ui/savefile.cpp": "kv::SaveFile file(path);\nfile.commit();\nQSaveFile* out = &file;",
    "core/ui/grid.cpp": "if (m_grid->commitEditor()) {}\n// ds.fieldByName(x).setValue(1) in a comment",
    "core/ui/texts.cpp": 'm_dialogs.error(QStringLiteral("Selecteer eerst een bestand"));',
    "core/logic.cpp": "#include <QImage>\n#include <QAction>",
    "core/settings/newkeys.h": 'inline constexpr IntKey MaxTries{"MaxTries", 0};',
    "core/reader.cpp": "reg.read(keys::MaxTries);\nstream.readInteger();",
    "core/ui/forward.h": "namespace kv::keys {\nstruct AuctionKeys;\n}",
    "pictures/capture.cpp": '#include "camera/camvorel.h"\n#include "core/dmod/aflevdmod.h"',
    "core/ui/copy.cpp": "QString t = grid.selectedRowsText();\nauto rows = kv::ui::selectedViewRows(*model);",
    "messaging/lookup.cpp": 'QStringLiteral("SELECT COMPANY_NAME FROM EANCOMNRS WHERE EAN = :E")',
    "core/dmod/lists.cpp": "tbEANkopersLU().open();",
}


def self_test(qt_root):
    import tempfile
    global PENDING
    PENDING = {}
    failures = []
    for name, (code, rule) in SAMPLES_FOUND.items():
        with tempfile.TemporaryDirectory() as root:
            write(root, name, code)
            found = check(root, qt_root)
            if not any(f.startswith(name + ":") and (": %s:" % rule) in f for f in found):
                failures.append("not found: %s (%s) in %s" % (rule, name, found))
    for name, code in SAMPLES_CLEAN.items():
        with tempfile.TemporaryDirectory() as root:
            write(root, name, code)
            found = check(root, qt_root)
            if found:
                failures.append("found in a clean sample %s: %s" % (name, found))
    for line in failures:
        print(line)
    return 1 if failures else 0


def write(root, rel, code):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(code + "\n")


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    qt_root = argv[2]
    if not os.path.isdir(os.path.join(qt_root, "QtWidgets")):
        print("no QtWidgets headers below %s" % qt_root)
        return 2
    if argv[1] == "--self-test":
        return self_test(qt_root)
    findings = check(argv[1], qt_root)
    for line in findings:
        print(line)
    if findings:
        print("%d finding(s): see the rules at the top of %s" % (len(findings), os.path.basename(argv[0])))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
