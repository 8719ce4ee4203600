#pragma once

#include "platform/db/dberror.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace kv::db {
class Connection;
class Dataset;
}

namespace kv::pictures {

// The database values the picture settings window edits directly: the GLN of the main company's row of
// AANVOERDERNRS (a dataset the window binds to) and the picture-number prefix and next number of the
// SETTINGS row (read when the window shows, written with OK).
class PictureSettingsRows
{
public:
    explicit PictureSettingsRows(kv::db::Connection& connection);
    ~PictureSettingsRows();

    // Opens (or re-reads) the company row and reads the numbering.
    void open();
    kv::db::Dataset& company() { return *m_company; }
    QString imageNrPrefix() const { return m_prefix; }
    QVariant nextImageIdNr() const { return m_next; }

    // The refusal of a GLN: a number above 0 with fewer than 13 digits; empty and 0 pass.
    static std::optional<QString> glnError(const QVariant& gln);
    std::optional<QString> checkGln() const;
    // Refuses what post would store and the database cannot hold, before anything is stored: a text typed into
    // the company row, or a prefix with such characters (named by prefixCaption, the caption the window shows it
    // under). Throws kv::db::UnstorableTextError.
    void refuseUnstorableText(const QString& prefix, const QString& prefixCaption);
    // Those texts by caption, for a window that checks them with others in one refusal.
    QList<kv::db::TypedText> typedTexts(const QString& prefix, const QString& prefixCaption);
    // Posts the company row when it is being edited, writes the numbering and commits, keeping the
    // transaction open. An empty next number stays as it was. Refuses first as refuseUnstorableText does.
    void post(const QString& prefix, const QString& prefixCaption, const QVariant& nextImageIdNr);
    // Cancels a pending edit of the company row.
    void cancel();

private:
    kv::db::Connection& m_connection;
    std::unique_ptr<kv::db::Dataset> m_company;
    QString m_prefix;
    QVariant m_next;
};

} // namespace kv::pictures
