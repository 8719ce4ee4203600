#pragma once

#include "core/dmod/aflevdmod.h"
#include "core/services/pictureservices.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"

#include <QHash>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kv::core {

struct AflevDMod::EDALookupKey
{
    int supplier = 0;
    int marginDays = 0;
};

struct AflevDMod::EDACandidate
{
    qint64 id = 0;
    QString abvolgnr;
    QString volgwagens;
    QString gpcode;
};

struct AflevDMod::Private
{
    QHash<QString, db::Dataset*> datasets;
    db::Dataset* listMaster = nullptr;
    db::Bookmark auctionImagesBookmark;
    db::Bookmark closeUpImagesBookmark;
    // Settlement matching: prepared at the first lookup of a run, dropped by CloseEDAcheck.
    std::unique_ptr<db::Statement> edaMargin;
    std::unique_ptr<db::Statement> edaFollowCarts;
    // tbEDAcheckAVbrieven holds the lookup query (otherwise the query of a whole period).
    bool edaNotesLookup = false;
    // The lookups of one booking run (MatchEDAcheckNote).
    struct EDAWindow
    {
        std::vector<EDACandidate> notes;   // nearest first
        QHash<QString, int> firstByNumber; // number searched -> index in notes, -1 for none
    };
    struct EDARun
    {
        bool active = false;
        std::optional<int> margin;
        std::unique_ptr<db::Statement> candidates;
        std::unique_ptr<db::Statement> lotCount;
        std::map<QString, EDAWindow> windows;
        QHash<QString, QString> followCarts; // supplier/number -> main note number
        QHash<qint64, int> lotCounts;
    } edaRun;
    // The follow-cart lists of a supplier's notes, read once while lookups last (BeginEDALookups).
    struct FollowCartHit
    {
        int notes = 0;   // notes whose list holds the text
        QString abvolgnr; // the first of them
    };
    struct FollowCartNotes
    {
        std::vector<std::pair<QString, QString>> notes; // number, follow-cart list
        QHash<qsizetype, QHash<QString, FollowCartHit>> byText; // by the length of the text looked for
    };
    int edaLookupDepth = 0;
    QHash<int, FollowCartNotes> edaFollowCartNotes; // by supplier

    // The pictures made in the open edit: each new row's ID with the file names it held then.
    struct EditPicture
    {
        QString imageId;
        QStringList names;
    };
    std::vector<EditPicture> editPictures;
    // Sources whose pictures stand only in the open edit: released once it is stored.
    struct WaitingSource
    {
        QString folder;
        QString imageId;
        pictures::PictureRelease release;
    };
    std::vector<WaitingSource> waitingSources;
    // The note the open edit inserted; it leaves nothing when the edit is undone.
    std::optional<qint64> newNoteId;
    // The sorted product lists, with the texts they were made of (per list: active ones only, all).
    struct KeptProducts
    {
        QList<QStringList> made;
        AflevDMod::ProductLists lists;
    };
    KeptProducts keptProducts[2];

    db::Dataset& ds(const char* name) const { return *datasets.value(QLatin1String(name)); }
};

struct AflevDMod::EditPictureRows
{
    QList<QVariantList> rows;  // values in the order of the picture columns
    QList<QStringList> droppedNames; // file names of the pictures the edit removed
    QStringList droppedIds;
};

namespace aflevtexts {
QString partijLocked();
QString snelcodeLocked();
QString productcodeLocked();
QString minimumPartij();
QString snelcodeExists();
QString snelcodeAddFailed();
QString snelcodeRequired();
QString sortcodeExists();
QString picturesFolderMissing();
QString unknownUser();
} // namespace aflevtexts

} // namespace kv::core
