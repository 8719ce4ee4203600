/*
 * Builds a non-modal dialog with a read-only memo and an OK button that accepts it. addLine
 * appends each line and repaints at once, so the text shows even while the caller keeps the event
 * loop busy.
 */
#include "pictures/ui/beeldinfoform.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv::pictures {

TBeeldInfoForm::TBeeldInfoForm(QWidget* owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("BeeldInfoForm"));
    setWindowTitle(QStringLiteral("Beeld info"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("InfoMemo"));
    m_memo->setReadOnly(true);
    layout->addWidget(m_memo);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    resize(360, 260);
}

void TBeeldInfoForm::showNonModal()
{
    show();
    // raise brings an already open window to the front, so a repeated call does not leave it
    // hidden behind its owner.
    raise();
}

void TBeeldInfoForm::close()
{
    QDialog::close();
}

void TBeeldInfoForm::addLine(const QString& line)
{
    m_memo->appendPlainText(line);
    // The conversion runs on the main thread: show the line now.
    m_memo->repaint();
}

} // namespace kv::pictures
