/*
 * Takes picture files into the picture folder and decorates them with overlays. ConvertImageFile
 * checks that the source is whole and readable and derives a storable target name. It then either
 * copies the file as it is or loads it, keeps an original if asked, shrinks it, sets its DPI and
 * passes it to ApplyAutoOverlaysAndSave, which adds the automatic overlays and writes a JPEG. Logo
 * and close-up overlays come from IMAGES rows, are placed from registry keys by PlaceOverlayObject
 * and are added through finishOverlay. Settings come from m_env.reg, the database from
 * m_env.connection, and errors are shown through dialogs().
 */
#include "pictures/picturestore.h"

#include "core/services/pictureservices.h"
#include "core/settings/picturekeys.h"
#include "pictures/imageeffects.h"
#include "pictures/imageio.h"
#include "pictures/picturefiles.h"
#include "pictures/picturenames.h"
#include "pictures/resample.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/settings/yqregistry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>

namespace kv::pictures {

namespace cp = kv::core::pictures;

namespace texts {
// Each message is a fixed Dutch text with the file name, reason or product filled in through arg.
QString convertMissing(const QString& file)
{
    return QStringLiteral("Kan beeldbestand %1 niet converteren. Bestand bestaat niet").arg(file);
}
QString convertUnknownFormat(const QString& file)
{
    return QStringLiteral("Kan beeldbestand %1 niet converteren. Onbekend beeld format.").arg(file);
}
QString convertUnreadable(const QString& file, const QString& reason)
{
    return QStringLiteral("Kan beeldbestand %1 niet converteren. Het bestand kan niet gelezen worden:\r\n%2")
        .arg(file, reason);
}
QString convertNotWhole(const QString& file, const QString& reason)
{
    return QStringLiteral("Kan beeldbestand %1 niet converteren.\r\n%2").arg(file, reason);
}
QString convertNotWritten(const QString& file, const QString& reason)
{
    return QStringLiteral("Kan beeldbestand %1 niet opslaan:\r\n%2").arg(file, reason);
}
QString noLogos()
{
    return QStringLiteral("Geen Logo(s) ingevuld in logo-lijst");
}
QString logoFileMissing(const QString& imagePath)
{
    return QStringLiteral("Logo bestand %1 niet gevonden").arg(imagePath);
}
QString noProductCode()
{
    return QStringLiteral("Geen productcode ingevuld voor dit beeld\r\nom een Close-up aan te kunnen koppelen");
}
QString noCloseup(int productCode, const QString& name)
{
    return QStringLiteral("Geen Close-up beeld gevonden voor %1 %2").arg(productCode).arg(name);
}
QString closeupFileMissing(const QString& file, int productCode, const QString& name)
{
    return QStringLiteral("Bestand %1 niet gevonden voor Close-up beeld voor %2 %3").arg(file).arg(productCode).arg(name);
}
QString closeupPickerCaption(int productCode, const QString& name)
{
    return QStringLiteral("Selecteer close-up voor: %1  %2").arg(productCode).arg(name);
}
} // namespace texts

ArchiveWindowLink::~ArchiveWindowLink() = default;
OverlayPickers::~OverlayPickers() = default;

FontStyle MakeFontStyle(bool bold, bool italic, bool underline)
{
    return {bold, italic, underline};
}

FontStyle StdImageFontStyle(const kv::settings::TYqRegistry& reg)
{
    return MakeFontStyle(reg.read(kv::keys::StdImageFontBold), reg.read(kv::keys::StdImageFontItalic),
                         reg.read(kv::keys::StdImageFontUnderline));
}

ImageFont LoadStdImageFont(const kv::settings::TYqRegistry& reg)
{
    ImageFont f;
    f.font = QFont(reg.read(kv::keys::StdImageFontName));
    const int size = reg.read(kv::keys::StdImageFontSize);
    // A stored size of 0 or less falls back to 14 points.
    f.font.setPointSize(size > 0 ? size : 14);
    const FontStyle style = StdImageFontStyle(reg);
    f.font.setBold(style.bold);
    f.font.setItalic(style.italic);
    f.font.setUnderline(style.underline);
    f.color = colorFromStored(reg.read(kv::keys::StdImageFontColor));
    return f;
}

ImageFont CurrentImageFont(const kv::settings::TYqRegistry& reg, const ArchiveWindowLink* archive)
{
    // While an archive window is open, its current font choice wins over the stored one.
    if (archive)
        return archive->currentFont();
    return LoadStdImageFont(reg);
}

FontStyle CurrentImageFontStyle(const kv::settings::TYqRegistry& reg, const ArchiveWindowLink* archive)
{
    if (archive)
        return archive->currentFontStyle();
    return StdImageFontStyle(reg);
}

QFont pictureFont(const QFont& font)
{
    QFont f = font;
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : 14.0;
    // Converts points to pixels at 96 per inch: 12 pt gives 16 px, an unset size uses 14 pt (19
    // px), and the result is never below 1.
    f.setPixelSize(std::max(1, qRound(points * 96.0 / 72.0)));
    return f;
}

QSize textOverlaySize(const QString& text, const QFont& font)
{
    ImageObject probe;
    probe.text = text;
    // The probe object's lines() does the splitting, so the size matches how the overlay breaks
    // its text.
    const QStringList lines = probe.lines();
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Width is the widest line plus half a "W" plus 1; height is (lines + 0.5) line heights.
    // Example: 2 lines with a line height of 20 give a height of 50.
    const int width = widest + metrics.horizontalAdvance(QStringLiteral("W")) / 2 + 1;
    const int height = qRound((lines.size() + 0.5) * metrics.height());
    return {width, height};
}

PictureStore::PictureStore(PictureStoreEnvironment environment)
    : m_env(std::move(environment))
{
}

kv::ui::Dialogs& PictureStore::dialogs() const
{
    // Falls back to the current dialogs when the environment supplies none.
    return m_env.dialogs ? *m_env.dialogs : kv::ui::Dialogs::current();
}

QString PictureStore::picturesFolder() const
{
    QString folder = m_env.picturesFolder ? m_env.picturesFolder() : QString();
    // A trailing slash lets callers join folder + name directly; an empty folder stays empty.
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString PictureStore::freeFileName(const QString& folder, const QString& fileName, bool forceJpg) const
{
    return PictureNames(folder, m_env.connection).unique(fileName, forceJpg);
}

namespace {

// The name a picture saved as JPEG gets.
QString asJpegName(const QString& fileName)
{
    const QFileInfo file(fileName);
    // Keeps the folder and all but the last suffix: "a/b.c.png" becomes "a/b.c.jpg".
    return file.dir().filePath(file.completeBaseName() + QStringLiteral(".jpg"));
}

} // namespace

QSize PictureStore::ImageUsageMaxSize(int usage) const
{
    const kv::settings::TYqRegistry& reg = *m_env.reg;
    // Logos and close-ups are bounded by their overlay width and height; every other usage by
    // HorMaxRes by VerMaxRes.
    if (usage == cp::LogoImage)
        return {reg.read(kv::keys::StdImageLogo.width), reg.read(kv::keys::StdImageLogo.height)};
    if (usage == cp::CloseUpImage)
        return {reg.read(kv::keys::StdImageCloseup.width), reg.read(kv::keys::StdImageCloseup.height)};
    return {reg.read(kv::keys::HorMaxRes), reg.read(kv::keys::VerMaxRes)};
}

// Returns false only after showing an error. On success newFile names the stored picture, and
// origFile names the kept original or is empty.
bool PictureStore::ConvertImageFile(bool keepName, const QString& sourceFile, cp::BeeldInfoWindow* info, int supplierNr,
                                    int productCode, int usage, QString& origFile, QString& newFile,
                                    ArchiveWindowLink* archive, const QString& shownSource)
{
    const kv::settings::TYqRegistry& reg = *m_env.reg;
    auto line = [info](const QString& text) {
        if (info)
            info->addLine(text);
    };
    // The messages name the file as the user knows it, a reader's reason included.
    const QString shown = shownSource.isEmpty() ? sourceFile : shownSource;
    const auto unreadable = [&](QString reason) {
        // Swaps the source path for the shown name in the reader's reason, using native separators
        // on both sides.
        reason.replace(QDir::toNativeSeparators(sourceFile), QDir::toNativeSeparators(shown));
        return texts::convertUnreadable(shown, reason);
    };
    const QFileInfo source(sourceFile);
    if (!source.isFile()) {
        dialogs().error(texts::convertMissing(shown));
        return false;
    }
    if (!imageio::isReadableExtension(sourceFile)) {
        dialogs().error(texts::convertUnknownFormat(shown));
        return false;
    }
    // Only a whole picture is taken: one still being written, or cut short, stays where it is.
    QString notWhole;
    // The stamp recorded here is compared again at the end to catch a source that changed during
    // conversion.
    const std::optional<imageio::WholePicture> whole = imageio::readWhole(sourceFile, &notWhole, shown);
    if (!whole) {
        dialogs().error(texts::convertNotWhole(shown, notWhole));
        return false;
    }
    const ImageFileParams params = imageio::readParams(sourceFile);
    if (!params.valid) {
        dialogs().error(unreadable(params.error.isEmpty() ? QStringLiteral("geen leesbaar beeld") : params.error));
        return false;
    }

    const QString folder = picturesFolder();
    // A picture that keeps its name takes the place of its file; any other is a new file.
    const PictureWrite saving = keepName ? PictureWrite::Replace : PictureWrite::NewName;
    QString target = source.fileName();
    // The prefix test ignores case, and "_orig" is removed anywhere in the name: a logo
    // "Firm_orig.png" becomes "logo_Firm.png" before the storable form is taken.
    if (usage == cp::LogoImage && !target.startsWith(QLatin1String("logo_"), Qt::CaseInsensitive))
        target.prepend(QStringLiteral("logo_"));
    else if (usage == cp::CloseUpImage && !target.startsWith(QLatin1String("closeup_"), Qt::CaseInsensitive))
        target.prepend(QStringLiteral("closeup_"));
    target.remove(QStringLiteral("_orig"), Qt::CaseInsensitive);
    // Under a name its row holds: lower case, characters the database lacks replaced.
    newFile = cp::StorablePictureFileName(folder + target);

    bool mustShrink = false;
    QSize fitted(params.width, params.height);
    // Only auction pictures are fitted into the maximum-resolution box; FitImageSize reports
    // whether the picture must shrink and gives the fitted size.
    if (usage == cp::AuctionImage) {
        const QSize box = ImageUsageMaxSize(cp::AuctionImage);
        int w = 0;
        int h = 0;
        mustShrink = cp::FitImageSize(params.width, params.height, box.width(), box.height(), w, h);
        fitted = QSize(w, h);
    }
    const bool autoOverlays = reg.read(kv::keys::StdImageLogo.automatic)
        || reg.read(kv::keys::StdImageCloseup.automatic) || reg.read(kv::keys::StdImageAutoText);

    // Any non-auction picture is taken as it is; an auction picture only when it needs no
    // shrinking, is 72 by 72 DPI and is already a JPEG.
    if (usage != cp::AuctionImage || (!mustShrink && params.dpiX == 72 && params.dpiY == 72 && params.fileType == u"jpeg")) {
        // Taken as it is: copied under its own name, or saved as a JPEG with its overlays.
        const bool copied = usage != cp::AuctionImage || !autoOverlays;
        if (!keepName)
            newFile = freeFileName(folder, copied ? newFile : asJpegName(newFile), true);
        origFile.clear();
        // Keeping its name, a file of the picture folder is its own copy.
        const bool inPlace = keepName
            && QDir::cleanPath(QFileInfo(newFile).absoluteFilePath()) == QDir::cleanPath(source.absoluteFilePath());
        if (copied && !inPlace) {
            QString error;
            if (!CopyPictureFile(sourceFile, newFile, &error)) {
                dialogs().error(texts::convertNotWritten(newFile, error));
                return false;
            }
        } else if (!copied) {
            QString error;
            PictureView view(imageio::load(sourceFile, &error));
            if (view.isEmpty()) {
                dialogs().error(unreadable(error));
                return false;
            }
            if (!ApplyAutoOverlaysAndSave(view, supplierNr, productCode, usage, newFile, sourceFile, archive, saving))
                return false;
        }
    } else {
        // Converted.
        line(QStringLiteral("Setting 72 DPI ..."));
        QString error;
        // When shrinking, the fitted size is passed to the loader as well as to the resampling
        // below.
        PictureView view(imageio::load(sourceFile, &error, mustShrink ? fitted : QSize()));
        if (view.isEmpty()) {
            dialogs().error(unreadable(error));
            return false;
        }
        bool madeOriginal = false;
        if (reg.read(kv::keys::KeepOriginal)) {
            // A new file, also when the picture keeps its name.
            origFile = freeFileName(folder, OrigImageFileName(folder, newFile), false);
            QString copyError;
            madeOriginal = CopyPictureFile(sourceFile, origFile, &copyError);
            if (!madeOriginal) {
                dialogs().error(texts::convertNotWritten(origFile, copyError));
                return false;
            }
        } else {
            origFile.clear();
        }
        if (mustShrink) {
            line(QStringLiteral("Resizing image file ..."));
            view.setImage(resampleImage(view.image(), fitted.width(), fitted.height(),
                                        resampleFilterOf(reg.read(kv::keys::ResampleFilterIndex))));
            line(QStringLiteral("Image resized sucessfully ..."));
        }
        // The name checked is the one the JPEG is saved under.
        if (!keepName)
            newFile = freeFileName(folder, asJpegName(newFile), true);
        // Stores DPI as dots per metre: 72 / 0.0254 = 2834.6, rounded to 2835.
        view.image().setDotsPerMeterX(qRound(reg.read(kv::keys::HorDpi) / 0.0254));
        view.image().setDotsPerMeterY(qRound(reg.read(kv::keys::VerDpi) / 0.0254));
        // A failed save also removes the original copied just before, so no half-finished result
        // stays.
        if (!ApplyAutoOverlaysAndSave(view, supplierNr, productCode, usage, newFile, sourceFile, archive, saving)) {
            // Nothing half-done stays behind.
            if (madeOriginal)
                QFile::remove(origFile);
            return false;
        }
    }

    // A source written to while it was converted: what was made is not what it holds.
    if (QDir::cleanPath(QFileInfo(newFile).absoluteFilePath()) != QDir::cleanPath(source.absoluteFilePath())
        && cp::FileStampOf(sourceFile) != whole->stamp) {
        // The new files it made go (a picture that keeps its name took the place of its file).
        for (const QString& made : {keepName ? QString() : newFile, origFile})
            if (!made.isEmpty())
                QFile::remove(made);
        origFile.clear();
        dialogs().error(texts::convertNotWhole(
            shown, QStringLiteral("Het bestand %1 veranderde terwijl het geconverteerd werd: het wordt nog geschreven. Het "
                                  "blijft staan; probeer het opnieuw als het af is.")
                       .arg(QDir::toNativeSeparators(shown))));
        return false;
    }

    if (info) {
        // Re-reads the saved file, so the report shows what was written and not the source's
        // values.
        const ImageFileParams saved = imageio::readParams(newFile);
        line(QStringLiteral("FileType: ") + saved.typeName() + QStringLiteral(" ..."));
        line(QStringLiteral("Dimensions: %1 x %2 pixels ...").arg(saved.width).arg(saved.height));
        line(QStringLiteral("DPI: %1 ...").arg(saved.dpiX));
        line(QStringLiteral("Color: ") + ColorCountText(saved.bitsPerSample * saved.samplesPerPixel)
             + QStringLiteral(" colors ..."));
        line(QStringLiteral("BitsPerSample: %1 ...").arg(saved.bitsPerSample));
        line(QStringLiteral("SamplesPerPixel: %1 ...").arg(saved.samplesPerPixel));
        line(QStringLiteral("ColorMapCount: %1 ...").arg(saved.colorMapCount));
    }
    return true;
}

bool PictureStore::ApplyAutoOverlaysAndSave(PictureView& view, int supplierNr, int productCode, int usage,
                                            QString& newFile, const QString& exifSource,
                                            ArchiveWindowLink* archive, PictureWrite how)
{
    const kv::settings::TYqRegistry& reg = *m_env.reg;
    // Overlays are added only to auction pictures; any other usage is just saved as a JPEG.
    if (usage == cp::AuctionImage) {
        try {
            if (reg.read(kv::keys::StdImageLogo.automatic))
                AddLogoOverlay(view, true, supplierNr, archive);
            if (reg.read(kv::keys::StdImageCloseup.automatic))
                AddCloseupOverlay(view, true, productCode, archive);
            if (reg.read(kv::keys::StdImageAutoText))
                AddTextOverlay(view, true, archive);
        } catch (const kv::db::DbError& e) {
            // A database error while fetching a logo or close-up becomes a message, and the
            // picture is not saved.
            dialogs().error(kv::db::userMessage(
                e, QStringLiteral("Het logo of de close-up kon niet uit de database gelezen worden; het beeld %1 "
                                  "is niet opgeslagen.\r\n")
                       .arg(newFile)));
            return false;
        }
    }
    // Forces the .jpg suffix, so the caller's newFile always names what was written.
    newFile = asJpegName(newFile);
    // Converts back from dots per metre: 2835 * 0.0254 = 72.0, rounded to 72.
    int dpiX = qRound(view.image().dotsPerMeterX() * 0.0254);
    int dpiY = qRound(view.image().dotsPerMeterY() * 0.0254);
    QString error;
    if (!imageio::saveJpeg(view.image(), newFile, reg.read(kv::keys::JPEGquality), dpiX, dpiY,
                           exifSource, &error, how)) {
        dialogs().error(texts::convertNotWritten(newFile, error));
        return false;
    }
    return true;
}

void PictureStore::SetImageDateTaken(kv::db::Dataset& images, bool editAndPost) const
{
    // IMAGEPATH is resolved against the picture folder, which lets rows hold relative paths.
    const QString file = cp::ResolvePicturePath(picturesFolder(), images.value(QStringLiteral("IMAGEPATH")).toString());
    if (editAndPost)
        images.edit();
    kv::db::Field taken = images.fieldByName(QStringLiteral("DATETAKEN"));
    // DATETAKEN is always cleared first, so a missing file leaves it null. An existing file gets
    // its EXIF original time, or the current time when that cannot be parsed.
    taken.clear();
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        QDateTime when;
        if (ParseExifDateTime(imageio::exifDateTimeOriginal(file), when))
            taken.setValue(when);
        else
            taken.setValue(QDateTime::currentDateTime());
    }
    if (editAndPost)
        images.post();
}

void PictureStore::PlaceOverlayObject(QSize pictureSize, ImageObject& object,
                                      const kv::keys::PictureOverlayKeys& keys) const
{
    const kv::settings::TYqRegistry& reg = *m_env.reg;
    // The stored width and height form a box: a bitmap overlay is fitted inside it with its aspect
    // kept. Example: a 200x100 logo in a 100x100 box has aspect 2 > 1, so h becomes 50 and it is
    // placed at 100x50.
    int w = reg.read(keys.width);
    int h = reg.read(keys.height);
    if (object.kind == ImageObject::Kind::Bitmap) {
        // A box with no positive width or height places the bitmap at its own size.
        if (w < 1 || h < 1) {
            w = object.bitmap.width();
            h = object.bitmap.height();
        } else {
            // A zero-height bitmap gives aspect 0, so the fitted width becomes 0.
            const double aspect = object.bitmap.height() > 0 ? double(object.bitmap.width()) / object.bitmap.height() : 0.0;
            if (aspect > double(w) / h)
                h = qRound(w / aspect);
            else
                w = qRound(aspect * h);
        }
    }
    PlaceOverlayObject(pictureSize, object, keys.place, QSize(w, h));
}

void PictureStore::PlaceOverlayObject(QSize pictureSize, ImageObject& object, const kv::keys::OverlayPlaceKeys& place,
                                      QSize size) const
{
    const kv::settings::TYqRegistry& reg = *m_env.reg;
    const int w = size.width();
    const int h = size.height();
    const int index = reg.read(place.positionIndex);
    const int m = reg.read(place.margin);
    const int pw = pictureSize.width();
    const int ph = pictureSize.height();
    QPoint at = object.rect.topLeft();
    // Positions 0 to 3 are bottom-left, bottom-right, top-left and top-right; any other value
    // keeps the object's current top-left. Example: picture 800x600, size 100x50, margin 10, index
    // 1 gives (689, 539).
    switch (index) {
    case 0: at = QPoint(m, ph - m - h - 1); break;
    case 1: at = QPoint(pw - m - w - 1, ph - m - h - 1); break;
    case 2: at = QPoint(m, m); break;
    case 3: at = QPoint(pw - m - w - 1, m); break;
    default: break;
    }
    object.rect = QRect(at, QSize(w, h));
}

void PictureStore::finishOverlay(PictureView& view, bool automatic, const ImageObject& object,
                                 ArchiveWindowLink* archive)
{
    // Automatic overlays are merged into the image at once; interactive ones stay as selected
    // objects, are announced to the archive window and mark the view changed.
    const int index = view.layer().add(object);
    if (automatic) {
        view.mergeObjects();
        return;
    }
    view.objectAdded(index);
    if (archive)
        archive->overlayAdded(view, index);
    view.changed();
}

void PictureStore::addBitmapOverlay(PictureView& view, bool automatic, const QString& file,
                                    const kv::keys::PictureOverlayKeys& keys, ArchiveWindowLink* archive)
{
    const kv::settings::TYqRegistry& reg = *m_env.reg;
    ImageObject o;
    o.kind = ImageObject::Kind::Bitmap;
    o.bitmap = imageio::load(file);
    // An unreadable bitmap is skipped without any message.
    if (o.bitmap.isNull())
        return;
    o.aspectLocked = true;
    o.name = QFileInfo(file).fileName();
    // Placement uses the bitmap's size before the border and shadow below enlarge it.
    PlaceOverlayObject(view.image().size(), o, keys);
    const int border = reg.read(keys.borderWidth);
    if (border > 0)
        o.bitmap = enlargeCanvas(o.bitmap, border, border, colorFromStored(reg.read(keys.borderColor)));
    if (reg.read(keys.shadow))
        o.bitmap = addSoftShadow(o.bitmap, reg.read(keys.shadowRadius), reg.read(keys.shadowXoff),
                                 reg.read(keys.shadowYoff), colorFromStored(reg.read(keys.shadowColor)), 100);
    finishOverlay(view, automatic, o, archive);
}

namespace {

QList<OverlayCandidate> candidates(kv::db::Connection& connection, const QString& where, const kv::db::Params& params)
{
    // where is one of the fixed conditions of the callers below.
    QString sorts;
    // Adds four groups of columns per row: code, value, max and the code's description, for sort
    // codes 1 to 4.
    for (int n = 1; n <= 4; ++n)
        sorts += QStringLiteral(", I.SK%1, I.SK%1VALUE, I.SK%1MAX, "
                                "(SELECT S.OMSCHRIJVING FROM SORTCODES S WHERE S.CODE = I.SK%1)")
                     .arg(n);
    kv::db::Statement st(connection,
                         QStringLiteral("SELECT I.IMAGEID, I.IMAGEPATH, I.PRODUCTCODE, I.DATETAKEN, I.COMMENT, "
                                        "(SELECT FIRST 1 P.PRODUCTNAAM FROM PRODUCTCODES P "
                                        "WHERE P.PRODUCTCODE = I.PRODUCTCODE)%1 "
                                        "FROM IMAGES I WHERE %2 ORDER BY I.IMAGEID")
                             .arg(sorts, where));
    st.bind(params);
    st.execute();
    QList<OverlayCandidate> rows;
    while (st.next()) {
        OverlayCandidate c;
        c.imageId = st.value(0).asString().trimmed();
        c.imagePath = st.value(1).asString().trimmed();
        c.productCode = st.value(2).asInt();
        // A null date becomes an invalid QDateTime.
        c.dateTaken = st.value(3).isNull() ? QDateTime() : st.value(3).asDateTime();
        c.comment = st.value(4).asString().trimmed();
        c.productName = st.value(5).asString().trimmed();
        for (int n = 0; n < 4; ++n) {
            // Group n starts at column 6 + 4n. The struct takes the code, the description (at +
            // 3), the value (at + 1) and the max (at + 2), in that order.
            const int at = 6 + n * 4;
            c.sorts[size_t(n)] = {st.value(at).asString().trimmed(), st.value(at + 3).asString().trimmed(),
                                  st.value(at + 1).asString().trimmed(), st.value(at + 2).asString().trimmed()};
        }
        rows.append(c);
    }
    st.close();
    return rows;
}

} // namespace

void PictureStore::AddLogoOverlay(PictureView& view, bool automatic, int supplierNr, ArchiveWindowLink* archive)
{
    if (archive)
        archive->showFullSizeForOverlay();
    if (!automatic && view.isOnScreen())
        view.prepareInteractiveAddition();
    const QList<OverlayCandidate> logos =
        candidates(*m_env.connection, QStringLiteral("I.BEELDUSAGEINDEX = 1"), {});
    if (logos.isEmpty()) {
        if (!automatic)
            dialogs().error(texts::noLogos());
        return;
    }
    // A single logo is used directly. With several, the first whose PRODUCTCODE equals supplierNr
    // is taken when AutoSelectLogoByAanvoerdernr is on. Otherwise the picker is offered with that
    // match preselected (-1 for none). No picker, a cancel or an out-of-range pick adds nothing.
    int chosen = 0;
    if (logos.size() > 1) {
        int match = -1;
        for (int i = 0; i < logos.size(); ++i) {
            if (logos[i].productCode == supplierNr) {
                match = i;
                break;
            }
        }
        if (match >= 0 && m_env.reg->read(kv::keys::AutoSelectLogoByAanvoerdernr)) {
            chosen = match;
        } else {
            const std::optional<int> picked = m_env.pickers ? m_env.pickers->selectLogo(logos, match) : std::nullopt;
            if (!picked || *picked < 0 || *picked >= logos.size())
                return;
            chosen = *picked;
        }
    }
    const QString file = cp::ResolvePicturePath(picturesFolder(), logos[chosen].imagePath);
    // Messages are shown only for interactive additions; automatic ones fail silently.
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        if (!automatic)
            dialogs().error(texts::logoFileMissing(logos[chosen].imagePath));
        return;
    }
    addBitmapOverlay(view, automatic, file, kv::keys::StdImageLogo, archive);
}

void PictureStore::AddCloseupOverlay(PictureView& view, bool automatic, int productCode,
                                     ArchiveWindowLink* archive)
{
    if (archive)
        archive->showFullSizeForOverlay();
    if (!automatic && view.isOnScreen())
        view.prepareInteractiveAddition();
    // A product code of 0 means the picture has none, so no close-up can be matched.
    if (productCode == 0) {
        if (!automatic)
            dialogs().error(texts::noProductCode());
        return;
    }
    // The product name is used only in messages and in the picker caption.
    const QString name = m_env.connection
                             ->scalar(QStringLiteral("SELECT PRODUCTNAAM FROM PRODUCTCODES WHERE PRODUCTCODE = :C"),
                                      {{QStringLiteral("C"), productCode}})
                             .toString()
                             .trimmed();
    const QList<OverlayCandidate> rows = candidates(*m_env.connection,
                                                    QStringLiteral("I.PRODUCTCODE = :C AND I.BEELDUSAGEINDEX = 2"),
                                                    {{QStringLiteral("C"), productCode}});
    if (rows.isEmpty()) {
        if (!automatic)
            dialogs().error(texts::noCloseup(productCode, name));
        return;
    }
    int chosen = 0;
    // Several close-ups always go to the picker, even during automatic overlaying; without pickers
    // nothing is added.
    if (rows.size() > 1) {
        const std::optional<int> picked =
            m_env.pickers ? m_env.pickers->selectCloseup(texts::closeupPickerCaption(productCode, name), rows) : std::nullopt;
        if (!picked || *picked < 0 || *picked >= rows.size())
            return;
        chosen = *picked;
    }
    const QString file = cp::ResolvePicturePath(picturesFolder(), rows[chosen].imagePath);
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        if (!automatic)
            dialogs().error(texts::closeupFileMissing(picturesFolder() + rows[chosen].imagePath, productCode, name));
        return;
    }
    addBitmapOverlay(view, automatic, file, kv::keys::StdImageCloseup, archive);
}

void PictureStore::AddTextOverlay(PictureView& view, bool automatic, ArchiveWindowLink* archive)
{
    if (archive)
        archive->showFullSizeForOverlay();
    if (!automatic && view.isOnScreen())
        view.prepareInteractiveAddition();
    const kv::settings::TYqRegistry& reg = *m_env.reg;
    const ImageFont font = CurrentImageFont(reg, archive);
    ImageObject o;
    o.kind = ImageObject::Kind::Text;
    o.text = reg.read(kv::keys::StdImageText);
    o.editable = true;
    o.fontLocked = false;
    o.autoSize = true;
    o.font = pictureFont(font.font);
    o.name = font.font.family();
    o.textColor = font.color;
    o.frameLine = false;
    o.opacity = 255;
    o.backgroundTransparent = reg.read(kv::keys::StdImageTextBackgroundTrans);
    o.backgroundColor = colorFromStored(reg.read(kv::keys::StdImageTextBackgroundColor));
    o.aspectLocked = false;
    const int position = reg.read(kv::keys::StdImageTextPlace.positionIndex);
    // Positions 1 and 3 are the right-hand corners in PlaceOverlayObject, so the text is aligned
    // to the right there.
    o.alignment = position == 1 || position == 3 ? Qt::AlignRight : Qt::AlignLeft;
    // Measured with the pixel-sized font, so the box matches the text as it is drawn on the
    // picture.
    const QSize size = textOverlaySize(o.text, o.font);
    PlaceOverlayObject(view.image().size(), o, kv::keys::StdImageTextPlace, size);
    finishOverlay(view, automatic, o, archive);
}

} // namespace kv::pictures
