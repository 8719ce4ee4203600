#!/usr/bin/env python3
"""Checks the layering rules of the source tree that the compiler does not see.

1. The windows (*/ui/*.cpp) hold no SQL text, start or end no transaction and write no field: they call
   the plain classes of their folder, which do. A field a user types into is written as typed
   (Field::setTypedValue, which the post refuses by the control's caption when the database cannot hold its
   text), never with setValue, clear or setNull: through fieldByName, field or a Field held in a variable.
2. Outside the ui/ folders nothing includes a Qt Widgets, Print Support or other widget-module header: the
   folders' own libraries link Qt Core and Gui only.
3. A settings key is named in one place: a typed key constant in a key header (core/settings/*keys.h; below
   core, which cannot reach it, platform/settings/storekeys.h and camera/camerakeys.h). No key is declared
   as plain text elsewhere, and no read or write of the settings store names its key with a literal.
4. A folder includes only the folders it may use (USES, as the top-level CMakeLists.txt states it): the
   subsystems meet through the interfaces of core/services, and only pictures/ uses camera/.
5. A file is saved through kv::SaveFile (platform/filefailure), which writes each write whole or fails: no other
   code makes a QSaveFile of its own, nor replaces a file by removing it and copying another in its place.
6. The file names of a picture row (IMAGES.IMAGEPATH, IMAGEPATHORIG) are written only in core/dmod/imagerow.cpp,
   which refuses a name its column cannot hold as it is: no other code sets those fields or writes them by SQL.
7. The mailboxes (messaging/) read a received mail through EDIPostbus (messaging/edipostbus.cpp), which takes
   every part of it: no other file there parses a mail or picks its parts, attachments or EDIFACT by itself;
   and they keep a received text through StoreMessageText or SaveMailText, which never reuse a name, keep a text
   the folder holds already only once and give it a name "Vanuit Bestand" shows: no other file there saves one
   under a name of its own (SaveMessageText, saveUniqueFile), nor names the files "Vanuit Bestand" shows itself
   (a "*.txt" pattern: EDIPostbus::KeptTextPatterns gives them).
8. Every grid cell starts an edit the same way (platform/ui/itemeditors): outside it no view sets edit triggers
   but NoEditTriggers (setCellEditing sets them), and no delegate fills its editor in a setEditorData of its own
   (a CellDelegate fills it in fillEditor, and its setEditorData starts the edit). A drop-down cell stores the
   value its text means through kv::ui::dropDownCellValue: no delegate's setModelData reads a box's text or item
   values itself (currentText, itemText, itemData). A drop-down's text is limited to its column's length through
   kv::ui::setDropDownTextLimit, never below an item's text: no other code limits a box's line edit
   (lineEdit()->setMaxLength), which would cut a description shown to a text that names no item.
   Every drop-down takes typed text one way (platform/ui/dropdown): it is a kv::ui::DropDown or FontDropDown (a
   LookupCombo is one), so that a code typed wins over the box's completion however the edit ends, an open list
   shows the item typed whole and Tab takes the item shown: outside platform/ui/dropdown.* no code makes a
   QComboBox or QFontComboBox (new, or an object of its own) nor derives a class from one. And a drop-down cell
   refuses what no item of its list answered: a setModelData that takes a box's value (dropDownCellValue, or the
   index of the item shown) asks typedMiss first.
9. A response or a settlement is booked in one place each (EABReceiving's bookResponse and bookSettlement), which
   mark the booking so that the main window shows it: BookEABResponse and bookEDA are called nowhere else.
10. What a print dialog chose (a file or a queue) is read in one place, kv::ui::printTargetOf: no other code reads a
   printer's outputFileName(), so that every print to a file goes without a queue.
11. A mail address is only an address: a text is split into addresses (at ',' and ';') only by
   platform/mail/mailaddress.cpp, which also judges each, and a mailto: link is made only by platform/mailhandoff.cpp.
   A name before an address is taken only there, for the recipient the program names itself (isNamedAddress).
12. A picture is read through platform/imageread, which bounds what its header claims before it is decoded: no
   other code reads a QImageReader's picture, or makes a picture of bytes (QImage::fromData, loadFromData).
13. A message box or input box is made by the Dialogs service (platform/ui/messagedialogs.cpp) only, which puts
   every question above the windows of the program that stay on top while they wait for it.
14. A document of a note that leaves the program keeps its note through one function, NoteEdit::KeepLeftNote
   (supplynotes/noteedit.cpp): no other code of the note windows (supplynotes/, core/ui/) sets the printed, sent or
   outbox code of a note or keeps a code past a rollback itself, and a preview's printed, saved, mailed and copied
   signals are taken only by OnDocumentExit (core/ui/templatereport.cpp), which hands them to it.
15. A picture's source (a postbox file, an imported file) leaves only once the picture is stored: whether it stands
   is asked (StoredPictureOf) only by core/services/pictureservices.cpp and the delivery module's picture rows
   (core/dmod/aflevdmod_images.cpp, AflevDMod::ReleasePictureSource), which wait for a note being edited; every
   other path hands its source to AflevDMod::ReleasePictureSource.
16. A picture row names its own file only: no SQL compares IMAGEPATH or IMAGEPATHORIG in another letter case
   (LOWER, UPPER) but the free-name rule of core/services/pictureservices.cpp, which counts such a name as held
   (by the index core/schema/upgrade.cpp makes).
17. A selection is counted and walked through kv::ui::selectedViewRows (platform/ui/grid): no code calls the
   selection model's selectedRows, selectedIndexes or selectedColumns, which search every range for every row.
18. A GLN kept as text (an order line's EAN_BY, EAN_DP) is compared with the code lists' number column as a number:
   no SQL casts a code list's EAN column to text, which reads the whole list for every comparison.
19. A window does not open or read again a code list's dataset (companies, locations, products) itself: it reads
   it whole on the cancellable path (kv::ui::readWhole, Dataset::readAll) or through the data module. Nor does it
   open a big list (the notes, all partijen, the order lines) itself: kv::ui::readWhole reads it with the box, and
   a grid whose order or choice takes every row's value reads its dataset so by itself (GridModel).
20. A secret is enciphered by the settings store only (encryptString outside platform/settings/ is none of
   ours), and no window writes one itself (writeEncryptedSetting, or a write of a SecretKey): a settings class
   does, and refuses every secret it writes before its first key (refuseUnencipherable), as its window refuses
   them by caption through kv::db::refuseUnstorableText before it writes anything.
21. What the database refuses reaches the user through kv::db::userMessage (platform/db/dberror), which puts a Dutch
   sentence before the engine's text: outside platform/db no code takes the text of a caught DbError itself
   (message() or what(), but to look into it or to log it).
22. A note or a list is deleted through the data module only (core/dmod/aflevdmod.cpp), whose delete keeps the numbers
   of notes whose document left the program; those numbers are kept by core/notes/issuednumbers only.
23. A mail text is held against the state of every note of its document, read in core/notes/notemailtext only
   (NoteAmountsState).
24. A system error reaches the user in Dutch: the system's own text of an error number (strerror) is taken only
   by platform/filefailure.cpp (fileWriteFailure) and platform/settings/filereading.cpp, which turn it into a Dutch
   reason and log it; elsewhere only to log it.
25. A lookup is served by an index: outside platform/db no SQL searches a text anywhere in a column (LIKE with a
   leading wildcard, CONTAINING), which reads every row for each search.
26. A text document (a mail text) reaches paper through kv::report::printDocument (platform/report/reportprint.cpp),
   which puts it whole on the page and prints through the printer session: no other code hands a printer to a
   text document's or a text view's own print, which cuts every line at the right margin.
27. The grid code (platform/ui/grid/, gridclipboard, gridtablereport) finds a value among others by a lookup made once
   (a set, a hash, an index by column): inside a loop or a per-element algorithm (for, while, sort, erase_if, any_of,
   ...) it searches no list (contains, indexOf, lastIndexOf, removeAll, removeOne or count of a QList, QStringList or
   std::vector; std::find, find_if, count, count_if), which over the rows grows with their square.
28. A settlement counts as processed only once every lot of it was booked: the lots booked of a settlement are
   recorded with their booking and read by it only (messaging/edabooking.cpp, VERWERKTEEDADELEN, made by
   core/schema/upgrade), so that no other code marks lots booked apart from their booking.
29. A note window never writes a position of STATUS from a copy it read before a run sent, answered or settled the
   note: in supplynotes/ and core/ui/ only supplynotes/noteedit.cpp writes the STATUS field itself (and it reads the
   row again before it does), and only the delivery module's AflevDMod::wireEditNote (core/dmod/aflevdmod_partij.cpp)
   hooks the edited note's afterEdit and beforePost, which take what a run stored since the edit read it.
30. A date, time or whole number a user types is stored as typed or refused, naming its field. Every date and time
   box is a kv::ui::MomentEdit (platform/ui/typedboxes), and every date or time a box or a grid cell takes is read by
   the one reading of typed dates and times, kv::typedMoment (platform/text/typedmoment): no other code makes a
   QDateEdit, QDateTimeEdit, QTimeEdit or an item editor factory (whose date editors read typed text their own way),
   and no window reads a date or time from text itself (QDate, QTime or QDateTime ::fromString, a QLocale's toDate,
   toTime or toDateTime). A spin box is a kv::ui::WholeNumberBox, which refuses a fraction or a number out of range
   as typed: no other code makes a QSpinBox, and no box takes a QIntValidator or QDoubleValidator, which drop a
   decimal separator or a digit without a word ("10,5" to 105).
31. A mail failure reaches the user and the run's log in Dutch through MailError::summary and MailError::explained
   (platform/mail), which keep the mail library's own (English) words out where a Dutch sentence says it: outside
   platform/mail no code takes the text of a caught MailError itself (message() or what()), but to look into it or
   to log it.
32. The standard delivery notes and invoices of direct deliveries (core/report/stdreports/levnota*.kvr, factuur*.kvr)
   show the amounts kv::supplynotes::DirectDocumentAmountsOf makes, which add up on the paper: the container line is
   Notas.FUSTREGEL (each count with the price it is charged at), never the note's own FUSTPRIJS beside a cost it
   need not be the factor of; and no price (BBPRIJS, FUSTPRIJS, PFUSTPRIJS, FINALFUSTPRIJS, BBPRIJSPERFUST) is
   cut to two decimals by the "money" format.
33. A note's document leaves under the note's numbers only once the one number check judged them for a document
   leaving (core::NoteNumberRefusal with NumberUse::Leave: NoteEdit::NoteNumberMayLeave, DocumentNumberMayLeave, an
   outbox store's numberRefusal), which refuses a copy of a note under the number its original's document took: in
   supplynotes/ a function that hands a document's leaving to its note (DocumentLeft, KeepLeftNote, PutInOutbox)
   asks one of them, or hands the document to the print dialog that asks it (ExportNota, createPrintDialog); in
   messaging/ a function that marks a note sent by the mailbox (DocumentExit::SentByMailbox) asks its store's
   numberRefusal; and no code but core/notes/issuednumbers judges a note's numbers for storing only when a document
   leaves (NoteNumberRefusal without NumberUse::Leave outside the note's store).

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
# A text searched for anywhere in a column (LIKE with a leading wildcard, CONTAINING): no index serves it, so the
# server reads every row of the table for each lookup.
ANYWHERE_MATCH = re.compile(r"\bLIKE\s+'%|\bCONTAINING\b|\b(?:QStringLiteral|QLatin1String|QString)\s*\(\s*\"%\"\s*\)\s*\+|"
                            r"\bu'%'\s*\+", re.IGNORECASE)
EAN_AS_TEXT = re.compile(r"CAST\s*\(\s*(?:\w+\.)?EAN\w*\s+AS\s+(?:VAR)?CHAR", re.IGNORECASE)
CODE_LIST_READ = re.compile(r"\b(?:tbEANcom|tbEANcomkopers|tbEANkopersLU|tbEANcomTransport|tbEANtransportLU|tbEANloc|"
                            r"tbEANlocLU|tbProductcodes|tbAllProductCodes)\(\)\s*(?:\.|->)\s*(?:open|refresh|fetchAll)\s*\(")
# A window's read of a big list outside the cancellable path (kv::ui::readWhole reads it with the box).
BIG_LIST_READ = re.compile(r"\b(?:orderLines|tbAllPartijen|tbListAVbrieven)\(\)\s*(?:\.|->)\s*(?:open|fetchAll)\s*\(|"
                           r"\bOpenOrderLines\s*\(")
# The order lines read again whole from the orders mailbox: only the rows written or chosen are (refreshRows).
ORDER_LINES_REREAD = re.compile(r"\b(?:orderLines\(\)|m_orderLines|lines)\s*(?:\.|->)\s*refresh\s*\(")
SAVEFILE = re.compile(r"\b(?:QSaveFile|SaveFile)\s+([A-Za-z_]\w*)")
# A QSaveFile made as an object (not a pointer or reference to one).
OWN_SAVEFILE = re.compile(r"\bQSaveFile\s+[A-Za-z_]\w*\s*[({;]|\bnew\s+QSaveFile\b|<\s*QSaveFile\s*>\s*\(")
# A file removed and then copied over: a copy that fails leaves neither. (A temporary copy renamed over its
# target afterwards, named temp or tmp, is no such replacement.)
REMOVE_THEN_COPY = re.compile(r"QFile::remove\(\s*(?!temp\b|tmp\b)([\w.>-]+)\s*\)\s*;[^;]{0,40}QFile::copy\([^;]*,\s*\1\s*\)")
SAVEFILE_HOME = {"platform/filefailure.h", "platform/filefailure.cpp"}
# A received mail's parts, taken one by one.
MAIL_PARTS = re.compile(r"\.(?:attachments|parts|attachmentData|attachmentName|hasAttachment)\b|"
                        r"\b(?:parseMail|isEdifact|SaveMessageText|saveUniqueFile)\s*\(")
# A pattern of the text files "Vanuit Bestand" shows, written out.
KEPT_TEXT_PATTERN = re.compile(r'"[^"\n]*\*\.(?:txt|TXT)\b[^"\n]*"')
MAIL_PARTS_HOME = {"messaging/edipostbus.cpp", "messaging/edipostbus.h"}
PICTURE_NAME_HOME = {"core/dmod/imagerow.cpp"}
PICTURE_NAME_FIELD = re.compile(r'fieldByName\s*\(\s*(?:QStringLiteral|QLatin1String|u)?\s*\(?\s*"IMAGEPATH(?:ORIG)?"\s*\)?\s*\)'
                                r'\s*\.\s*(setValue|setTypedValue|clear|setNull)\s*\(')
PICTURE_NAME_SQL = re.compile(r'UPDATE\s+IMAGES\s+SET\b(?:(?!\bWHERE\b)[^"])*\bIMAGEPATH(?:ORIG)?\s*=|'
                              r'INSERT\s+INTO\s+IMAGES\s*\([^)]*\bIMAGEPATH', re.IGNORECASE)
# Literals written one after the other are one text.
ADJACENT_LITERALS = re.compile(r'"\s*\)?\s*\n\s*(?:QStringLiteral\s*\(\s*)?"')
LITERAL_RUN = re.compile(r'"(?:[^"\\\n]|\\.)*"(?:\s*\)?\s*\n\s*(?:QStringLiteral\s*\(\s*)?"(?:[^"\\\n]|\\.)*")*')
FIELD_WRITE = re.compile(r"\b(?:fieldByName|field)\s*\((?:[^;()]|\([^;()]*\))+\)\s*(?:\.|->)\s*(setValue|clear|setNull)\s*\(")
# A Field held in a variable (or a reference or pointer to one).
FIELD_VARIABLE = re.compile(r"\b(?:(?:kv::)?db::)?Field\s*[&*]?\s+([A-Za-z_]\w*)\s*[=({;]")
BOOKING_CALL = re.compile(r"\b(BookEABResponse|bookEDA)\s*\(")
BOOKING_DEFINED = {"messaging/eabresponse.h", "messaging/eabresponse.cpp"}
BOOKING_HOME = "messaging/eabreceiving.cpp"
PRINT_TARGET_HOME = "platform/ui/printtarget.cpp"
OUTPUT_FILE_NAME = re.compile(r"\boutputFileName\s*\(\s*\)")
CELL_EDIT_HOME = {"platform/ui/itemeditors.h", "platform/ui/itemeditors.cpp"}
EDIT_TRIGGERS = re.compile(r"\bsetEditTriggers\s*\(")
OWN_SET_EDITOR_DATA = re.compile(r"\bvoid\s+(?:\w+::)*setEditorData\s*\(")
OWN_SET_MODEL_DATA = re.compile(r"\bvoid\s+(?:\w+::)*setModelData\s*\(")
BOX_TEXT_READ = re.compile(r"\b(?:currentText|itemText|itemData)\s*\(")
BOX_TEXT_LIMIT = re.compile(r"(?:->|\.)\s*lineEdit\s*\(\s*\)\s*->\s*setMaxLength\s*\(")
# A drop-down of Qt's own made, as a new object, an object of its own or a base class.
DROPDOWN_HOME = {"platform/ui/dropdown.h", "platform/ui/dropdown.cpp"}
QT_DROPDOWN = re.compile(r"\bnew\s+(?:QComboBox|QFontComboBox)\b|\b(?:public|protected|private)\s+(?:QComboBox|QFontComboBox)\b"
                         r"|(?<![\w:])(?:QComboBox|QFontComboBox)\s+[A-Za-z_]\w*\s*[({;=]")
# A cell's value taken from a drop-down, and the question for what its list did not answer.
BOX_VALUE_TAKEN = re.compile(r"\bdropDownCellValue\s*\(|\bcurrentIndex\s*\(\s*\)")
TYPED_MISS_ASKED = re.compile(r"\btypedMiss\s*\(")
# A text split at both address separators, and a mailto: link made.
ADDRESS_SPLIT = re.compile(r'\.split\(\s*(?:QRegularExpression\s*\(\s*)?(?:QStringLiteral\s*\(\s*)?"\[(?:,;|;,)\]"')
ADDRESS_HOME = {"platform/mail/mailaddress.cpp"}
MAILTO = re.compile(r'"mailto:')
MAILTO_HOME = {"platform/mailhandoff.cpp"}
NAMED_ADDRESS = re.compile(r"\bisNamedAddress\s*\(")
NAMED_ADDRESS_HOME = {"platform/mailhandoff.cpp", "platform/mail/mailaddress.cpp", "platform/mail/mailaddress.h"}
# A picture read past the bound of platform/imageread.
IMAGE_READER = re.compile(r"\bQImageReader\s+(\w+)\s*[({;]")
IMAGE_FROM_BYTES = re.compile(r"\bQ(?:Image|Pixmap)::fromData\s*\(|\.loadFromData\s*\(")
IMAGE_HOME = {"platform/imageread.cpp"}
# A message or input box made, or one of Qt's static ones shown.
OWN_QUESTION = re.compile(r"\bQMessageBox\s*::\s*(?:information|warning|critical|question|about|aboutQt)\s*\(|"
                          r"\bQInputDialog\s*::\s*get\w+\s*\(|\bnew\s+(?:QMessageBox|QInputDialog)\b|"
                          r"\b(?:QMessageBox|QInputDialog)\s+[A-Za-z_]\w*\s*[({;]|<\s*(?:QMessageBox|QInputDialog)\s*>\s*\(")
QUESTION_HOME = {"platform/ui/messagedialogs.cpp"}
# A note whose document left the program is marked and kept in one place.
DOCUMENT_EXIT_HOME = {"supplynotes/noteedit.cpp"}
DOCUMENT_EXIT_FOLDERS = ("supplynotes/", "core/ui/")
EXIT_MARK = re.compile(r"\b(?:setStatusCode|SetNoteStatusCode|SetFieldStatusCode|markDone)\s*\([^;]*?"
                       r"\b(StPrinted|StSent|StInOutbox|StEKTQueued)\b|\bKeepStatusCodeOnRollback\s*\(")
PREVIEW_EXIT = re.compile(r"\bTJQPreviewForm::(printed|saved|mailed|copied)\b")
PREVIEW_EXIT_HOME = {"core/ui/templatereport.cpp", "platform/ui/reportpreview.h", "platform/ui/reportpreview.cpp"}
# The STATUS field of a note written by a window, and the edited note's hooks that take over what runs stored.
STATUS_WRITE = re.compile(r'fieldByName\s*\(\s*(?:QStringLiteral|QLatin1String|u)?\s*\(?\s*"STATUS"\s*\)?\s*\)'
                          r'\s*\.\s*(setValue|setTypedValue|clear|setNull)\s*\(')
STATUS_WRITE_HOME = {"supplynotes/noteedit.cpp"}
STATUS_WRITE_FOLDERS = ("supplynotes/", "core/ui/")
EDIT_NOTE_HOOK = re.compile(r"\b(?:tbEditAVbrieven|note)\s*\(\s*\)\s*(?:\.|->)\s*events\s*\(\s*\)\s*\.\s*"
                            r"(?:afterEdit|beforePost)\s*=")
EDIT_NOTE_HOOK_HOME = {"core/dmod/aflevdmod_partij.cpp"}
# A note or a list deleted past the data module, whose delete keeps the numbers of notes whose document left; the
# one home deletes a new note that never left. The numbers are kept in one place.
NOTE_DELETE = re.compile(r"\bDELETE\s+FROM\s+(?:AVBRIEVEN|AVBLISTMASTER)\b", re.IGNORECASE)
NOTE_DELETE_HOME = {"core/dmod/aflevdmod.cpp"}
ISSUED_NUMBERS = re.compile(r"\bUITGEGEVENAVBNRS\b|\bIssuedNumbersTable\b")
# A document's number judged past the one check (which document of which note took it, with which total).
NUMBER_HOLDER = re.compile(r"\bIssuedNumberHolder\s*\(")
NUMBER_HOLDER_HOME = {"core/notes/issuednumbers.h", "core/notes/issuednumbers.cpp", "supplynotes/documentnumbers.cpp"}
# A note's document handed out (to the note, which marks it left) and the checks of its numbers that must come first
# in the same function; the forwarders that only pass it on are the ways' own.
LEAVE_WAY = re.compile(r"\b(?:DocumentLeft|KeepLeftNote|PutInOutbox)\s*\(|\bDocumentExit::SentByMailbox\b")
LEAVE_CHECK = re.compile(r"\b(?:NoteNumberMayLeave|DocumentNumberMayLeave|MailTextNumbersMayLeave|numberRefusal|"
                         r"ExportNota|createPrintDialog)\s*\(")
LEAVE_FORWARDERS = {"DocumentLeft", "KeepLeftNote", "PutInOutbox"}
LEAVE_FOLDERS = ("supplynotes/", "messaging/")
# A note's numbers judged for storing only: outside the note's store (its beforePost) a caller judges them for a
# document leaving.
STORE_ONLY_REFUSAL = re.compile(r"\bNoteNumberRefusal\s*\(")
STORE_ONLY_REFUSAL_HOME = {"core/notes/issuednumbers.h", "core/notes/issuednumbers.cpp", "core/dmod/aflevdmod_partij.cpp"}
FUNCTION_HEAD = re.compile(r"^[A-Za-z_][^;{}()\n]*?\b([A-Za-z_]\w*)\s*\(", re.MULTILINE)
# A text document printed past the page fitting.
TEXT_PRINT = re.compile(r"(?:->|\.)\s*print\s*\(\s*&?[\w.>-]*(?:[Pp]rinter|[Dd]evice)\b")
TEXT_PRINT_HOME = {"platform/report/reportprint.cpp"}
# The list export and import show the shared box through RunBox, which gives it "Annuleer": shown bare, the box
# takes no events and the window freezes behind it.
LIST_RUN_BOX = re.compile(r"\bprogress\s*->\s*(?:show|hide)\s*\(\s*\)")
LIST_RUN_BOX_FILES = {"core/dmod/lists.cpp"}
ISSUED_NUMBERS_HOME = {"core/notes/issuednumbers.h", "core/notes/issuednumbers.cpp", "core/schema/upgrade.cpp"}
# The parts of a settlement booked are written with each part's booking and read by the booking itself: one home.
BOOKED_PARTS = re.compile(r"\bVERWERKTEEDADELEN\b|\bBookedSettlementPartsTable\b")
BOOKED_PARTS_HOME = {"core/schema/upgrade.h", "core/schema/upgrade.cpp", "messaging/edabooking.cpp"}
# A mail text is held against every note of its document: the state of chosen notes is read in one place.
NOTES_STATE = re.compile(r"\bNoteAmountsState\s*\(")
NOTES_STATE_HOME = {"core/notes/notemailtext.h", "core/notes/notemailtext.cpp"}
# Whether a picture stands, asked outside the two places that wait for a note's edit.
STORED_PICTURE = re.compile(r"\bStoredPictureOf\s*\(")
STORED_PICTURE_HOME = {"core/services/pictureservices.h", "core/services/pictureservices.cpp",
                       "core/dmod/aflevdmod_images.cpp"}
# A picture's file name compared in another letter case.
PICTURE_NAME_CASE = re.compile(r"\b(?:LOWER|UPPER)\s*\(\s*(?:TRIM\s*\(\s*)?IMAGEPATH(?:ORIG)?\b", re.IGNORECASE)
PICTURE_NAME_CASE_HOME = {"core/services/pictureservices.cpp", "core/schema/upgrade.cpp"}
# A caught DbError (a block of its own) and a use of its own text: to be shown only through userMessage.
DB_CATCH = re.compile(r"\bcatch\s*\(\s*(?:const\s+)?(?:kv::)?(?:db::)?DbError\s*&\s*(\w+)\s*\)\s*\{")
DB_TEXT_HOME = "platform/db/"
# Looking into the text or logging it.
MAIL_CATCH = re.compile(r"\bcatch\s*\(\s*(?:const\s+)?(?:kv::)?(?:mail::)?MailError\s*&\s*(\w+)\s*\)\s*\{")
MAIL_TEXT_HOME = "platform/mail/"
DB_TEXT_OK = re.compile(r"^\s*\.\s*(?:contains|startsWith|endsWith|indexOf)\s*\(")
# The system's text of an error number: to be shown only in the Dutch words of the file failure texts.
STRERROR = re.compile(r"(?<![\w.])(?:std::|::)?strerror\s*\(")
STRERROR_HOME = {"platform/filefailure.cpp", "platform/settings/filereading.cpp"}
LOG_LINE = re.compile(r"\bq(?:C)?(?:Warning|Debug|Info|Critical)\s*\(")
# A secret enciphered, or written to the settings store (SECRET_KEY names the key constants of the secrets).
ENCIPHER = re.compile(r"\bencryptString\s*\(")
ENCIPHER_HOME = "platform/settings/"
SECRET_KEY = re.compile(r"\bSecretKey\s+(\w+)\s*\{")
SECRET_WRITE = re.compile(r"\bwriteEncryptedSetting\s*\(|(?:\.|->)\s*write\s*\(\s*(?:kv::)?(?:keys::)?(\w+)\s*,")
SECRET_REFUSED = re.compile(r"\brefuseUnencipherable\s*\(")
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


# A list searched inside a loop of the grid code: the loops and per-element algorithms, what a list is, the searches.
GRID_CODE = ("platform/ui/grid/", "platform/ui/gridclipboard.", "platform/ui/gridtablereport.")
LOOP_START = re.compile(r"\b(?:for|while)\s*\(|\bstd::(?:ranges::)?(?:erase_if|remove_if|sort|stable_sort|any_of|all_of|"
                        r"none_of|count_if|find_if|for_each|transform|partition|stable_partition|accumulate)\s*\(")
LIST_TYPE = r"(?:QStringList|QList\s*<|QVector\s*<|std::vector\s*<|std::deque\s*<|std::list\s*<|QByteArrayList)"
NOT_LIST_TYPE = (r"(?:QSet\s*<|QHash\s*<|QMultiHash\s*<|QMap\s*<|std::(?:unordered_)?(?:set|map|multiset|multimap)\s*<|"
                 r"QString\b|QByteArray\b|QStringView\b|QLatin1String\b)")
MEMBER_SEARCH = re.compile(r"\b([A-Za-z_]\w*)\s*(\(\s*\))?\s*(?:\.|->)\s*(?:contains|indexOf|lastIndexOf|removeAll|removeOne|"
                           r"count)\s*\(")
STD_SEARCH = re.compile(r"\bstd::(?:ranges::)?(?:find|find_if|find_if_not|count|count_if|search)\s*\(")
# A date or time box or an item editor factory of Qt's own, a spin box, or a validator of numbers, made or derived
# from; and a date or time read from text in a window.
OWN_MOMENT_BOX = re.compile(r"\bnew\s+(?:QDateEdit|QDateTimeEdit|QTimeEdit|QItemEditorFactory|QSpinBox|QIntValidator|"
                            r"QDoubleValidator)\b|\bpublic\s+(?:QDateEdit|QDateTimeEdit|QTimeEdit|QItemEditorFactory|"
                            r"QSpinBox|QIntValidator|QDoubleValidator)\b|\b(?:QDateEdit|QDateTimeEdit|QTimeEdit|QSpinBox|"
                            r"QIntValidator|QDoubleValidator)\s+\w+\s*[({;]|\bQItemEditorFactory::setDefaultFactory\b")
MOMENT_FROM_TEXT = re.compile(r"\bQ(?:Date|Time|DateTime)::fromString\s*\(|\bQLocale\s*\(\s*\)\s*\.\s*"
                              r"to(?:Date|Time|DateTime)\s*\(|\blocale\s*(?:\.|->)\s*to(?:Date|Time|DateTime)\s*\(")
TYPED_BOXES_HOME = {"platform/ui/typedboxes.cpp", "platform/ui/typedboxes.h"}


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


def paren_end(text, i):
    """The position just after the parenthesis that closes the one at i."""
    depth = 0
    while i < len(text):
        c = text[i]
        if c == '"':
            m = STRING.match(text, i)
            i = m.end() if m else i + 1
            continue
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return len(text)


def function_bodies(text):
    """(name, start of body, body) of each function defined at the outer level (its head starts a line)."""
    for m in FUNCTION_HEAD.finditer(text):
        head = m.group(0).split()
        if head and head[0] in ("namespace", "class", "struct", "enum", "using", "template", "return", "if", "for",
                                "while", "switch", "case", "else"):
            continue
        end = paren_end(text, m.end() - 1)
        j = end
        while j < len(text) and text[j] not in "{;":
            j += 1
        if j >= len(text) or text[j] != "{":
            continue
        between = text[end:j]
        # a member initialiser list may hold parentheses; anything else before the brace is no function head
        if "=" in between and not between.strip().startswith(":"):
            continue
        yield m.group(1), j + 1, block(text, j + 1)


def loop_bodies(text):
    """(start, end) of each loop's body, and of the arguments of each per-element algorithm."""
    for m in LOOP_START.finditer(text):
        opening = text.index("(", m.start())
        end = paren_end(text, opening)
        if m.group(0).startswith("std::"):
            yield opening, end
            continue
        j = end
        while j < len(text) and text[j].isspace():
            j += 1
        if j < len(text) and text[j] == "{":
            yield j, j + 1 + len(block(text, j + 1))
        else:
            yield j, text.find(";", j) + 1


def list_searches(text, declarations):
    """Searches of a list inside a loop: (position, text)."""
    def is_list(name, called):
        if re.search(NOT_LIST_TYPE + r"[^;{}()=,]*?[\s>&*]%s\s*[;=({,)]" % re.escape(name), declarations):
            return False
        if called:
            return re.search(LIST_TYPE + r"[^;{}()]*?>?\s*(?:\w+::)?%s\s*\(" % re.escape(name), declarations) is not None
        return re.search(LIST_TYPE + r"[^;{}()=,]*?[\s>&*]%s\s*[;=({,)]" % re.escape(name), declarations) is not None
    found = set()
    for start, end in loop_bodies(text):
        body = text[start:end]
        for m in MEMBER_SEARCH.finditer(body):
            if is_list(m.group(1), bool(m.group(2))):
                found.add((start + m.start(), m.group(0)))
        for m in STD_SEARCH.finditer(body):
            found.add((start + m.start(), m.group(0)))
    return sorted(found)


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


TEMPLATE_TEXT = re.compile(r"<text\b([^>]*)>([^<]*)</text>")
PRICE_FIELD = re.compile(r"\.(BBPRIJS|FUSTPRIJS|PFUSTPRIJS|FINALFUSTPRIJS|BBPRIJSPERFUST)\]", re.I)


def direct_templates(root):
    folder = os.path.join(root, "core/report/stdreports")
    if not os.path.isdir(folder):
        return
    for f in sorted(os.listdir(folder)):
        if f.endswith(".kvr") and f.startswith(("levnota", "factuur")):
            yield "core/report/stdreports/" + f


def is_ui(rel):
    return "/ui/" in "/" + rel


def is_key_header(rel):
    return (rel.startswith("core/settings/") and rel.endswith("keys.h")) or rel in KEY_HEADERS_BELOW_CORE


def check(root, qt_root):
    findings = []
    widgets = widget_headers(qt_root) if qt_root else set()

    pending_hit = set()

    secret_keys = set()
    for rel in sources(root):
        path = os.path.join(root, rel)
        if os.path.isfile(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                secret_keys.update(SECRET_KEY.findall(strip_comments(f.read())))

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
                for name in set(FIELD_VARIABLE.findall(text)):
                    for m in re.finditer(r"\b%s\s*(?:\.|->)\s*(setValue|clear|setNull)\s*\(" % re.escape(name), text):
                        report(rel, text, m.start(), "field write", m.group(0))

        for m in SELECTION_SCAN.finditer(text):
            report(rel, text, m.start(), "selection scan", m.group(0))
        if not rel.startswith("platform/db/"):
            for m in ANYWHERE_MATCH.finditer(text):
                report(rel, text, m.start(), "anywhere match", m.group(0))
        for m in STRING.finditer(text):
            e = EAN_AS_TEXT.search(m.group(0))
            if e:
                report(rel, text, m.start(), "GLN as text", e.group(0))
        if rel.startswith(GRID_CODE):
            # What a name is: this file and the headers beside it say.
            folder = os.path.dirname(path)
            declarations = text
            for h in sorted(os.listdir(folder)):
                if h.endswith(".h"):
                    with open(os.path.join(folder, h), encoding="utf-8", errors="replace") as f:
                        declarations += "\n" + strip_comments(f.read())
            for pos, what in list_searches(text, declarations):
                report(rel, text, pos, "list search", what)
        if is_ui(rel):
            for m in CODE_LIST_READ.finditer(text):
                report(rel, text, m.start(), "code list read", m.group(0))
            for m in BIG_LIST_READ.finditer(text):
                report(rel, text, m.start(), "big list read", m.group(0))
        if rel.startswith("messaging/"):
            for m in ORDER_LINES_REREAD.finditer(text):
                report(rel, text, m.start(), "order lines read again", m.group(0))

        if not is_ui(rel):
            for m in INCLUDE.finditer(text):
                header = m.group(1)
                module = header.split("/")[0] if "/" in header else None
                if module in WIDGET_MODULES or (module is None and header in widgets):
                    report(rel, text, m.start(), "widget include", "<%s>" % header)

        if rel not in PICTURE_NAME_HOME:
            for m in PICTURE_NAME_FIELD.finditer(text):
                report(rel, text, m.start(), "picture name", " ".join(m.group(0).split())[:80])
            for m in LITERAL_RUN.finditer(text):
                literal = ADJACENT_LITERALS.sub("", m.group(0))
                if PICTURE_NAME_SQL.search(literal):
                    report(rel, text, m.start(), "picture name", literal[:80])

        if rel not in SAVEFILE_HOME:
            for m in OWN_SAVEFILE.finditer(text):
                report(rel, text, m.start(), "save file", m.group(0))
            for m in REMOVE_THEN_COPY.finditer(text):
                report(rel, text, m.start(), "save file", " ".join(m.group(0).split()))

        if rel not in ADDRESS_HOME:
            for m in ADDRESS_SPLIT.finditer(text):
                report(rel, text, m.start(), "mail address", m.group(0))
        if rel not in IMAGE_HOME:
            for name in set(IMAGE_READER.findall(text)):
                for m in re.finditer(r"\b%s\s*\.\s*read\s*\(\s*\)" % re.escape(name), text):
                    report(rel, text, m.start(), "picture read", m.group(0))
            for m in IMAGE_FROM_BYTES.finditer(text):
                report(rel, text, m.start(), "picture read", m.group(0))
        if rel not in MAILTO_HOME:
            for m in MAILTO.finditer(text):
                report(rel, text, m.start(), "mail address", m.group(0))
        if rel not in NAMED_ADDRESS_HOME:
            for m in NAMED_ADDRESS.finditer(text):
                report(rel, text, m.start(), "mail address", m.group(0))

        if rel.startswith("messaging/") and rel not in MAIL_PARTS_HOME:
            for m in MAIL_PARTS.finditer(text):
                report(rel, text, m.start(), "mail parts", m.group(0))
            for m in KEPT_TEXT_PATTERN.finditer(text):
                report(rel, text, m.start(), "mail parts", m.group(0))
        if rel not in CELL_EDIT_HOME:
            for m in EDIT_TRIGGERS.finditer(text):
                args = call_arguments(text, m.end())
                if not args or args[0].strip().split("::")[-1] != "NoEditTriggers":
                    report(rel, text, m.start(), "cell edit", "setEditTriggers(%s)" % " ".join(args[0].split())[:60]
                           if args else "setEditTriggers")
            for m in OWN_SET_EDITOR_DATA.finditer(text):
                report(rel, text, m.start(), "cell edit", m.group(0))
            for m in BOX_TEXT_LIMIT.finditer(text):
                report(rel, text, m.start(), "cell edit", m.group(0))
            for m in OWN_SET_MODEL_DATA.finditer(text):
                opening = re.compile(r"[{;]").search(text, m.end())
                if opening and opening.group(0) == "{":
                    body = block(text, opening.end())
                    for r in BOX_TEXT_READ.finditer(body):
                        report(rel, text, opening.end() + r.start(), "cell edit", "setModelData reads " + r.group(0))
                    taken = BOX_VALUE_TAKEN.search(body)
                    if taken and not TYPED_MISS_ASKED.search(body):
                        report(rel, text, opening.end() + taken.start(), "drop-down",
                               "setModelData takes " + taken.group(0) + " without typedMiss")
        if rel not in DROPDOWN_HOME:
            for m in QT_DROPDOWN.finditer(text):
                report(rel, text, m.start(), "drop-down", m.group(0))

        if rel not in TYPED_BOXES_HOME:
            for m in OWN_MOMENT_BOX.finditer(text):
                report(rel, text, m.start(), "typed box", m.group(0))
        if is_ui(rel):
            for m in MOMENT_FROM_TEXT.finditer(text):
                report(rel, text, m.start(), "typed box", m.group(0))

        if rel not in BOOKING_DEFINED:
            seen = set()
            for m in BOOKING_CALL.finditer(text):
                if rel == BOOKING_HOME and m.group(1) not in seen:
                    seen.add(m.group(1))
                    continue
                report(rel, text, m.start(), "booking", m.group(0))

        if not rel.startswith(DB_TEXT_HOME):
            for m in DB_CATCH.finditer(text):
                body = block(text, m.end())
                for u in re.finditer(r"\b%s\s*\.\s*(?:message|what)\s*\(\s*\)" % re.escape(m.group(1)), body):
                    before = body[:u.start()].rstrip()
                    if DB_TEXT_OK.match(body[u.end():]) or before.endswith("<<"):
                        continue
                    report(rel, text, m.end() + u.start(), "engine text", u.group(0))

        if not rel.startswith(MAIL_TEXT_HOME):
            for m in MAIL_CATCH.finditer(text):
                body = block(text, m.end())
                for u in re.finditer(r"\b%s\s*\.\s*(?:message|what)\s*\(\s*\)" % re.escape(m.group(1)), body):
                    before = body[:u.start()].rstrip()
                    if DB_TEXT_OK.match(body[u.end():]) or before.endswith("<<"):
                        continue
                    report(rel, text, m.end() + u.start(), "mail library text", u.group(0))

        if rel not in STRERROR_HOME:
            for m in STRERROR.finditer(text):
                line = text[text.rfind("\n", 0, m.start()) + 1:text.find("\n", m.start())]
                if not LOG_LINE.search(line):
                    report(rel, text, m.start(), "system text", line)

        if not rel.startswith(ENCIPHER_HOME):
            for m in ENCIPHER.finditer(text):
                report(rel, text, m.start(), "secret", m.group(0))
            writes = [m for m in SECRET_WRITE.finditer(text) if m.group(1) is None or m.group(1) in secret_keys]
            for m in writes:
                if is_ui(rel):
                    report(rel, text, m.start(), "secret", "a window writes a secret: " + m.group(0))
            if writes and not is_ui(rel) and not SECRET_REFUSED.search(text):
                report(rel, text, writes[0].start(), "secret", "written without refuseUnencipherable first: "
                       + writes[0].group(0))

        if rel != PRINT_TARGET_HOME:
            for m in OUTPUT_FILE_NAME.finditer(text):
                report(rel, text, m.start(), "print target", m.group(0))

        if rel not in QUESTION_HOME:
            for m in OWN_QUESTION.finditer(text):
                report(rel, text, m.start(), "own question", m.group(0))

        if rel.startswith(DOCUMENT_EXIT_FOLDERS) and rel not in DOCUMENT_EXIT_HOME:
            for m in EXIT_MARK.finditer(text):
                report(rel, text, m.start(), "document exit", " ".join(m.group(0).split())[:80])
        if rel.startswith(STATUS_WRITE_FOLDERS) and rel not in STATUS_WRITE_HOME:
            for m in STATUS_WRITE.finditer(text):
                report(rel, text, m.start(), "note status", m.group(0))
        if rel not in EDIT_NOTE_HOOK_HOME:
            for m in EDIT_NOTE_HOOK.finditer(text):
                report(rel, text, m.start(), "note status", m.group(0))
        if rel not in PREVIEW_EXIT_HOME:
            for m in PREVIEW_EXIT.finditer(text):
                report(rel, text, m.start(), "document exit", m.group(0))
        if rel not in NOTE_DELETE_HOME:
            for m in LITERAL_RUN.finditer(text):
                literal = ADJACENT_LITERALS.sub("", m.group(0))
                for c in NOTE_DELETE.finditer(literal):
                    report(rel, text, m.start(), "note delete", c.group(0))
        if rel not in NOTES_STATE_HOME:
            for m in NOTES_STATE.finditer(text):
                report(rel, text, m.start(), "mail text state", m.group(0))
        if rel not in ISSUED_NUMBERS_HOME:
            for m in ISSUED_NUMBERS.finditer(text):
                report(rel, text, m.start(), "issued numbers", m.group(0))
        if rel not in NUMBER_HOLDER_HOME:
            for m in NUMBER_HOLDER.finditer(text):
                report(rel, text, m.start(), "document number check", m.group(0))
        if rel in LIST_RUN_BOX_FILES:
            for m in LIST_RUN_BOX.finditer(text):
                report(rel, text, m.start(), "list run box", m.group(0))
        if rel.startswith(LEAVE_FOLDERS) and rel.endswith(".cpp"):
            for name, start, body in function_bodies(text):
                if name in LEAVE_FORWARDERS:
                    continue
                way = LEAVE_WAY.search(body)
                if way and not LEAVE_CHECK.search(body):
                    report(rel, text, start + way.start(), "number check before leaving",
                           "%s hands out %s without a number check" % (name, way.group(0)))
        if rel not in STORE_ONLY_REFUSAL_HOME:
            for m in STORE_ONLY_REFUSAL.finditer(text):
                args = call_arguments(text, m.end())
                if len(args) < 6 or "Leave" not in args[5]:
                    report(rel, text, m.start(), "number check before leaving", " ".join(m.group(0).split()))
        if rel not in TEXT_PRINT_HOME:
            for m in TEXT_PRINT.finditer(text):
                report(rel, text, m.start(), "text print", m.group(0))
        if rel not in BOOKED_PARTS_HOME:
            for m in BOOKED_PARTS.finditer(text):
                report(rel, text, m.start(), "settlement parts", m.group(0))
        if rel not in STORED_PICTURE_HOME:
            for m in STORED_PICTURE.finditer(text):
                report(rel, text, m.start(), "picture source", m.group(0))
        if rel not in PICTURE_NAME_CASE_HOME:
            for m in LITERAL_RUN.finditer(text):
                literal = ADJACENT_LITERALS.sub("", m.group(0))
                for c in PICTURE_NAME_CASE.finditer(literal):
                    report(rel, text, m.start(), "picture name case", c.group(0))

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
    for rel in direct_templates(root):
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for m in TEMPLATE_TEXT.finditer(text):
            attributes, content = m.group(1), m.group(2)
            if "Notas.FUSTPRIJS]" in content or ('format="money"' in attributes and PRICE_FIELD.search(content)):
                report(rel, text, m.start(), "document amounts", content)
    for rel, rules in sorted(PENDING.items()):
        for rule in sorted(rules):
            if (rel, rule) not in pending_hit:
                findings.append("%s: %s: listed as still to move, but clean: take it off the list" % (rel, rule))
    return findings


# One sample per rule, each of which must be found, and samples that must pass.
SAMPLES_FOUND = {
    "messaging/orderview.cpp": ("m_orderLines->refresh();", "order lines read again"),
    "supplynotes/ui/dateform.cpp": ("SellDate = new QDateEdit(this);", "typed box"),
    "core/ui/timeform.cpp": ("auto* time = named(new QTimeEdit(page), name);", "typed box"),
    "toolkit/ui/pickerfld.h": ("class TDateTimePickerFld : public QDateTimeEdit, public TFieldBase", "typed box"),
    "platform/ui/grid/dategrid.cpp": ("QItemEditorFactory::setDefaultFactory(factory);", "typed box"),
    "pictures/ui/countform.cpp": ("m_count = new QSpinBox(data);", "typed box"),
    "supplynotes/ui/cartform.cpp": ("e->setValidator(new QIntValidator(0, 99999, e));", "typed box"),
    "messaging/ui/dayform.cpp": ('const QDate d = QDate::fromString(edit->text(), "dd-MM-yyyy");', "typed box"),
    "platform/ui/grid/cellform.cpp": ("return QLocale().toDateTime(text, QLocale::ShortFormat);", "typed box"),
    "core/ui/sqlform.cpp": ('conn.scalar(QStringLiteral("SELECT COUNT(*) FROM AVBRIEVEN"));', "SQL text"),
    "core/ui/splitsql.cpp": ('QStringLiteral("UPDATE IMAGES "\n               "SET ENDDATE = :E")', "SQL text"),
    "core/ui/commitform.cpp": ("m_conn.commitRetaining();", "transaction"),
    "core/ui/rollbackform.cpp": ("conn->rollback();", "transaction"),
    "core/ui/fieldform.cpp": ('ds.fieldByName(QStringLiteral("NAAM"))\n    .setValue(name);', "field write"),
    "core/ui/clearform.cpp": ('ds.fieldByName(QLatin1String(f)).clear();', "field write"),
    "core/ui/indexform.cpp": ("m_ds->field(i)->setValue(text);", "field write"),
    "core/ui/heldfield.cpp": ('kv::db::Field f = ds.fieldByName(QStringLiteral("OPM"));\nf.setValue(edit->text());',
                             "field write"),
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
    "pictures/rename.cpp": ('images.fieldByName(QStringLiteral("IMAGEPATH")).setValue(name);', "picture name"),
    "pictures/unorig.cpp": ('images.fieldByName(QStringLiteral("IMAGEPATHORIG")).clear();', "picture name"),
    "pictures/fetch.cpp": ('conn.execute(QStringLiteral("UPDATE IMAGES SET PRODUCTCODE = :P, "\n'
                           '                            "IMAGEPATH = :F WHERE IMAGEID = :I"));', "picture name"),
    "supplynotes/add.cpp": ('q(QStringLiteral("INSERT INTO IMAGES (IMAGEID, IMAGEPATH) VALUES (:I, :F)"));',
                            "picture name"),
    "messaging/ordersbox.cpp": ("for (const auto& a : mail.attachments)\n    read(a.data);", "mail parts"),
    "messaging/eabbox.cpp": ("if (kv::mail::isEdifact(part)) {}", "mail parts"),
    "messaging/keep.cpp": ('m_box.SaveMessageText(lines, folder + "/x.txt");', "mail parts"),
    "messaging/keepown.cpp": ('kv::mail::saveUniqueFile(folder, a.name, a.data);', "mail parts"),
    "messaging/ui/fromfile.cpp": ('d->setNameFilters({QStringLiteral("Tekst bestanden (*.TXT *.txt)")});', "mail parts"),
    "core/ui/gridform.cpp": ("m_grid->setEditTriggers(QAbstractItemView::DoubleClicked\n"
                             "    | QAbstractItemView::EditKeyPressed);", "cell edit"),
    "core/ui/printform.cpp": ("if (printer.outputFileName().isEmpty())\n    queue = printer.printerName();",
                              "print target"),
    "messaging/ui/box.cpp": ("ok = BookEABResponse(mod, false, {}, nullptr);", "booking"),
    "supplynotes/ui/cells.cpp": ("void Cells::setEditorData(QWidget* editor, const QModelIndex& index) const\n{\n}",
                                 "cell edit"),
    "supplynotes/ui/codes.cpp": ("if (c.maxLength > 0)\n    box->lineEdit()->setMaxLength(c.maxLength);", "cell edit"),
    "core/ui/choiceform.cpp": ("auto* box = new QComboBox(this);", "drop-down"),
    "pictures/ui/fontbox.cpp": ("class FontBox : public QFontComboBox\n{\n};", "drop-down"),
    "core/ui/unitform.cpp": ("QComboBox units(this);", "drop-down"),
    "messaging/ui/unitcell.cpp": ("void UnitDelegate::setModelData(QWidget* e, QAbstractItemModel* m, const QModelIndex& i) const\n"
                                  "{\n    m->setData(i, kv::ui::dropDownCellValue(*static_cast<QComboBox*>(e)));\n}", "drop-down"),
    "platform/print/sheet.cpp": ("QFile::remove(target);\n        if (!QFile::copy(file->fileName(), target))", "save file"),
    "messaging/recipients.cpp": ('text.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts)',
                                 "mail address"),
    "core/util/mail.cpp": ('const QString link = QStringLiteral("mailto:") + to;', "mail address"),
    "core/dmod/mailback.cpp": ("if (kv::mail::isNamedAddress(stored))\n    draft.to << stored;", "mail address"),
    "pictures/thumbs.cpp": ("QImageReader reader(path);\nconst QImage image = reader.read();", "picture read"),
    "core/ui/logo.cpp": ("pm.loadFromData(bytes);", "picture read"),
    "supplynotes/ui/mail.cpp": ("const QImage image = QImage::fromData(QByteArray::fromBase64(data));", "picture read"),
    "core/ui/askform.cpp": ('QMessageBox::question(this, title, text);', "own question"),
    "messaging/ui/statusform.cpp": ("QMessageBox box(this);\nbox.exec();", "own question"),
    "supplynotes/ui/numberform.cpp": ('QInputDialog::getText(this, title, label);', "own question"),
    "supplynotes/ui/printform.cpp": ("setStatusCode(core::StPrinted, true);", "document exit"),
    "supplynotes/ui/mailform.cpp": ("aflev().KeepStatusCodeOnRollback(id, code);", "document exit"),
    "core/ui/labels.cpp": ("connect(preview, &ui::TJQPreviewForm::printed, this, [] {});", "document exit"),
    "supplynotes/ui/ekt.cpp": ('note().fieldByName(QStringLiteral("STATUS")).setValue(status);', "note status"),
    "core/ui/hooks.cpp": ("m_aflev.tbEditAVbrieven().events().beforePost = [](db::Dataset&) {};", "note status"),
    "core/dmod/purge.cpp": ('conn.execute(QStringLiteral("DELETE "\n                         "FROM AVBRIEVEN WHERE ID = :ID"));',
                            "note delete"),
    "core/ui/lists.cpp": ('conn.execute(QStringLiteral("delete from AVBLISTMASTER where ID = :L"));', "note delete"),
    "messaging/taken.cpp": ('q(QStringLiteral("INSERT INTO UITGEGEVENAVBNRS (ABVOLGNR) VALUES (:N)"));', "issued numbers"),
    "messaging/eabreceiving.cpp": ('m_conn.execute(QStringLiteral("DELETE FROM VERWERKTEEDADELEN WHERE BERICHT = :B"));',
                                   "settlement parts"),
    "supplynotes/ui/ownnumber.cpp": ("if (core::IssuedNumberHolder(c, 0, typed)) return;", "document number check"),
    "core/dmod/lists.cpp": ("if (progress) {\n    progress->setCaption(caption);\n    progress->show();\n}", "list run box"),
    "messaging/mailbody.cpp": ("n.noteState = kv::core::NoteAmountsState(m_conn, {n.id});", "mail text state"),
    "supplynotes/ui/mailprint.cpp": ("(m_editing ? m_editor->document() : WebBrowser1->document())->print(&printer);",
                                     "text print"),
    "core/ui/notesform.cpp": ("m_memo->print(dialog.printer());", "text print"),
    "pictures/importer.cpp": ("if (const auto stored = cp::StoredPictureOf(conn, folder, id))\n"
                              "    cp::RemovePictureSource(*stored, file);", "picture source"),
    "pictures/rebuild.cpp": ('scalar(QStringLiteral("SELECT FIRST 1 IMAGEID FROM IMAGES WHERE "\n'
                             '                         "LOWER(TRIM(IMAGEPATH)) = :P"));', "picture name case"),
    "supplynotes/find.cpp": ('q(QStringLiteral("SELECT IMAGEID FROM IMAGES WHERE UPPER(IMAGEPATHORIG) = :P"));',
                             "picture name case"),
    "pictures/ui/syncform.cpp": ("for (const QModelIndex& i : m_grid->selectionModel()->selectedRows())", "selection scan"),
    "core/ui/counts.cpp": ("int n = view->selectionModel()->selectedIndexes().size();", "selection scan"),
    "messaging/orders.cpp": ('QStringLiteral("LEFT JOIN EANCOMNRS E ON CAST(E.EAN AS VARCHAR(20)) = O.EAN_BY")',
                             "GLN as text"),
    "supplynotes/ui/page.cpp": ("a->tbEANkopersLU().open();", "code list read"),
    "pictures/ui/panel.cpp": ("aflev.tbAllProductCodes().refresh();", "code list read"),
    "messaging/ui/ordersform.cpp": ("m_orders->OpenOrderLines();", "big list read"),
    "core/ui/analysis.cpp": ("m_aflev.tbAllPartijen().open();", "big list read"),
    "core/ui/loginform.cpp": ("m_env.settings->writeEncryptedSetting(m_password->text(), key);", "secret"),
    "core/settings/loginrow.cpp": ('inline constexpr SecretKey Pin{"Pin"};\napp.write(keys::Pin, pin);', "secret"),
    "messaging/hexpass.cpp": ("const QString hex = kv::settings::encryptString(text, key);", "secret"),
    "core/ui/listform.cpp": ("try {\n    post();\n} catch (const db::DbError& e) {\n    m_dialogs.error(e.message());\n}",
                             "engine text"),
    "pictures/store.cpp": ("try {\n} catch (const kv::db::DbError& error) {\n    result = QString::fromUtf8(error.what());\n}",
                           "engine text"),
}
SAMPLES_FOUND["core/dmod/carts.cpp"] = ('st.bind(QStringLiteral("N"), QStringLiteral("%") + nr + QStringLiteral("%"));',
                                         "anywhere match")
SAMPLES_FOUND["core/dmod/carts2.cpp"] = ('q(QStringLiteral("SELECT ID FROM AVBRIEVEN WHERE OPMERKING CONTAINING :N"));',
                                          "anywhere match")
SAMPLES_FOUND["messaging/postbus2.cpp"] = ("try {\n} catch (const kv::mail::MailError& e) {\n"
                                           "    AddInfo(QStringLiteral(\"Melding = \") + e.message());\n}", "mail library text")
SAMPLES_FOUND["core/ui/export.cpp"] = ("m_dialogs.error(QString::fromLocal8Bit(std::strerror(errno)));", "system text")
SAMPLES_FOUND["platform/ui/grid/values.cpp"] = ("QStringList out;\nfor (int r = 0; r < n; ++r)\n"
                                                 "    if (!out.contains(text(r)))\n        out << text(r);", "list search")
SAMPLES_FOUND["platform/ui/grid/filter.cpp"] = ("std::map<int, QStringList> m_filters;\nbool passes(int row) const\n{\n"
                                                 "    for (const auto& [c, texts] : m_filters)\n"
                                                 "        if (!texts.contains(cell(row, c))) {\n            return false;\n        }\n"
                                                 "    return true;\n}\n"
                                                 "void f(QStringList texts) {}", "list search")
SAMPLES_FOUND["platform/ui/grid/keep.cpp"] = ("std::erase_if(rows, [&](int r) {\n"
                                               "    return std::find(hidden.begin(), hidden.end(), r) != hidden.end(); });",
                                               "list search")
SAMPLES_FOUND["core/report/stdreports/factuur.kvr"] = (
    '<text x="40" y="6" w="30" h="5" format="money">x [Notas.FUSTPRIJS]</text>', "document amounts")
SAMPLES_FOUND["core/report/stdreports/levnota.kvr"] = (
    '<text x="142" y="0" w="22" h="5" format="money">[Notapartijen.BBPRIJS]</text>', "document amounts")
SAMPLES_FOUND["supplynotes/ui/printnote.cpp"] = ("void TAVBriefForm::PrintBtnClick()\n{\n    if (!CheckPrintable())\n"
                                                 "        return;\n    print();\n"
                                                 "    DocumentLeft(core::DocumentExit::Printed, {}, {});\n}",
                                                 "number check before leaving")
SAMPLES_FOUND["messaging/sendloop2.cpp"] = ("int Loop::run(QList<OutboxNote> notes)\n{\n    for (auto& note : notes) {\n"
                                             "        send(note);\n        note.status = withStatus(note.status, "
                                             "DocumentExitCode(DocumentExit::SentByMailbox));\n    }\n    return 0;\n}",
                                             "number check before leaving")
SAMPLES_FOUND["supplynotes/ui/outbox2.cpp"] = ('const QString r = core::NoteNumberRefusal(c, id, v, n, f);',
                                               "number check before leaving")
SAMPLES_CLEAN = {
    "supplynotes/ui/dates.cpp": ("SellDate = new ui::MomentEdit(kv::MomentKind::Date, this);\n"
                                 "auto* carts = new kv::ui::WholeNumberBox(box);\nQSpinBox* spin = carts;\n"
                                 "if (auto* s = qobject_cast<QSpinBox*>(control)) {}"),
    "messaging/edareader.cpp": 'const QDate d = QDate::fromString(text, QStringLiteral("yyyyMMdd"));',
    "core/ui/savefile.cpp": "kv::SaveFile file(path);\nfile.commit();\nQSaveFile* out = &file;",
    "core/ui/grid.cpp": "if (m_grid->commitEditor()) {}\n// ds.fieldByName(x).setValue(1) in a comment",
    "core/ui/typed.cpp": ('kv::db::Field f = ds.fieldByName(QStringLiteral("OPM"));\nf.setTypedValue(edit->text(), caption);\n'
                          "m_progress->setValue(3);\nbox->field()->setValue(1);"),
    "core/ui/texts.cpp": 'm_dialogs.error(QStringLiteral("Selecteer eerst een bestand"));',
    "platform/soap/xml.cpp": 'child.print(out, "", pugi::format_raw, pugi::encoding_utf8);\npreview.print();',
    "core/logic.cpp": "#include <QImage>\n#include <QAction>",
    "core/settings/newkeys.h": 'inline constexpr IntKey MaxTries{"MaxTries", 0};',
    "core/reader.cpp": "reg.read(keys::MaxTries);\nstream.readInteger();",
    "core/ui/forward.h": "namespace kv::keys {\nstruct AuctionKeys;\n}",
    "pictures/capture.cpp": '#include "camera/camvorel.h"\n#include "core/dmod/aflevdmod.h"',
    "pictures/lookup.cpp": 'q(QStringLiteral("SELECT IMAGEID FROM IMAGES WHERE TRIM(IMAGEPATH) = :P"));\n'
                           'q(QStringLiteral("UPDATE IMAGES SET ENDDATE = :E WHERE IMAGEPATH = :P"));\n'
                           'const QString p = images.fieldByName(QStringLiteral("IMAGEPATH")).asString();',
    "messaging/edipostbus.cpp": "for (const auto& a : msg.parts)\n    kv::mail::isEdifact(a);",
    "messaging/outbox.cpp": "draft.body = text;\nmail.subject = s;",
    "core/ui/choices.cpp": ("auto* box = new kv::ui::DropDown(this);\nQComboBox* other = box;\nclass QComboBox;\n"
                            "const QComboBox& shown = *box;\nauto* font = new kv::ui::FontDropDown(this);\n"
                            "void Cell::setModelData(QWidget* e, QAbstractItemModel* m, const QModelIndex& i) const\n{\n"
                            "    if (!kv::ui::typedMiss(*box).isEmpty())\n        return;\n"
                            "    m->setData(i, kv::ui::dropDownCellValue(*box));\n}"),
    "core/ui/listform.cpp": "m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);\n"
                            "void fillEditor(QWidget* editor, const QModelIndex& index) const override;",
    "pictures/thumbs2.cpp": "QImageReader reader(path);\nreader.setScaledSize(s);\nreturn kv::images::read(reader, 0, name);",
    "core/ui/pattern.cpp": 'return QStringLiteral(R"(\\w+@\\w+([,;]\\s*\\w+@\\w+)*)");',
    "core/ui/askform.cpp": "if (m_dialogs.yesNo(text)) {}\nQMessageBox* box = nullptr;\n#include <QMessageBox>",
    "supplynotes/noteedit.cpp": "setStatusCode(code, true);\nm_env.aflev->KeepStatusCodeOnRollback(id, code);",
    "supplynotes/ui/outbox3.cpp": ("void NoteEdit::EABoutbox()\n{\n    if (!NoteNumberMayLeave())\n        return;\n"
                                   "    if (m_view.PutInOutbox())\n        KeepLeftNote(core::DocumentExit::InOutbox, {}, {});\n}\n"
                                   "bool TAVBriefForm::PutInOutbox()\n{\n    return noteEdit().PutInOutbox();\n}\n"
                                   "QString r = core::NoteNumberRefusal(c, id, v, n, f, core::NumberUse::Leave);"),
    "supplynotes/ui/outbox.cpp": "setStatusCode(core::StTestMessage, true);",
    "core/ui/fhnrs.cpp": 'const int s = nrs.fieldByName(QStringLiteral("STATUS")).asInt();',
    "core/dmod/partijen.cpp": 'q(QStringLiteral("DELETE FROM AVPARTIJEN WHERE IDAVB = :ID"));\nRememberIssuedNumbers(conn, ids);',
    "pictures/release.cpp": "m_env.aflev->ReleasePictureSource(folder(), id, release);\n"
                            'q(QStringLiteral("SELECT LOWER(PRODUCTNAAM) FROM PRODUCTCODES"));',
    "core/ui/copy.cpp": "QString t = grid.selectedRowsText();\nauto rows = kv::ui::selectedViewRows(*model);",
    "messaging/lookup.cpp": 'QStringLiteral("SELECT COMPANY_NAME FROM EANCOMNRS WHERE EAN = :E")',
    "core/dmod/prefix.cpp": ('q(QStringLiteral("SELECT ID FROM AVBRIEVEN WHERE ABVOLGNR STARTING WITH :N"));\n'
                             'QString t = QStringLiteral("%1%").arg(n);'),
    "core/dmod/lists.cpp": "tbEANkopersLU().open();",
    "messaging/ui/orders2.cpp": "kv::ui::readWhole(m_orders->orderLines(), dialogs);",
    "core/settings/loginrow.cpp": ("app.refuseUnencipherable(pin);\nreg.write(keys::Name, name);\n"
                                   "app.writeEncryptedSetting(pin, name);"),
    "core/ui/nameform.cpp": "reg.write(keys::Name, name);",
    "core/net/fetch.cpp": ("qCWarning(lc) << ::strerror(errno);\nreturn QString::fromUtf8(curl_easy_strerror(rc));"),
    "platform/ui/grid/lookup.cpp": ("QSet<QString> seen;\nQStringList out;\nfor (int r = 0; r < n; ++r) {\n"
                                    "    if (!seen.contains(key(r)))\n        out << text(r);\n"
                                    "    const qsizetype space = text(r).indexOf(u' ');\n}\n"
                                    "if (out.contains(x)) {}"),
    "messaging/postbus3.cpp": ("try {\n} catch (const kv::mail::MailError& e) {\n    AddInfo(e.explained());\n"
                               "    qCWarning(lc) << e.message();\n}"),
    "core/report/stdreports/factuur_vke.kvr": ('<text x="0" y="6" w="190" h="5">Fustkosten: [Notas.FUSTREGEL]</text>\n'
                                               '<text x="142" y="0" format="number:2-4">€ [Notapartijen.BBPRIJS]</text>\n'
                                               '<text x="164" y="0" format="money">[Notapartijen.PARTIJPRIJS]</text>'),
    "core/ui/listform2.cpp": ("try {\n} catch (const db::DbError& e) {\n    m_dialogs.error(db::userMessage(e));\n"
                              "    if (e.message().contains(QLatin1String(\"Key\"))) {}\n    qCWarning(lc) << e.message();\n}"),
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
