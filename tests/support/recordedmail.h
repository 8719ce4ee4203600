#pragma once

#include "platform/mailhandoff.h"

#include <QList>
#include <QStringList>

namespace kv::test {

// Records every start of the mail program instead of starting it, for its lifetime.
class RecordedMail
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
    };

    RecordedMail()
    {
        m_previous = platform::setMailProgramStarter([this](const QString& program, const QStringList& arguments) {
            m_calls.append({program, arguments});
            return true;
        });
    }
    ~RecordedMail() { platform::setMailProgramStarter(std::move(m_previous)); }
    RecordedMail(const RecordedMail&) = delete;
    RecordedMail& operator=(const RecordedMail&) = delete;

    const QList<Call>& calls() const { return m_calls; }

private:
    QList<Call> m_calls;
    platform::ProgramStarter m_previous;
};

} // namespace kv::test
