#pragma once

#include "toolkit/fields/fieldstream.h"

#include <QDialog>
#include <QFrame>
#include <QList>

#include <pugixml.hpp>

#include <functional>

class QPushButton;

namespace kv::toolkit {

class TFieldBase;

// A frame on a field form: its fields are stored under "frame.field".
class TFieldFrame : public QFrame
{
    Q_OBJECT

public:
    explicit TFieldFrame(QWidget* parent = nullptr);
};

// A dialog that treats its field controls as one record: remembered when shown, restored on Cancel,
// marked on OK, and read and written together to a stream or an XML node.
class TFieldForm : public QDialog
{
    Q_OBJECT

public:
    enum ReadStatusCode { ReadOk = 0, FieldNotFound = 1, ClassUnknown = 2, ClassMismatch = 3, ReadError = 4 };

    explicit TFieldForm(QWidget* parent = nullptr);

    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* helpButton() const { return m_help; }

    int readStatus() const { return m_readStatus; }
    bool ignoredXmlData() const { return m_ignoredXmlData; }
    bool isRestoring() const { return m_restoring; }
    pugi::xml_node xmlNode() const { return m_xmlNode; }
    int helpContext() const { return m_helpContext; }
    void setHelpContext(int context) { m_helpContext = context; }

    // Shows the help for a context; the program sets it, tests count it.
    static void setHelpHandler(std::function<void(int context)> handler);

    // Takes the second copies of the form's fields; descendants call it once their fields exist
    // (the first show does it otherwise).
    void formCreate();

    virtual void customReadFromStream(FieldStreamReader& reader);
    virtual void customWriteToStream(FieldStreamWriter& writer);
    virtual void customReadFromXML(pugi::xml_node node);
    virtual void customWriteToXML(pugi::xml_node node);
    virtual QString getFormIDString() const;
    virtual bool readFieldsFromStream(FieldStreamReader& reader, bool reportUnknown);
    virtual void writeFieldsToStream(FieldStreamWriter& writer);
    virtual void writeFieldsToXML(pugi::xml_node node);
    virtual bool readFieldsFromXML(pugi::xml_node node, bool reportUnknown);
    virtual void restoreTexts(bool all);

    // Takes the values of a form of the same class, field by field of the same name.
    void assign(TFieldForm& source);

    // The fields the form holds itself (not in a frame), in creation order; the frames; a frame's fields.
    QList<TFieldBase*> ownFields() const;
    QList<TFieldFrame*> frames() const;
    static QList<TFieldBase*> frameFields(const TFieldFrame* frame);
    QList<TFieldBase*> allFields() const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The form's own component of that name (outside frames), or nullptr.
    QObject* ownComponent(const QString& name) const;
    TFieldFrame* frameNamed(const QString& name) const;
    void okClicked();
    void helpClicked();
    void placeButtons();
    void skipRecord(FieldStreamReader& reader);

    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_help;
    int m_readStatus = 0;
    bool m_ignoredXmlData = false;
    bool m_restoring = false;
    bool m_created = false;
    int m_helpContext = 0;
    pugi::xml_node m_xmlNode;
};

} // namespace kv::toolkit
