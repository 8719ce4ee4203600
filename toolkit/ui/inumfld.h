#pragma once

#include "toolkit/fields/fieldstream.h"

#include <QColor>
#include <QString>
#include <QVariant>

#include <pugixml.hpp>

#include <functional>
#include <stdexcept>

class QObject;
class QWidget;

namespace kv::toolkit {

class INumFld;

using TFieldNotifyEvent = std::function<void(INumFld* sender)>;
using TFieldXmlEvent = std::function<void(INumFld* sender, pugi::xml_node node)>;

// A field control: an identity and a remembered value, read and written to a stream or an XML node.
class INumFld
{
public:
    static constexpr const char* kIID = "{3B540773-C5BE-4307-8964-983787301682}";

    virtual ~INumFld();

    virtual bool isChanged() = 0;
    virtual void storeOriginal() = 0;
    virtual void restoreOriginal() = 0;
    virtual bool markIfChanged() = 0;
    virtual QColor getFontColor() const = 0;
    virtual void readFromReader(FieldStreamReader& reader) = 0;
    virtual void skipInReader(FieldStreamReader& reader) = 0;
    virtual void writeToWriter(FieldStreamWriter& writer) = 0;
    virtual void writeToXml(pugi::xml_node node) = 0;
    virtual void readFromXml(pugi::xml_node node) = 0;
    virtual bool getNoSaveWrite() const = 0;
    virtual void setNoSaveWrite(bool on) = 0;
    virtual QString getDisplayName() const = 0;
    virtual int getTag() const = 0;
    virtual int getTagXML() const = 0;
    virtual bool getReadOnly() const = 0;
    virtual void setOnXmlWriteValueChanged(TFieldXmlEvent handler) = 0;
    virtual bool xmlValueDiffers(pugi::xml_node node) = 0;
    virtual QVariant getVariantValue() = 0;
    virtual QString getText() = 0;
    virtual QString xmlValueText(pugi::xml_node node) = 0;
    virtual void storeText() = 0;
    virtual void restoreText() = 0;
};

// Raised when a field or form is assigned from a source it cannot take.
class AssignError : public std::runtime_error
{
public:
    AssignError(const QObject* source, const QObject* target);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The class name a field is streamed under (the C++ class without its namespace).
QString fieldClassName(const QObject* object);
INumFld* asField(QObject* object);

// What every field control shares: its published properties, the changed flag and the common
// order of reading and writing. The controls supply their value through the hooks.
class TFieldBase : public INumFld
{
public:
    QString customIDstring() const { return m_customIDstring; }
    void setCustomIDstring(const QString& id) { m_customIDstring = id; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    int tagXML() const { return m_tagXML; }
    void setTagXML(int tag) { m_tagXML = tag; }
    bool noSaveWrite() const { return m_noSaveWrite; }
    bool streamReadVisibleandEnabled() const { return m_streamReadVisibleandEnabled; }
    void setStreamReadVisibleandEnabled(bool on) { m_streamReadVisibleandEnabled = on; }
    void setOnAfterRead(TFieldNotifyEvent handler) { m_onAfterRead = std::move(handler); }
    void setOnAfterXMLWrite(TFieldXmlEvent handler) { m_onAfterXMLWrite = std::move(handler); }
    bool changedFlag() const { return m_changed; }

    // Copies the value from a field of the same class; other sources are refused (AssignError).
    virtual void assignFrom(QObject* source) = 0;
    virtual QWidget* fieldWidget() = 0;
    const QWidget* fieldWidget() const { return const_cast<TFieldBase*>(this)->fieldWidget(); }

    bool markIfChanged() override;
    QColor getFontColor() const override;
    void readFromReader(FieldStreamReader& reader) override;
    void skipInReader(FieldStreamReader& reader) override;
    void writeToWriter(FieldStreamWriter& writer) override;
    void writeToXml(pugi::xml_node node) override;
    void readFromXml(pugi::xml_node node) override;
    bool getNoSaveWrite() const override { return m_noSaveWrite; }
    void setNoSaveWrite(bool on) override { m_noSaveWrite = on; }
    int getTag() const override { return m_tag; }
    int getTagXML() const override { return m_tagXML; }
    void setOnXmlWriteValueChanged(TFieldXmlEvent handler) override { m_onXmlWriteValueChanged = std::move(handler); }

protected:
    virtual void readValue(FieldStreamReader& reader) = 0;
    virtual void skipValue(FieldStreamReader& reader) = 0;
    virtual void writeValue(FieldStreamWriter& writer) = 0;
    virtual void writeXmlValue(pugi::xml_node node) = 0;
    virtual void readXmlValue(pugi::xml_node node) = 0;
    // The visible and enabled states follow the value in a stream (all but the memo).
    virtual bool streamsStates() const { return true; }
    // Runs after MarkIfChanged has marked.
    virtual void afterMark() {}

    // CustomIDstring, else the caption when given, else the name.
    QString displayName(const QString& caption = {}) const;
    [[noreturn]] void refuseAssign(QObject* source);

    bool m_changed = false;

private:
    QString m_customIDstring;
    int m_tag = 0;
    int m_tagXML = 0;
    bool m_noSaveWrite = false;
    bool m_streamReadVisibleandEnabled = false;
    TFieldNotifyEvent m_onAfterRead;
    TFieldXmlEvent m_onAfterXMLWrite;
    TFieldXmlEvent m_onXmlWriteValueChanged;
};

inline constexpr const char* kNoValue = "<no value>";

// The control's own Enabled, whatever its parents are.
bool ownEnabled(const QWidget* widget);

// A text cut to 120 characters with "..." when longer.
QString cutText(const QString& text);

} // namespace kv::toolkit
