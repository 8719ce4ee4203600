#pragma once

#include "pictures/picturestore.h"

#include <QDialog>

#include <functional>

class QLabel;
class QStandardItemModel;

namespace kv::ui {
class DataGrid;
}

namespace kv::pictures {

class ThumbnailDelegate;

// The logos for the logo overlay in a banded table, newest first: a double click or "OK" closes with 1,
// "Cancel" with 2. The chosen logo is the current row.
class TLogoSelectForm final : public QDialog
{
public:
    TLogoSelectForm(const QList<OverlayCandidate>& logos, std::function<QString()> picturesFolder,
                    QWidget* parent = nullptr);

    kv::ui::DataGrid* grid() const { return m_grid; }
    void setCurrentLogo(int index); // index in logos
    int currentLogo() const;        // -1: none

private:
    kv::ui::DataGrid* m_grid = nullptr;
};

// The close-ups of a product for the close-up overlay; the caller gives the caption. A double click on the
// picture or "Selecteer" sets SelectedImagePath and closes with 1, "Annuleer" with 2.
class TCloseUpSelectForm final : public QDialog
{
public:
    TCloseUpSelectForm(const QString& caption, const QList<OverlayCandidate>& closeups,
                       std::function<QString()> picturesFolder, QWidget* parent = nullptr);

    kv::ui::DataGrid* grid() const { return m_grid; }
    QString SelectedImagePath;
    int selectedCloseup() const { return m_selected; } // index in closeups, -1: none
    QString statusText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void select();

    QList<OverlayCandidate> m_closeups;
    kv::ui::DataGrid* m_grid = nullptr;
    QLabel* m_status = nullptr;
    int m_selected = -1;
};

// The overlays' choice through the two pickers, shown modally over the active window.
class OverlayPickerWindows final : public OverlayPickers
{
public:
    explicit OverlayPickerWindows(std::function<QString()> picturesFolder);
    std::optional<int> selectLogo(const QList<OverlayCandidate>& logos, int current) override;
    std::optional<int> selectCloseup(const QString& caption, const QList<OverlayCandidate>& closeups) override;

private:
    std::function<QString()> m_folder;
};

} // namespace kv::pictures
