#pragma once

#include <QString>
#include <QStringList>

namespace kv::core {

// The log of a long operation (a database check, a conversion, a code-list import): a caption, lines
// added as the work goes, an information line, and a busy state during which it cannot be closed.
// Logic writes to this; the log window implements it, and RecordingLog keeps the lines without one.
class ProgressLog
{
public:
    virtual ~ProgressLog();

    virtual void setCaption(const QString& caption) = 0;
    virtual void addLine(const QString& line) = 0;
    virtual void setInfo(const QString& text) = 0;
    virtual void setBusy(bool busy) = 0;
    virtual bool busy() const = 0;
    virtual QStringList lines() const = 0;

    // Caption and information line set, busy on.
    void begin(const QString& caption, const QString& info = {});
    // Busy off, the information line hidden; the user may close the log.
    virtual void finish();
};

// A log without a window: for tests and unattended runs.
class RecordingLog : public ProgressLog
{
public:
    void setCaption(const QString& caption) override { m_caption = caption; }
    void addLine(const QString& line) override { m_lines << line; }
    void setInfo(const QString& text) override { m_info = text; }
    void setBusy(bool busy) override { m_busy = busy; }
    bool busy() const override { return m_busy; }
    QStringList lines() const override { return m_lines; }
    void finish() override;

    QString caption() const { return m_caption; }
    QString info() const { return m_info; }
    bool finished() const { return m_finished; }

private:
    QString m_caption;
    QString m_info;
    QStringList m_lines;
    bool m_busy = false;
    bool m_finished = false;
};

} // namespace kv::core
