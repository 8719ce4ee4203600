#pragma once

// Shared by the data layer's own sources only: the Firebird API and the private parts of
// Connection and Transaction. Nothing outside platform/db includes this.

#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/db/transaction.h"

#include <firebird/Interface.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kv::db {

namespace fb {

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

// A status that throws FbException on error and is disposed at the end of its scope.
class Status : public Firebird::ThrowStatusWrapper
{
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
};

// A parameter block builder (DPB, TPB, SPB) that is disposed at the end of its scope.
class Xpb
{
public:
    Xpb(Status& status, unsigned kind, const unsigned char* buffer = nullptr, unsigned length = 0);
    ~Xpb();
    Xpb(const Xpb&) = delete;
    Xpb& operator=(const Xpb&) = delete;
    Firebird::IXpbBuilder* operator->() const { return m_builder; }
    unsigned length();
    const unsigned char* buffer();

private:
    Status& m_status;
    Firebird::IXpbBuilder* m_builder;
};

// The error of a failed call; embedded when it went to the embedded engine.
DbError toError(const Firebird::IStatus* status, bool embedded);
inline DbError toError(const Firebird::FbException& e, bool embedded) { return toError(e.getStatus(), embedded); }
[[noreturn]] void fail(const QString& message);

// The connection string of a server ("host/port:path", "host:path", "inet://...") as opposed to a local file.
bool isServerPath(const QString& database);
// "host/port:" of a server connection string, empty for a local path.
QString serverPrefix(const QString& database);
// The configuration entry that sends an attach or a service to the embedded engine. The engine is held in
// use from then on, and its library stays mapped until the process ends.
const char* embeddedEngineConfig();
// The path part of a connection string (without the server prefix).
QString pathPart(const QString& database);

void fillConnectParams(Status& status, Xpb& dpb, const ConnectParams& params, bool embedded);

// Takes SIGTERM and SIGINT back from the engine, which may install its own handlers on first use.
void claimTerminationSignals();

} // namespace fb

// Releases the statement's handles; with forget it also lets go of its connection.
void invalidateStatement(Statement::Private* statement, bool forget = false);

struct Transaction::Private
{
    Connection::Private* conn = nullptr;
    Connection* owner = nullptr;
    bool readOnly = false;
    bool isMain = false;
    Firebird::ITransaction* tra = nullptr;

    // The live transaction, started when needed.
    Firebird::ITransaction* handle();
    void start();
    // Forgets the handle after the transaction ended elsewhere or the connection went away.
    void drop();
};

struct Connection::Private
{
    Connection* q = nullptr;
    ConnectParams params;
    Firebird::IAttachment* att = nullptr;
    bool embedded = false;
    bool utf8 = false;
    // The thread the connection is lent to (default: any thread may use it).
    std::atomic<std::thread::id> lentTo{};
    std::function<void(const std::function<void()>&)> lenderCall;
    std::function<QString(const QString& table, const QString& column)> columnCaptions;
    std::function<QString(Connection& connection, const QString& table, const QVariantMap& key)> rowNames;
    std::unique_ptr<Transaction> main;
    std::vector<Transaction::Private*> transactions;
    std::vector<Statement::Private*> statements;

    // Fails unless attached and called from a thread that may use the connection.
    void ensureOpen() const;
    void checkThread() const;
    QByteArray encode(const QString& text) const;
    QString decode(QByteArrayView bytes) const;
    // Builds the error for a failed call: adds the lock holders and reports a lost connection.
    DbError error(const Firebird::FbException& e);
    std::unique_ptr<Transaction> makeTransaction(bool readOnly, bool isMain);
    QStringList attachmentUsers(qint64 transactionId);
};

} // namespace kv::db
