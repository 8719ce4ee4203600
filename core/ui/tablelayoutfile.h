#pragma once

#include "core/util/jqglobal.h"
#include "platform/report/tableprintsettings.h"

namespace kv::core {

// The table-print settings of a grid report as a report layout file.
class TablePrintLayoutFile : public util::LayoutFile
{
public:
    TablePrintLayoutFile(report::TablePrintSettings& settings, report::TablePrintSettings standard)
        : m_settings(settings), m_standard(std::move(standard))
    {
    }
    bool saveLayout(const QString& fileName) override { return m_settings.save(fileName); }
    bool loadLayout(const QString& fileName) override { return m_settings.load(fileName); }
    void resetLayout() override { m_settings = m_standard; }
    QString storageName() const override { return QStringLiteral("tabel print layout"); }

private:
    report::TablePrintSettings& m_settings;
    report::TablePrintSettings m_standard;
};

// The folder of the report layouts, beside the grid views' folder (created when missing); empty when it
// cannot be made.
QString reportLayoutFolderOf(const QString& gridViewsFolder);

} // namespace kv::core
