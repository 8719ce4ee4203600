/*
 * Shows a small tool dialog with "Standaard" in row 0 and the given template names after it. The
 * list is sized so that every row fits without scroll bars. SelectReportDesign skips the dialog
 * when the folder has no templates, places it against an anchor or at the screen centre, and
 * returns the result together with the chosen name.
 */
#include "core/ui/reportdesignselectform.h"

#include "core/util/jqglobal.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace kv::ui {

namespace {
const QString kStandard = QStringLiteral("Standaard");
}

TReportDesignSelectForm::TReportDesignSelectForm(const QStringList& files, QWidget* parent)
    : QDialog(parent, Qt::Tool)
    , m_files(new QListWidget(this))
{
    setObjectName(QStringLiteral("TReportDesignSelectForm"));
    setWindowTitle(QStringLiteral("Selecteer rapport layout"));
    // Tahoma at the point size of the dialog's current font.
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(font().pointSize());
    setFont(f);

    m_files->setObjectName(QStringLiteral("FilesListBox"));
    m_files->setFrameShape(QFrame::NoFrame);
    m_files->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_files->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_files->addItem(kStandard);
    m_files->addItems(files);
    m_files->setCurrentRow(0);

    const QFontMetrics fm(m_files->font());
    int widest = 0;
    for (int i = 0; i < m_files->count(); ++i)
        widest = qMax(widest, fm.horizontalAdvance(m_files->item(i)->text()));
    const int itemHeight = qMax(m_files->sizeHintForRow(0), fm.height());
    // Width is the widest text times 1.2, rounded, with 160 as the minimum: widest 200 gives 240,
    // widest 100 gives 160. Height is one row for each item plus the frame on both sides, since
    // both scroll bars are off.
    m_files->setFixedSize(qMax(160, int(std::lround(widest * 1.2))), itemHeight * m_files->count() + 2 * m_files->frameWidth());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_files);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // A single click on a row picks it and closes the dialog.
    connect(m_files, &QListWidget::itemClicked, this, &QDialog::accept);
}

QString TReportDesignSelectForm::chosenFile() const
{
    const QListWidgetItem* item = m_files->currentItem();
    // Row 0 is "Standaard" and gives an empty name.
    if (!item || m_files->currentRow() == 0)
        return {};
    return item->text();
}

void TReportDesignSelectForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event); // Esc rejects
}

int SelectReportDesign(QWidget* anchor, bool above, const QString& folder, QString& fileName)
{
    fileName.clear();
    const QStringList files = kv::util::ReportDesignFiles(folder);
    // Without templates no dialog is shown, and the standard report counts as chosen.
    if (files.isEmpty())
        return QDialog::Accepted;

    TReportDesignSelectForm form(files, anchor ? anchor->window() : nullptr);
    // adjustSize runs before frameGeometry is read, so the placement uses the final size.
    form.adjustSize();
    const QSize frame = form.frameGeometry().size();
    if (anchor) {
        const QPoint topLeft = anchor->mapToGlobal(QPoint(0, 0));
        // For example, with the anchor's top at y = 500, an anchor height of 25 and a frame height
        // of 100, above gives 398 and below gives 527.
        const int top = above ? topLeft.y() - frame.height() - 2 : topLeft.y() + anchor->height() + 2;
        form.move(topLeft.x(), top);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        form.move(screen->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
    const int result = form.exec();
    if (result == QDialog::Accepted)
        fileName = form.chosenFile();
    return result;
}

} // namespace kv::ui
