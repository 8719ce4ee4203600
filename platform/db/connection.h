#pragma once

#include "platform/db/dberror.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace Firebird {
class IAttachment;
}

namespace kv {
class Progress;
}

namespace kv::db {

class Transaction;

// Where and as whom to attach. A plain path opens the file with the embedded engine;
// "host/port:path" (or "host:path") attaches to a Firebird server.
struct ConnectParams
{
    QString database;
    QString user = QStringLiteral("SYSDBA");
    QString password;
    QString role;
    QString charset = QStringLiteral("NONE");
    // Database triggers (ON CONNECT and the like) do not run: for files from outside.
    bool noDatabaseTriggers = false;
};

struct CreateOptions
{
    int pageSize = 4096;
    QString charset = QStringLiteral("NONE");
    int dialect = 3;
    // Off: the engine leaves writing the pages to the system, for a file thrown away after use.
    bool forcedWrites = true;
};

// Named parameters for ":NAME" placeholders. A null QVariant binds NULL; a bool binds 1 or 0.
using Params = QVariantMap;

// One attachment to a database with its main transaction.
class Connection : public QObject
{
    Q_OBJECT
public:
    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    void open(const ConnectParams& params);
    // As open(), with the attach on a worker thread while progress keeps the program alive and offers its
    // cancel button. A cancel (or a termination signal) ends an attach that does not end by itself (an ON
    // CONNECT trigger in a loop) and throws the cancel error (isCancelError); so does an attach still running
    // after limit (isTimeLimitError), when a limit is given. An attach that cannot be ended (one of a user who may
    // not end it, on a server) is left to its thread. Without progress: open(params).
    void open(const ConnectParams& params, kv::Progress* progress, std::chrono::milliseconds limit = {});
    void close();
    bool isOpen() const;
    bool isEmbedded() const;
    const ConnectParams& params() const;

    // Creates the database file (embedded path or server path); the path goes to the API, never into SQL.
    static void createDatabase(const ConnectParams& params, const CreateOptions& options = {});

    // The main transaction, started on first use and kept across retaining commits.
    Transaction& mainTransaction();
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    bool inTransaction() const;

    // An extra transaction of its own, read committed, for a separate view.
    std::unique_ptr<Transaction> newTransaction(bool readOnly = false);

    // Runs one statement in the given transaction (the main one when null); returns the rows it changed.
    int execute(const QString& sql, const Params& params = {}, Transaction* tx = nullptr);
    // First column of the first row, or a null QVariant when there is none.
    QVariant scalar(const QString& sql, const Params& params = {}, Transaction* tx = nullptr);
    // Runs a script of statements separated by ';' (or the terminator SET TERM chooses);
    // COMMIT and ROLLBACK lines act on the main transaction.
    void executeScript(const QString& script);

    // Users of the other attachments to this database (MON$SYSTEM_FLAG = 0, not this one), read in a fresh transaction.
    QStringList otherUsers();
    bool noOtherUsers();

    // Engine and client version text, e.g. "3.0.11".
    QString engineVersion();
    // Version of the client library the program uses ("3.0"), without a connection.
    static QString clientVersion();

    // Asks the engine to stop the statement running on this attachment; callable from any thread.
    // The statement then fails with a cancel error (isCancelError). Nothing happens when closed.
    void cancelOperation();
    // Drops a cancel that found no statement to stop; the engine would otherwise raise it in a later one.
    void clearCancel();
    // Cancels the running statement of every open connection of the process (a termination signal).
    static void cancelAll();
    // While lent to a thread, only that thread may use the connection: any other gets a DbError
    // instead of a race. A default id gives the connection back.
    void lendTo(std::thread::id thread);
    // Lent to a thread other than the calling one: reads that can wait (the rest of a dataset's rows) wait.
    bool isLentElsewhere() const;
    // While lent: how the borrowing thread has the lender run a call (with the connection lent back meanwhile).
    // The end of the main transaction is announced through it, so that datasets read their rows on their thread.
    void setLenderCall(std::function<void(const std::function<void()>&)> call);
    // Emits mainTransactionEnding on the thread that owns the datasets (through the lender call when lent).
    void announceMainEnding();

    // Adds the other users to a lock conflict, and the name the program shows a column under to a value refused
    // for it, before it is passed on; used by statements and datasets.
    void annotate(DbError& error);
    // The names the program shows the columns of its tables under (empty: none known), for the refusals that name
    // a column.
    using ColumnCaptions = std::function<QString(const QString& table, const QString& column)>;
    void setColumnCaptions(ColumnCaptions captions);
    // What the program calls a row of a table, by its key (field name to value), for a lock conflict on it (empty:
    // no name known); what the row names return when they are set.
    using RowNames = std::function<QString(Connection& connection, const QString& table, const QVariantMap& key)>;
    void setRowNames(RowNames names);
    QString rowName(const QString& table, const QVariantMap& key);

    struct Private;
    Private* d_func() const { return d.get(); }

signals:
    void connected();
    // The main transaction is about to end (a commit or rollback, not a retaining one, which keeps its cursors)
    // or the connection to close: open cursors in it are read to the end now.
    void mainTransactionEnding();
    void disconnected();
    void connectionLost();

private:
    void adopt(Firebird::IAttachment* att, const ConnectParams& params);
    std::unique_ptr<Private> d;
};

// Ends the engine's work before the process ends: every attachment still open is ended and the engine's own
// threads are waited for (an attachment ended from outside is finished on one of them), so that none of them
// still runs when the client library unloads the engine at exit. Called at the end of main, after the program's
// connections were closed; the data layer is not used afterwards. Does nothing when the engine was never used.
void shutdownEngine();

} // namespace kv::db
