#pragma once

#include "core/dmod/globaldmod.h"

#include <QPointer>
#include <QWidget>

class QColor;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace kv::core {

// ServerLabel = " " + serverText + ": ", StatusLabel = text + " " in the colour.
void SetDBaseStatusLabel(QLabel* serverLabel, QLabel* statusLabel, const QString& serverText, const QString& text,
                         const QColor& colour);

// "Database gebruikers": the attachments of the database, the monitor's in/out lines and the connection status.
// Shown without blocking and kept for the whole run.
class TNetworkUsageFrm : public QWidget, public NetworkUsersView
{
    Q_OBJECT
public:
    explicit TNetworkUsageFrm(TJQglobalDmod& dmod, QWidget* parent = nullptr);
    ~TNetworkUsageFrm() override;

    void appendStatusLine(const QString& line) override;
    void showUsers() override;
    bool isUsersVisible() const override;
    void focusMemo() override;
    void setDbStatus(const QString& serverText, const QString& text, bool isError) override;
    void attachmentsChanged() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void placeTopRight();

    QPointer<TJQglobalDmod> m_dmod;
    QStandardItemModel* m_model;
    QTableView* m_grid;
    QPlainTextEdit* m_memo;
    QLabel* m_serverLabel;
    QLabel* m_statusLabel;
};

} // namespace kv::core
