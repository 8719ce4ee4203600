#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

#include <functional>
#include <stdexcept>

class QPainter;

namespace kv::toolkit {

enum TBarcodeType : quint8 {
    bcCode_2_5_interleaved,
    bcCode_2_5_industrial,
    bcCode_2_5_matrix,
    bcCode39,
    bcCode39Extended,
    bcCode128A,
    bcCode128B,
    bcCode128C,
    bcCode93,
    bcCode93Extended,
    bcCodeMSI,
    bcCodePostNet,
    bcCodeCodabar,
    bcCodeEAN8,
    bcCodeEAN13,
    bcCodeUPC_A,
    bcCodeUPC_E0,
    bcCodeUPC_E1,
    bcCodeUPC_Supp2,
    bcCodeUPC_Supp5,
    bcCodeEAN128A,
    bcCodeEAN128B,
    bcCodeEAN128C,
};
inline constexpr int kBarcodeTypeCount = bcCodeEAN128C + 1;

enum TBarcodeOption : quint8 { bcoNone, bcoCode, bcoTyp, bcoBoth };

enum TShowTextPosition : quint8 {
    stpTopLeft,
    stpTopRight,
    stpTopCenter,
    stpBottomLeft,
    stpBottomRight,
    stpBottomCenter,
    stpBottomCenterEAN13,
};

enum TCheckSumMethod : quint8 { csmNone, csmModulo10 };

// Failure while building or drawing a barcode.
class BarcodeError : public std::runtime_error
{
public:
    explicit BarcodeError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Draws a one-dimensional barcode on any QPainter (image, PDF, printer).
// Geometry is in device pixels of the painter's device.
class TAsBarcode : public QObject
{
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(TAsBarcode&)>;

    explicit TAsBarcode(QObject* parent = nullptr);
    ~TAsBarcode() override;

    int height() const { return m_height; }
    void setHeight(int value);
    QString text() const { return m_text; }
    void setText(const QString& value);
    int top() const { return m_top; }
    void setTop(int value);
    int left() const { return m_left; }
    void setLeft(int value);
    int modul() const { return m_modul; }
    void setModul(int value);
    double ratio() const { return m_ratio; }
    void setRatio(double value);
    TBarcodeType typ() const { return m_typ; }
    void setTyp(TBarcodeType value);
    bool checksum() const { return m_checksum; }
    void setChecksum(bool value);
    TBarcodeOption showText() const { return m_showText; }
    void setShowText(TBarcodeOption value);
    double angle() const { return m_angle; }
    void setAngle(double value);
    QColor color() const { return m_color; }
    void setColor(const QColor& value) { m_color = value; }
    QColor colorBar() const { return m_colorBar; }
    void setColorBar(const QColor& value) { m_colorBar = value; }
    TCheckSumMethod checkSumMethod() const { return m_checkSumMethod; }
    void setCheckSumMethod(TCheckSumMethod value) { m_checkSumMethod = value; }
    const ChangeHandler& onChange() const { return m_onChange; }
    void setOnChange(ChangeHandler handler) { m_onChange = std::move(handler); }
    QFont showTextFont() const { return m_showTextFont; }
    void setShowTextFont(const QFont& font);
    // Colour of the printed text (the font colour).
    QColor showTextColor() const { return m_showTextColor; }
    void setShowTextColor(const QColor& value) { m_showTextColor = value; }
    TShowTextPosition showTextPosition() const { return m_showTextPosition; }
    void setShowTextPosition(TShowTextPosition value);
    QString lastCheckDigit() const { return m_lastCheckDigit; }

    // Total width in pixels for the current properties; may force Ratio into range.
    int width();
    // Scales Modul so that the code is about `value` pixels wide.
    void setWidth(int value);

    // The element pattern for the current properties ("0".."3" spaces, "5".."8" bars, "A".."D" half bars).
    QString pattern();
    // The element widths in pixels of the four width classes, as used by the last pattern.
    qint64 elementWidth(int widthClass) const { return m_widths[widthClass]; }

    void drawOnCanvas(QPainter& painter);

    // Copies the properties (not the font) from another barcode, without notification.
    void assign(const TAsBarcode& source);

    // The symbology's printed name.
    static QString typeName(TBarcodeType type);
    // Whether a symbology takes digits only.
    static bool digitsOnly(TBarcodeType type);

    // Text with its GS1 modulo-10 check digit appended (unchanged with csmNone).
    QString checksumModulo10(const QString& data);

protected:
    virtual void doChange();

private:
    void computeWidths();
    QString makeData();
    qint64 patternWidth(const QString& pattern) const;
    void drawText(QPainter& painter, int totalWidth);

    QString codeInterleaved(const QString& text) const;
    QString codeIndustrial(const QString& text) const;
    QString codeMatrix(const QString& text) const;
    QString code39(const QString& text) const;
    QString code39Extended(const QString& text) const;
    QString code128(const QString& text);
    QString code93(const QString& text) const;
    QString code93Extended(const QString& text) const;
    QString codeMsi(const QString& text) const;
    QString codePostNet(const QString& text) const;
    QString codeCodabar(const QString& text) const;
    QString codeEan8(const QString& text);
    QString codeEan13(const QString& text);
    QString codeUpcA(const QString& text);
    QString codeUpcE(const QString& text, bool numberSystem1);
    QString codeSupp2(const QString& text) const;
    QString codeSupp5(const QString& text) const;

    int m_height = 0;
    QString m_text;
    int m_top = 0;
    int m_left = 0;
    int m_modul = 1;
    double m_ratio = 2.0;
    TBarcodeType m_typ = bcCodeEAN13;
    bool m_checksum = false;
    TBarcodeOption m_showText = bcoNone;
    double m_angle = 0.0;
    QColor m_color = QColor(0xFF, 0xFF, 0xFF);
    QColor m_colorBar = QColor(0, 0, 0);
    TCheckSumMethod m_checkSumMethod = csmModulo10;
    ChangeHandler m_onChange;
    qint64 m_widths[4] = {1, 2, 3, 4};
    QFont m_showTextFont;
    QColor m_showTextColor = QColor(0, 0, 0);
    TShowTextPosition m_showTextPosition = stpTopLeft;
    QString m_lastCheckDigit;
};

} // namespace kv::toolkit
