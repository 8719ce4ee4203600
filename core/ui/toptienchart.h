#pragma once

#include <QWidget>

#include <vector>

class QLabel;
class QToolButton;
QT_BEGIN_NAMESPACE
class QChart;
QT_END_NAMESPACE

namespace kv::core {

// "Kopers Top 10": horizontal bars of the buyers, ten a page, the first at the top, with page buttons and
// "Pagina n van m".
class TopTienChart : public QWidget
{
    Q_OBJECT
public:
    static constexpr int BarsPerPage = 10;

    struct Bar
    {
        QString label; // the numbered buyer name
        double value = 0;
    };

    explicit TopTienChart(QWidget* parent = nullptr);
    ~TopTienChart() override;

    // The bars in order; format is the value text ("#,##0" style: decimals), axisTitle the value axis.
    void setBars(std::vector<Bar> bars, int decimals, const QString& axisTitle);
    int pageCount() const;
    int page() const { return m_page; }
    // Clamped to 1..pageCount().
    void setPage(int page);
    QWidget* chartView() const;
    QChart* chart() const;
    QString pageText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void draw();

    class Private;
    Private* d;
    std::vector<Bar> m_bars;
    int m_decimals = 0;
    QString m_axisTitle;
    int m_page = 1;
    QLabel* m_pageLabel;
};

} // namespace kv::core
