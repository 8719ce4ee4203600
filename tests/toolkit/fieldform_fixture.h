/*
 * Builds a test form with one field of each field class, and optionally a frame that holds one
 * more field. It also offers fill(), which gives every field a non-default value, and values(),
 * which turns the whole form into text that two forms can compare. The constructor creates each
 * field with the form (or the frame) as parent, names it through add(), and calls formCreate()
 * after the last field. fill() and values() then work on the member pointers the constructor
 * stored. DutchLocale sets Qt's default locale to Dutch for one scope and sets the C locale when
 * that scope ends.
 */
#pragma once

#include "toolkit/ui/fieldcontrols.h"
#include "toolkit/ui/fieldform.h"
#include "toolkit/ui/numfld.h"

#include <QDateTime>
#include <QLocale>

namespace kv::test {

using namespace kv::toolkit;

// A form with one field of each class, and a frame with one more field.
class SampleForm : public TFieldForm
{
public:
    explicit SampleForm(bool withFrame = false)
    {
        // The read warnings the tests check carry this name, and OlderForm uses the same name so
        // that records written from this form read into it.
        setObjectName(QStringLiteral("SampleForm"));
        // The object name is the field's ID in streams and XML, and reading matches fields by it.
        naam = add(new TStringFld(this), "Naam");
        opmerking = add(new TMemoFld(this), "Opmerking");
        actief = add(new TCheckFld(this), "Actief");
        actief->setText(QStringLiteral("Actief"));
        keuze = add(new TRadioBtnFld(this), "Keuze");
        soort = add(new TRadioGrpFld(this), "Soort");
        soort->setItems({QStringLiteral("Roos"), QStringLiteral("Tulp"), QStringLiteral("Lelie")});
        kleuren = add(new TCheckListBoxFld(this), "Kleuren");
        kleuren->setItems({QStringLiteral("Rood"), QStringLiteral("Geel"), QStringLiteral("Wit")});
        fust = add(new TComboBoxFld(this), "Fust");
        fust->addItems({QStringLiteral("Doos"), QStringLiteral("Emmer"), QStringLiteral("Kist")});
        aantal = add(new TNumFld(this), "Aantal");
        aantal->setMax(100000);
        aantal->setMin(0);
        datum = add(new TDateTimePickerFld(this), "Datum");
        if (withFrame) {
            // The frame's field gets the XML ID "Kader.Code", the frame name and then the field
            // name.
            kader = new TFieldFrame(this);
            kader->setObjectName(QStringLiteral("Kader"));
            code = add(new TStringFld(kader), "Code");
        }
        formCreate();
    }

    // Values that differ from a new form's in every field.
    void fill()
    {
        naam->setText(QStringLiteral("Kwekerij de Roos"));
        opmerking->setLines({QStringLiteral("regel een"), QStringLiteral("regel twee")});
        actief->setChecked(true);
        keuze->setChecked(true);
        soort->setItemIndex(2);
        kleuren->setState(0, TCheckBoxState::cbChecked);
        kleuren->setState(2, TCheckBoxState::cbGrayed);
        fust->setCurrentIndex(1);
        aantal->setValue(1234.5L);
        datum->setDateTime(QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26, 535)));
        if (code)
            code->setText(QStringLiteral("K7"));
    }

    // Every field's value as text, in field order.
    QStringList values()
    {
        QStringList out;
        // getText is only a display form (a memo over 120 characters ends in "..."). So the lines
        // after the loop add the exact number, the date-time with milliseconds, and the check
        // list's items and third state.
        for (TFieldBase* f : allFields())
            out << f->getDisplayName() + QLatin1Char('=') + f->getText();
        // Cast to double, 1234.5 prints as "1234.5"; digits beyond double precision are not
        // compared here.
        out << QString::number(static_cast<double>(aantal->value()));
        out << datum->dateTime().toString(Qt::ISODateWithMs);
        out << kleuren->itemTexts().join(QLatin1Char(',')) + QString::number(static_cast<int>(kleuren->state(2)));
        return out;
    }

    TStringFld* naam;
    TMemoFld* opmerking;
    TCheckFld* actief;
    TRadioBtnFld* keuze;
    TRadioGrpFld* soort;
    TCheckListBoxFld* kleuren;
    TComboBoxFld* fust;
    TNumFld* aantal;
    TDateTimePickerFld* datum;
    TFieldFrame* kader = nullptr;
    TStringFld* code = nullptr;

private:
    // Only sets the object name and returns the pointer with its own type, so the members keep the
    // concrete field class.
    template <class T>
    T* add(T* field, const char* name)
    {
        field->setObjectName(QString::fromLatin1(name));
        return field;
    }
};

// Sets the Dutch locale for a test and puts the C locale back.
struct DutchLocale
{
    DutchLocale() { QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands)); }
    ~DutchLocale() { QLocale::setDefault(QLocale::c()); }
};

} // namespace kv::test
