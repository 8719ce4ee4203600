#pragma once

#include "core/services/pictureservices.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// The picture postbox: a watched folder into which pictures arrive from outside the program. Only picture
// files this object listed are ever deleted, one by one, never through a link and never below the folder.
namespace kv::pictures {

class PicturePostbox
{
public:
    // folder: the postbox; keep: folders it may never be, nor hold, when emptied (the picture folder, the
    // import folder). Home and the standard user folders are always kept.
    PicturePostbox(QString folder, QStringList keep);

    const QString& folder() const { return m_folder; }
    // An empty path is no postbox.
    bool isUsable() const { return !m_folder.isEmpty(); }
    // False, with the reason in Dutch, when emptying the whole folder would touch a kept folder.
    bool mayClear(QString* reason = nullptr) const;

    // The picture files of the folder (regular files, no links, of a readable picture type), by name; full paths.
    // Each is listed as it is now: one written to after that (a camera still writing it) is not taken or deleted.
    QStringList listPictures();
    // Deletes those of files that were listed and are still regular files directly in the folder, as they were when
    // listed (a file written to since stays); returns how many went. Gone or locked files are skipped silently.
    int deleteListed(const QStringList& files);
    // file, a listed picture, was written by the program itself (an edit saved): it is listed as it now is.
    void noteWritten(const QString& file);
    // A file written to less than this long ago may still be being written: emptying the folder leaves it.
    static constexpr int ChangingMilliseconds = 2000;
    // Lists the folder and deletes every picture in it but those of keep and those written to less than
    // ChangingMilliseconds ago, when mayClear allows it; returns how many went.
    int clearAll(const QStringList& keep = {});

    // Pictures the postbox handed out that did not leave it: refused by the archive, or waiting for the edit that
    // holds their rows. They stay whenever a postbox empties itself (on opening, on closing), also in a later run:
    // the mark is kept in a small record in their folder (KeptRecordName). A picture the user deletes here, or that
    // leaves once it stands, loses its mark; so does one that is gone.
    static constexpr const char* KeptRecordName = ".bewaarde-beelden";
    static void keep(const QStringList& files);
    static void forget(const QStringList& files);
    // The marked pictures of this folder that are still there; full paths.
    QStringList keptHere() const;
    // clearAll sparing the marked pictures and also.
    int clearAllButKept(const QStringList& also = {});

    // The checks before pictures are taken: empty when they may be taken.
    static constexpr int MaxPicturesPerPartij = 16;
    enum class TakeCheck { Take, Nothing, NoCategory, NoSubject, TooMany };
    static TakeCheck checkTake(int count, int category, int subject);
    static QString takeCheckText(TakeCheck check);

private:
    bool isListedPicture(const QString& path) const;

    QString m_folder;
    QStringList m_keep;
    QHash<QString, kv::core::pictures::FileStamp> m_listed; // absolute paths, as they were when listed
};

} // namespace kv::pictures
