#pragma once

#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/progress.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kv::db {

class Dataset;
class DatasetRow;

// Thrown by an event hook to stop the action quietly; the dataset keeps its state.
class AbortError : public std::exception
{
public:
    const char* what() const noexcept override { return "aborted"; }
};

enum class DatasetState { Inactive, Browse, Edit, Insert };
enum class FieldKind { Data, Calculated, Lookup };

// Read access to one row of a dataset (the current one or any other), for calculated fields and client filters.
class Record
{
public:
    Record(const Dataset& dataset, const DatasetRow& row) : m_dataset(&dataset), m_row(&row) {}
    const Dataset& dataset() const { return *m_dataset; }
    // Value of a field of this row; calculated and lookup fields are computed. An unknown name throws DbError.
    Value value(const QString& fieldName) const;
    Value value(int fieldIndex) const;

private:
    const Dataset* m_dataset;
    const DatasetRow* m_row;
};

// Accessor of one field of the current row. A null reads as 0, false or empty text.
class Field
{
public:
    Field(Dataset* dataset, int index) : m_dataset(dataset), m_index(index) {}

    int index() const { return m_index; }
    QString name() const;
    FieldKind kind() const;
    ColumnType type() const;
    bool isReadOnly() const;

    QVariant value() const;
    bool isNull() const;
    int asInt() const;
    qint64 asInt64() const;
    double asDouble() const;
    // Exact: a NUMERIC as its decimal amount, a FLOAT rate snapped to 4 decimals; null is 0.
    kv::Money asMoney() const;
    bool asBool() const; // non-zero is true
    QString asString() const;
    QDate asDate() const;
    QDateTime asDateTime() const;

    // Writes the field of the current row; the dataset must be in edit or insert state. A bool is stored as 1/0.
    void setValue(const QVariant& value);
    // Writes what a user typed in the control known as caption (empty: the field's display label). A text with
    // characters the database cannot hold stays in the row, and the post refuses it, naming the field and them.
    void setTypedValue(const QVariant& value, const QString& caption = {});
    // What the user typed for the field could not be read (message says why, naming the field): the field keeps
    // its value and the post refuses the row with message, until the field is written again or this is called
    // with an empty message.
    void refuseTyped(const QString& message);
    void clear() { setValue(QVariant()); }

private:
    Dataset* m_dataset;
    int m_index;
};

struct LocateOptions
{
    bool caseInsensitive = false;
    bool partialKey = false; // text fields match on their beginning
};

// Where a bookmarked row is; valid across a refresh while the row (by its key) still exists.
class Bookmark
{
public:
    bool isValid() const { return m_valid; }

private:
    friend class Dataset;
    bool m_valid = false;
    QVariantList m_key;
    const void* m_row = nullptr;
};

// Text a user typed for a field of this type: a number for a numeric field (empty text is null), the text
// itself otherwise. Throws DbError with a Dutch message, naming the field by caption (when given), when the text
// is no number, too large, or has a fraction for a whole-number field (never rounded).
QVariant valueFromText(const QString& text, ColumnType type, const QString& caption = {});

// Pairs of (master field, detail field).
using FieldLinks = std::vector<std::pair<QString, QString>>;

// The rows of a table or a query with a current row, in the connection's main transaction. A large result is read
// in part when the dataset opens; the rest follows as soon as anything needs it and before the main transaction ends.
class Dataset : public QObject
{
    Q_OBJECT
public:
    using Hook = std::function<void(Dataset&)>;
    using FieldHook = std::function<void(Dataset&, Field)>;
    using RowPredicate = std::function<bool(const Record&)>;
    using Calculator = std::function<QVariant(const Record&)>;
    using LookupResolver = std::function<QVariant(const QVariantList& keys)>;

    // Event hooks. A hook may throw AbortError to stop the action; the dataset then stays in its state.
    struct Events
    {
        Hook beforeInsert;
        Hook onNewRecord;
        Hook afterInsert;
        Hook beforeEdit;
        // The row is in edit, with its values as the database holds them now (read again under the lock).
        Hook afterEdit;
        Hook beforePost;
        Hook afterPost;
        Hook beforeDelete;
        Hook afterDelete;
        Hook afterCancel;
        Hook afterScroll;
        FieldHook onFieldChange;
    };

    explicit Dataset(Connection& connection, QObject* parent = nullptr);
    ~Dataset() override;

    Connection& connection() const;
    Events& events();

    // --- Source (set while closed) ---
    // A table by name (program text); key fields come from its primary key unless set by hand.
    void setTableName(const QString& table);
    QString tableName() const;
    // A query with ":NAME" parameters; updatable through updateTable when one is named.
    void setSql(const QString& sql);
    void setUpdateTable(const QString& table);
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    void setKeyFields(const QStringList& fields);
    QStringList keyFields() const;
    // "FIELD = :P" (program text with bound parameters), ANDed into the WHERE; empty for none. Re-reads when open.
    void setServerFilter(const QString& condition, const Params& params = {});
    // Field list from the program, e.g. "SELLDATE DESC, ID DESC". Re-reads when open.
    void setOrderBy(const QString& orderBy);
    // Rows for which the predicate is false are hidden; an empty predicate shows all.
    void setClientFilter(RowPredicate predicate);
    // The detail re-reads its rows whenever the master's values of the linked fields change.
    void setMasterSource(Dataset* master, const FieldLinks& links);
    Dataset* masterSource() const;

    // On: open reads only the key of every row, in order, and the held fields (say the ones a footer sums); the
    // other values of a row are read by key when first needed, a block of rows at a time. Takes effect at the next
    // read; a query, a key of several fields or a client filter reads every row whole as before.
    void setFetchOnDemand(bool on, const QStringList& heldFields = {});
    bool fetchOnDemand() const;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    bool canModify() const;
    // On: post and remove end with a commit retaining of the main transaction (of the write transaction when set).
    void setAutoCommit(bool on);
    bool autoCommit() const;
    // Where the rows are written (locked, inserted, updated, removed): a transaction of their own, so that what is
    // written there is committed apart from the main transaction's pending work; null for the main transaction.
    // The rows are still read in the main transaction, which sees what the other one committed (read committed).
    void setWriteTransaction(Transaction* tx);
    Transaction* writeTransaction() const;

    // --- Extra fields (kept across close and open) ---
    void addCalculatedField(const QString& name, ColumnType type, Calculator calculate);
    // keyFields of this dataset matched against lookupKeyFields of source; the result is resultField of that row.
    void addLookupField(const QString& name, const QStringList& keyFields, Dataset* source,
                        const QStringList& lookupKeyFields, const QString& resultField);
    void addLookupField(const QString& name, const QStringList& keyFields, LookupResolver resolve);

    // --- Lifecycle ---
    void open();
    void close();
    bool isActive() const;
    // Reads every row the select still holds now, not when first needed; a failure (say a cancel of the
    // running statement) is thrown, with the rows read so far kept.
    void fetchAll();
    // The same a block of rows at a time, polling progress between blocks (its events run meanwhile); false when
    // progress was cancelled: the rows read so far stay and the rest follows when needed, as after an open.
    bool fetchAll(kv::Progress& progress);
    // The select still holds rows that were not read yet.
    bool fetchPending() const;
    // Some rows were read by key only (setFetchOnDemand): their other values are read when first needed.
    bool valuesPending() const;
    // How often the rows were read from the database (an open, a refresh, readAll, a new filter or order).
    quint64 readCount() const;
    // Opens, or reads again when open, with every row, for a window that shows a large table or query: the select
    // runs and its rows are read on the cancellable path (runCancellable), progress showing once the read takes a
    // while (kv::DelayedProgress), while the views keep showing the rows they had; the rows then take their place
    // at once, the dataset staying on the same row (by key) as refresh() does. The caller hides progress. A cancel
    // of progress or a failure leaves the dataset as it was (closed when it was closed) and is thrown: after a
    // cancel the cancel error (isCancelError).
    void readAll(kv::Progress& progress);
    // Re-reads the rows, staying on the same row (by key) when it still exists.
    void refresh();
    // The same for a dataset read by key (setFetchOnDemand): every row's key and held fields read on the
    // cancellable path, progress showing once the read takes a while, while the views keep showing the rows
    // they had, as readAll does; a cancel of progress or a failure leaves the dataset as it was and is thrown
    // (after a cancel the cancel error). Another dataset reads its first rows again as refresh() does.
    void refresh(kv::Progress& progress);
    // Re-reads only the rows of these key values (a table with a key of one field; any other dataset is re-read
    // whole): a changed row shows its values, a new one comes last, one gone (or outside the server filter now)
    // goes; the other rows stay as they were read. Stays on the same row when it still shows.
    void refreshRows(const QVariantList& keys);
    // The same, a whole dataset read again with readAll(progress).
    void refreshRows(const QVariantList& keys, kv::Progress& progress);
    DatasetState state() const;
    bool isEditing() const; // edit or insert
    bool isModified() const;

    // --- Fields ---
    int fieldCount() const;
    int fieldIndex(const QString& name) const; // -1 when absent; case-insensitive
    // Changes whenever an open may have given the fields other places: what found a field's index by its name
    // can keep it while this stays the same.
    quint64 fieldsVersion() const;
    Field field(int index);
    Field fieldByName(const QString& name); // throws DbError for an unknown name
    QVariant value(const QString& name) const;
    const ColumnInfo& fieldInfo(int index) const;
    FieldKind fieldKind(int index) const;
    QString fieldName(int index) const;
    void setDisplayLabel(const QString& field, const QString& label);
    QString displayLabel(int index) const;
    void setFieldVisible(const QString& field, bool visible);
    bool isFieldVisible(int index) const;

    // The texts of fields (in that order) of every row read, in order, those for which keep holds when given
    // (the client filter plays no part): made once and kept until a row is read again, added, changed or removed,
    // for lists of many thousand rows shown again and again (implicitly shared: a copy costs nothing, and the
    // same list comes back while nothing changed). keepName names keep, telling the kept lists apart. A row not
    // read yet is read first.
    QList<QStringList> rowTexts(const QStringList& fields, const QString& keepName = {},
                                const RowPredicate& keep = {}) const;
    // The same of the rows shown (those the client filter passes), kept until the rows shown change.
    QList<QStringList> shownRowTexts(const QStringList& fields) const;

    // --- Navigation ---
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    int recNo() const; // 1-based, 0 when empty
    void setRecNo(int recNo);
    int recordCount() const;
    bool bof() const;
    bool eof() const;
    bool isEmpty() const;
    bool locate(const QStringList& fields, const QVariantList& values, LocateOptions options = {});
    Bookmark bookmark() const;
    bool gotoBookmark(const Bookmark& bookmark);
    // Any row by its 0-based position, for views.
    QVariant rowValue(int row, int fieldIndex) const;
    // The first row, whether the client filter hides it or not, for which match holds (say the value a lookup
    // shows, which an "active only" filter may hide); valid until the rows change.
    std::optional<Record> findAmongAll(const RowPredicate& match) const;
    Record record(int row) const;

    // --- Editing; false when a hook aborted the action ---
    bool insert();
    bool append();
    bool edit();
    bool post();
    // What post() refuses first, without posting: bound controls write what they still hold, and a text typed
    // into the row being edited (Field::setTypedValue) that the database cannot hold throws UnstorableTextError.
    // For a caller that stores other things before the post and must store none of them then.
    void refuseUnstorableTypedText();
    // Those texts of the row being edited (after the controls wrote theirs), by caption; none when not editing.
    // For a caller that checks them with others in one refusal.
    QList<TypedText> typedTexts();
    bool cancel();
    bool remove();
    // Posts a modified edit, cancels an unmodified one.
    void checkBrowseMode();

    void disableControls();
    void enableControls();
    bool controlsDisabled() const;
    // While the views hear of a reset (aboutToReset, resetDone): true when the controls are enabled again over the
    // same rows in the same order and the same fields, only values changed. A view may then keep its place (its
    // current cell, selection and open editor) and show the values again instead of starting over.
    bool resetKeepsRows() const;

signals:
    // For views; none of these while controls are disabled (one reset when enabled again).
    void aboutToReset();
    void resetDone();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void currentRowChanged(int row);
    void stateChanged(kv::db::DatasetState state);
    // Before a post: bound controls write what they still hold.
    void updateRecord();
    // The rows or values changed (open, refresh, post, remove); lookups drop their caches.
    void contentChanged();

private:
    // The rows just read are shown from the first, in browse state, and the views are told.
    void showFirstRows();

    friend class Field;
    friend class Record;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kv::db
