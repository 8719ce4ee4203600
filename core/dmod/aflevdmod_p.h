#pragma once

#include "core/dmod/aflevdmod.h"
#include "platform/db/dataset.h"
#include "platform/db/statement.h"

#include <QHash>

#include <memory>

namespace kv::core {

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

    db::Dataset& ds(const char* name) const { return *datasets.value(QLatin1String(name)); }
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
