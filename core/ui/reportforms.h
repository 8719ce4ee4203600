#pragma once

#include "platform/report/bandreport.h"

#include <QDateTime>
#include <QImage>

namespace kv::core {

// The page design the program's own reports share: a title band with the logo, the program line, the
// report title and a navy box, and a page footer with the print date and page number. Callers add the
// column header, detail, group and summary bands to report() and prepare it.
class TJQrepForm
{
public:
    struct Info
    {
        QString title;           // the report title
        QString version;         // the settings key's version
        bool doPageFooter = true; // the general setting DoPageFooter
        QDateTime printedAt = QDateTime::currentDateTime();
    };

    explicit TJQrepForm(Info info, QPageLayout::Orientation orientation = QPageLayout::Portrait);
    virtual ~TJQrepForm();
    TJQrepForm(const TJQrepForm&) = delete;
    TJQrepForm& operator=(const TJQrepForm&) = delete;

    report::BandReport& report() { return m_report; }
    const report::BandReport& report() const { return m_report; }
    const Info& info() const { return m_info; }
    // The number the page footer prints after "Pagina "; 0: the report's own page number.
    void setFooterPage(int page) { m_footerPage = page; }

    // The program's logo, drawn for these reports.
    static QImage logo();

protected:
    // Draws what stands inside the navy box; nothing here.
    virtual void drawBox(report::PageCanvas& canvas, const QRectF& boxMm);

private:
    Info m_info;
    report::BandReport m_report;
    int m_footerPage = 0;
};

// The same design in landscape with "Lijst:" and the current list's description in the box.
class TJQSchedRepForm : public TJQrepForm
{
public:
    TJQSchedRepForm(Info info, QString listDescr);

protected:
    void drawBox(report::PageCanvas& canvas, const QRectF& boxMm) override;

private:
    QString m_listDescr;
};

} // namespace kv::core
