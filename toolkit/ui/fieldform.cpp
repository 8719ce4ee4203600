/*
 * Implements a dialog that finds its field controls by walking its Qt children. Fields outside any
 * frame belong to the form, and each TFieldFrame holds its own. Every non-spontaneous show makes
 * all fields remember their values. Cancel restores them; OK first re-evaluates a focused numeric
 * field and then marks changed fields. Copying between forms matches fields by object name, and so
 * do the readers, which also check each stored class name against the registry and the control
 * found. The stream format carries only the form's own fields, while XML also carries frame fields
 * under "frame.field" IDs.
 */
#include "toolkit/ui/fieldform.h"

#include "platform/dialogs.h"
#include "toolkit/fields/fieldxml.h"
#include "toolkit/format/numformat.h"
#include "toolkit/ui/fieldregistry.h"
#include "toolkit/ui/inumfld.h"
#include "toolkit/ui/numfld.h"

#include <QPushButton>
#include <QResizeEvent>

#include <memory>
#include <typeinfo>

namespace kv::toolkit {

namespace {

// Written where a class name would stand, so the reader can tell the custom section from a field
// entry.
const QString kCustomMarker = QStringLiteral("CustomWriteToStream");
const QString kCrLf = QStringLiteral("\r\n");
const QString kXmlIgnoreNote = QStringLiteral(
    "The data is ignored and will be deleted from config/case XML data.\r\n"
    "\"Save-as\" to different filename or do not save if you wish to keep the original data.");

// A function-local static shared by every form and built on first use. It stays empty until
// setHelpHandler is called, and then Help does nothing.
std::function<void(int)>& helpHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

// A cross-cast, because TFieldBase is not a QObject and qobject_cast cannot reach it. Any object
// that is not a field control gives nullptr.
TFieldBase* fieldOf(QObject* o)
{
    return dynamic_cast<TFieldBase*>(o);
}

// Children in creation order; a frame keeps its own fields, a field its own parts.
void collect(const QObject* parent, QList<TFieldBase*>* fields, QList<TFieldFrame*>* frames)
{
    for (QObject* c : parent->children()) {
        if (auto* frame = qobject_cast<TFieldFrame*>(c)) {
            if (frames)
                frames->append(frame);
            continue;
        }
        if (TFieldBase* f = fieldOf(c)) {
            if (fields)
                fields->append(f);
            continue;
        }
        // Only children that are neither a frame nor a field are descended into. So form >
        // container > field yields the field, while form > frame > field yields only the frame.
        collect(c, fields, frames);
    }
}

// Depth-first, in child order, so the first match wins among duplicate names. Frames are skipped
// whole, and a field is compared by name but never entered, so its inner parts cannot match.
QObject* findOwn(const QObject* parent, const QString& name)
{
    for (QObject* c : parent->children()) {
        if (qobject_cast<TFieldFrame*>(c))
            continue;
        if (c->objectName() == name)
            return c;
        if (!fieldOf(c))
            if (QObject* found = findOwn(c, name))
                return found;
    }
    return nullptr;
}

// The same search rooted at a frame, so a frame nested inside it stays out of reach.
QObject* findInFrame(const TFieldFrame* frame, const QString& name)
{
    return findOwn(frame, name);
}

} // namespace

TFieldFrame::TFieldFrame(QWidget* parent)
    : QFrame(parent)
{
}

// ---------------------------------------------------------------------------------------------

TFieldForm::TFieldForm(QWidget* parent)
    : QDialog(parent)
    , m_ok(new QPushButton(QStringLiteral("OK"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_help(new QPushButton(QStringLiteral("&Help"), this))
{
    setObjectName(QStringLiteral("FieldForm"));
    setWindowTitle(QStringLiteral("FieldForm"));
    m_ok->setObjectName(QStringLiteral("OKbtn"));
    m_ok->setProperty("modalResult", QStringLiteral("OK"));
    // A click leaves the focus where it is, so that OK sees the field being edited and checks it once.
    m_ok->setFocusPolicy(Qt::TabFocus);
    m_cancel->setObjectName(QStringLiteral("Cancelbtn"));
    m_cancel->setProperty("modalResult", QStringLiteral("Cancel"));
    m_help->setObjectName(QStringLiteral("HelpBtn"));
    // With auto-default off on all three buttons, only OK (made default below) answers Enter.
    for (QPushButton* b : {m_ok, m_cancel, m_help}) {
        b->setAutoDefault(false);
        // Sizes are set before placeButtons, which lays the buttons out by their widths.
        b->resize(75, 25);
    }
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &TFieldForm::okClicked);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_help, &QPushButton::clicked, this, &TFieldForm::helpClicked);
    resize(360, 200);
    placeButtons();
}

void TFieldForm::setHelpHandler(std::function<void(int)> handler)
{
    helpHandler() = std::move(handler);
}

// Lays the buttons out right to left along the bottom edge: Help, then Cancel, then OK. At
// 360x200, y = 200-8-25 = 167, Help x = 360-8-75 = 277, Cancel x = 277-6-75 = 196, and OK x =
// 196-6-75 = 115.
void TFieldForm::placeButtons()
{
    const int margin = 8;
    const int gap = 6;
    int x = width() - margin;
    const int y = height() - margin - 25;
    for (QPushButton* b : {m_help, m_cancel, m_ok}) {
        // A hidden Help gives its slot to Cancel. Hidden OK or Cancel buttons still keep theirs.
        if (b->isHidden() && b == m_help)
            continue;
        x -= b->width();
        b->move(x, y);
        x -= gap;
    }
}

void TFieldForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Keeps the buttons anchored to the bottom-right corner as the dialog changes size.
    placeButtons();
}

QList<TFieldBase*> TFieldForm::ownFields() const
{
    QList<TFieldBase*> out;
    collect(this, &out, nullptr);
    return out;
}

QList<TFieldFrame*> TFieldForm::frames() const
{
    QList<TFieldFrame*> out;
    collect(this, nullptr, &out);
    return out;
}

QList<TFieldBase*> TFieldForm::frameFields(const TFieldFrame* frame)
{
    QList<TFieldBase*> out;
    collect(frame, &out, nullptr);
    return out;
}

// Own fields come first, then each frame's fields in frame order. Show, Cancel and OK all walk
// fields in this order.
QList<TFieldBase*> TFieldForm::allFields() const
{
    QList<TFieldBase*> out = ownFields();
    for (TFieldFrame* f : frames())
        out += frameFields(f);
    return out;
}

QObject* TFieldForm::ownComponent(const QString& name) const
{
    // An empty name gives nullptr rather than the first unnamed child, since objects have an empty
    // name by default.
    return name.isEmpty() ? nullptr : findOwn(this, name);
}

TFieldFrame* TFieldForm::frameNamed(const QString& name) const
{
    for (TFieldFrame* f : frames())
        if (f->objectName() == name)
            return f;
    return nullptr;
}

void TFieldForm::formCreate()
{
    // Marks creation done so that showEvent does not repeat this work. The copies taken are of own
    // fields only, not frame fields.
    m_created = true;
    m_readStatus = 0;
    m_ignoredXmlData = false;
    m_restoring = false;
    for (TFieldBase* f : ownFields())
        f->storeText();
}

void TFieldForm::showEvent(QShowEvent* event)
{
    // A descendant that never called formCreate gets it on the first show.
    if (!m_created)
        formCreate();
    if (!event->spontaneous()) // not when the window comes back from minimised
        for (TFieldBase* f : allFields())
            f->storeOriginal();
    placeButtons();
    QDialog::showEvent(event);
}

void TFieldForm::okClicked()
{
    setResult(QDialog::Accepted);
    // The form's active control: the field being edited, also while another window has the focus.
    if (auto* num = qobject_cast<TNumFld*>(focusWidget())) {
        // Parses the text still being typed. If it is invalid, the result goes back to 0
        // (Rejected) and the dialog stays open for correction.
        num->evaluateText();
        if (!num->lastValid()) {
            setResult(0);
            return;
        }
    }
    accept();
}

void TFieldForm::helpClicked()
{
    // Passes the form's help context to the shared handler, if one is set.
    if (helpHandler())
        helpHandler()(m_helpContext);
}

// Every close path passes through here: OK via accept, Cancel, Esc and the close box via reject.
// Results other than Accepted or Rejected neither restore nor mark.
void TFieldForm::done(int result)
{
    if (result == QDialog::Rejected) {
        for (TFieldBase* f : allFields())
            f->restoreOriginal();
    } else if (result == QDialog::Accepted) {
        const QList<TFieldBase*> own = ownFields();
        for (TFieldBase* f : allFields())
            if (!f->markIfChanged() && own.contains(f))
                return;
    }
    // Focus moves only to an OK button that can take it.
    if (m_ok->isVisible() && m_ok->isEnabled())
        m_ok->setFocus();
    QDialog::done(result);
}

void TFieldForm::restoreTexts(bool all)
{
    // Set for the duration so that fields and their handlers can see through isRestoring() that
    // the change is not a user edit.
    m_restoring = true;
    for (TFieldBase* f : ownFields()) {
        QWidget* w = f->fieldWidget();
        // With all false, only own fields currently visible relative to the form are restored.
        if (all || w->isVisibleTo(this))
            f->restoreText();
    }
    m_restoring = false;
}

void TFieldForm::assign(TFieldForm& source)
{
    // typeid compares dynamic types, so a derived form cannot take values from its base class or
    // from a sibling class.
    if (typeid(source) != typeid(*this))
        throw AssignError(&source, this);
    // Own fields are matched by object name among the source's own components, and frame fields
    // within the source frame of the same name. Fields with no counterpart keep their values. An
    // AssignError from assignFrom leaves the fields already copied as they are.
    for (TFieldBase* f : ownFields())
        if (QObject* s = source.ownComponent(f->fieldWidget()->objectName()))
            f->assignFrom(s);
    for (TFieldFrame* frame : frames()) {
        TFieldFrame* other = source.frameNamed(frame->objectName());
        if (!other)
            continue;
        for (TFieldBase* f : frameFields(frame))
            if (QObject* s = findInFrame(other, f->fieldWidget()->objectName()))
                f->assignFrom(s);
    }
}

// ---------------------------------------------------------------------------------------------
// Virtual hooks

void TFieldForm::customReadFromStream(FieldStreamReader&)
{
}

void TFieldForm::customWriteToStream(FieldStreamWriter& writer)
{
    // Writes only the marker. The reader calls customReadFromStream when it meets it, and the base
    // version reads nothing after it.
    writer.writeString(kCustomMarker);
}

void TFieldForm::customReadFromXML(pugi::xml_node node)
{
    // Kept so that descendants can reach the node through xmlNode().
    m_xmlNode = node;
}

void TFieldForm::customWriteToXML(pugi::xml_node node)
{
    m_xmlNode = node;
}

QString TFieldForm::getFormIDString() const
{
    // Used to name the form in every read error and warning.
    return objectName();
}

// ---------------------------------------------------------------------------------------------
// Stream

void TFieldForm::writeFieldsToStream(FieldStreamWriter& writer)
{
    // Record layout: signature, list begin, then for each saved own field its class name, object
    // name and value. The custom marker and custom data follow, then list end and a 4-byte end
    // code.
    writer.writeSignature();
    writer.writeListBegin();
    for (TFieldBase* f : ownFields()) {
        // A field left out here keeps its current value when the record is read back.
        if (f->getNoSaveWrite())
            continue;
        writer.writeString(fieldClassName(f->fieldWidget()));
        writer.writeString(f->fieldWidget()->objectName());
        f->writeToWriter(writer);
    }
    customWriteToStream(writer);
    writer.writeListEnd();
    // The end code lets a reader that gives up on a record skip to its end and read the next one.
    writer.writeRaw(kEndCode, 4);
}

void TFieldForm::skipRecord(FieldStreamReader& reader)
{
    // Moves the reader past this record's end code so the next record lines up. Only a missing end
    // code is reported.
    if (!reader.skipToEndCode())
        kv::ui::Dialogs::current().error(QStringLiteral("Error reading Stream code in\r\n") + QStringLiteral("FieldForm ")
                                         + getFormIDString());
}

// Returns true when the record was either read or abandoned by skipping to its end code, and
// m_readStatus tells which. Returns false when the record's framing or its end code fails.
bool TFieldForm::readFieldsFromStream(FieldStreamReader& reader, bool reportUnknown)
{
    auto& dialogs = kv::ui::Dialogs::current();
    const QString id = getFormIDString();
    // Later problems overwrite the status. A FieldNotFound followed by a ClassMismatch, for
    // instance, leaves ClassMismatch.
    m_readStatus = ReadOk;
    bool notFoundReported = false;
    QString fieldName;
    try {
        reader.readSignature();
        reader.readListBegin();
        while (!reader.endOfList()) {
            const QString name = reader.readString();
            if (name == kCustomMarker) {
                try {
                    customReadFromStream(reader);
                } catch (const std::exception&) {
                    dialogs.error(QStringLiteral("Error in CustomReadFromStream in\r\nFieldForm ") + id);
                    m_readStatus = ReadError;
                    skipRecord(reader);
                    // After a failed custom read the reader's position is unknown, so the rest of
                    // the record is skipped.
                    return true;
                }
                continue;
            }
            const QString& className = name;
            // The value layout of an unregistered class is unknown, so nothing after it can be
            // parsed and the whole record is skipped.
            if (!isRegisteredFieldClass(className)) {
                if (reportUnknown)
                    dialogs.warning(QStringLiteral("Class ") + className + QStringLiteral(" of Field ") + fieldName + kCrLf
                                    + QStringLiteral("not registered while reading") + id + kCrLf
                                    + QStringLiteral("(probably old model version)"));
                m_readStatus = ClassUnknown;
                skipRecord(reader);
                return true;
            }
            fieldName = reader.readString();
            QObject* found = ownComponent(fieldName);
            // Skips the data with a temporary object of the read class; false when that class cannot.
            auto skipWithTemporary = [&] {
                std::unique_ptr<QWidget> temp(createFieldObject(className));
                TFieldBase* tf = fieldOf(temp.get());
                if (!tf)
                    return false;
                tf->skipInReader(reader);
                return true;
            };
            // A field missing from the form still has to be consumed to reach the next entry. The
            // warning is shown at most once per record.
            if (!found) {
                m_readStatus = FieldNotFound;
                if (reportUnknown && !notFoundReported) {
                    dialogs.warning(QStringLiteral("Some fields not found while reading ") + id + kCrLf
                                    + QStringLiteral("due to old model version, model is now upgraded"));
                    notFoundReported = true;
                }
                if (!skipWithTemporary()) {
                    m_readStatus = ClassUnknown;
                    skipRecord(reader);
                    return true;
                }
                continue;
            }
            const QString foundClass = fieldClassName(found);
            // A stored class that differs from the control's is read into a temporary of the
            // stored class, so the live control is left untouched.
            if (foundClass != className) {
                if (reportUnknown)
                    dialogs.warning(QStringLiteral("Classes ") + className + QStringLiteral(" (read) and ") + foundClass
                                    + QStringLiteral(" (assigned)") + kCrLf + QStringLiteral("of Field ") + fieldName
                                    + QStringLiteral(" do not match while reading FieldForm ") + id + kCrLf
                                    + QStringLiteral("(probably old model version)"));
                m_readStatus = ClassMismatch;
                if (!skipWithTemporary()) {
                    skipRecord(reader);
                    return true;
                }
                continue;
            }
            TFieldBase* field = fieldOf(found);
            // A component with the right name and class that is not a TFieldBase cannot take the
            // value.
            if (!field) {
                if (reportUnknown)
                    dialogs.warning(QStringLiteral("Class ") + className + QStringLiteral(" of Field ") + fieldName + kCrLf
                                    + QStringLiteral("unknown to FieldForm ") + id + kCrLf
                                    + QStringLiteral("(probably old model version)"));
                m_readStatus = ClassUnknown;
                skipRecord(reader);
                return true;
            }
            try {
                field->readFromReader(reader);
            } catch (const std::exception&) {
                dialogs.error(QStringLiteral("Error reading Class ") + className + QStringLiteral(" of Field ") + fieldName
                              + kCrLf + QStringLiteral("from FieldForm ") + id);
                m_readStatus = ReadError;
                skipRecord(reader);
                return true;
            }
        }
    } catch (const StreamReadError&) {
        // The record's own frame is damaged: a following record may still be read.
        m_readStatus = ReadError;
        dialogs.error(QStringLiteral("Error reading Stream code in\r\n") + QStringLiteral("FieldForm ") + id);
        reader.skipToEndCode();
        return false;
    }
    return reader.readEndCode();
}

// ---------------------------------------------------------------------------------------------
// XML

void TFieldForm::writeFieldsToXML(pugi::xml_node node)
{
    // Each field becomes an INumFld child keyed by its ID attribute. An existing child with that
    // ID is reused, so writing into the same node again updates entries in place. Entries of
    // fields that are skipped here keep their old content.
    auto write = [&](TFieldBase* f, const QString& id) {
        if (f->getNoSaveWrite())
            return;
        pugi::xml_node child = xml::childByAttribute(node, "INumFld", "ID", id);
        if (!child) {
            child = node.append_child("INumFld");
            xml::setAttribute(child, "ID", id);
        }
        xml::setAttribute(child, "ClassName", fieldClassName(f->fieldWidget()));
        f->writeToXml(child);
    };
    for (TFieldBase* f : ownFields())
        write(f, f->fieldWidget()->objectName());
    for (TFieldFrame* frame : frames())
        for (TFieldBase* f : frameFields(frame))
            write(f, frame->objectName() + QLatin1Char('.') + f->fieldWidget()->objectName());
    customWriteToXML(node);
}

bool TFieldForm::readFieldsFromXML(pugi::xml_node node, bool reportUnknown)
{
    auto& dialogs = kv::ui::Dialogs::current();
    const QString id = getFormIDString();
    m_readStatus = ReadOk;
    // Collected first so that removing dropped entries at the end cannot disturb the walk.
    QList<pugi::xml_node> entries;
    for (pugi::xml_node c : node.children("INumFld"))
        entries.append(c);
    QList<pugi::xml_node> dropped;
    bool warned = false;
    // XML entries are self-contained, so a bad entry is dropped and reading goes on. The status
    // keeps the last problem, and the warning is shown once per call.
    auto drop = [&](pugi::xml_node entry, int status, const QString& warning) {
        dropped.append(entry);
        m_readStatus = status;
        if (reportUnknown && !warned) {
            dialogs.warning(warning);
            warned = true;
        }
    };
    const QString ending = kCrLf + kCrLf + kXmlIgnoreNote;
    for (pugi::xml_node entry : entries) {
        const QString entryId = xml::attribute(entry, "ID");
        // The ID is split at the first dot: "A.B.C" gives frame "A" and field "B.C". An unknown
        // frame leaves found null, which ends as FieldNotFound.
        const qsizetype dot = entryId.indexOf(QLatin1Char('.'));
        QObject* found = nullptr;
        QString fieldName = entryId;
        if (dot >= 0) {
            fieldName = entryId.mid(dot + 1);
            if (TFieldFrame* frame = frameNamed(entryId.left(dot)))
                found = findInFrame(frame, fieldName);
        } else {
            found = ownComponent(fieldName);
        }
        const QString className = xml::attribute(entry, "ClassName");
        // The class is checked before the field, so an unregistered class reports ClassUnknown
        // even when the field is also missing.
        if (!isRegisteredFieldClass(className)) {
            drop(entry, ClassUnknown,
                 QStringLiteral("Class \"") + className + QStringLiteral("\" of Field ") + fieldName + kCrLf
                     + QStringLiteral("not registered while reading") + id + kCrLf
                     + QStringLiteral("(probably old model version).") + ending);
            continue;
        }
        if (!found) {
            drop(entry, FieldNotFound,
                 QStringLiteral("Field with name \"%1\" not found while reading %2\r\ndue to old model version.\r\n\r\n")
                         .arg(fieldName, id)
                     + kXmlIgnoreNote);
            continue;
        }
        const QString foundClass = fieldClassName(found);
        if (foundClass != className) {
            drop(entry, ClassMismatch,
                 QStringLiteral("Classes \"") + className + QStringLiteral("\" (read) and ") + foundClass
                     + QStringLiteral(" (assigned)") + kCrLf + QStringLiteral("of Field ") + fieldName
                     + QStringLiteral(" do not match while reading ") + id + kCrLf
                     + QStringLiteral("(probably old model version).") + ending);
            continue;
        }
        TFieldBase* field = fieldOf(found);
        if (!field) {
            drop(entry, ClassUnknown,
                 QStringLiteral("Class ") + className + QStringLiteral(" of Field ") + fieldName + kCrLf
                     + QStringLiteral("unknown to ") + id + kCrLf + QStringLiteral("(probably old model version).")
                     + ending);
            continue;
        }
        try {
            field->readFromXml(entry);
        } catch (const std::exception& e) {
            // A field that says what it refused has that said below.
            const auto* refused = dynamic_cast<const ConvertError*>(&e);
            dialogs.error(QStringLiteral("Error reading Class ") + className + QStringLiteral(" of Field ") + fieldName
                          + kCrLf + QStringLiteral("from FieldForm ") + id
                          + (refused ? kCrLf + kCrLf + refused->message() : QString()));
            m_readStatus = ReadError;
            // A failed field read ends the call before anything is removed from the node or
            // m_ignoredXmlData is changed.
            return false;
        }
    }
    try {
        // Custom data is read only after every field entry has been handled.
        customReadFromXML(node);
    } catch (const std::exception&) {
        dialogs.error(QStringLiteral("Error in CustomReadFromXML in\r\nFieldForm ") + id);
        m_readStatus = ReadError;
        return false;
    }
    // Dropped entries are removed only after everything succeeded, so the next write no longer
    // carries them.
    m_ignoredXmlData = !dropped.isEmpty();
    for (pugi::xml_node d : dropped)
        node.remove_child(d);
    return true;
}

} // namespace kv::toolkit
