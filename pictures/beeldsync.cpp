/*
 * Fetches a picture bank's GetImage answer for the company's GLN and takes chosen lines into the
 * local IMAGES archive. ReloadFromBank may first run FetchImages without pictures to count the
 * lines and ask before a large download, then fetches with pictures and calls BuildLineIndex.
 * BuildLineIndex fills m_index with positions into the response's lines, and UpdateArchive takes
 * positions into m_index, so it needs a fresh index over the current m_response. Each taken line
 * has its picture decoded and checked, any clash with an existing archive ID settled by the user,
 * its file written under a free name and its row booked with the bank's state and upload count.
 */
#include "pictures/beeldsync.h"

#include "core/dmod/imagerow.h"
#include "core/services/pictureservices.h"
#include "pictures/beeldsend.h"
#include "pictures/imageio.h"
#include "pictures/picturefiles.h"
#include "pictures/picturenames.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/imageread.h"
#include "platform/progress.h"
#include "platform/text/cp1252.h"
#include "platform/waitcursor.h"

#include <QBuffer>
#include <QEventLoop>
#include <QHash>
#include <QImageReader>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <cmath>

namespace kv::pictures {

namespace cp = kv::core::pictures;

namespace {

// The picture of a line: its base64 text decoded, only when that is a JPEG or PNG picture that can be
// read whole. Empty with the reason otherwise.
QByteArray receivedPicture(const bank::ImageLineItemType& l, QString* reason)
{
    // A line without a binary object yields empty text, which is reported as "no picture data"
    // below.
    QByteArray text = l.DigitalImageBinaryObject ? l.DigitalImageBinaryObject->text : QByteArray();
    // Whitespace and line breaks are stripped first, because the strict decode below would stop at
    // them.
    text.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    if (text.isEmpty()) {
        *reason = QStringLiteral("geen beeldgegevens");
        return {};
    }
    // With AbortOnBase64DecodingErrors any invalid character makes the result false, so partly
    // decoded data is never used.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) {
        *reason = QStringLiteral("ongeldige base64-gegevens");
        return {};
    }
    QBuffer buffer;
    buffer.setData(decoded.decoded);
    buffer.open(QIODevice::ReadOnly);
    // QImageReader works out the format from the decoded bytes, not from any name, so only the
    // content decides JPEG or PNG.
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format != "jpeg" && format != "png") {
        *reason = QStringLiteral("geen JPEG- of PNG-beeld");
        return {};
    }
    // A non-empty text from kv::images::refusal becomes the reason as it stands, before any full
    // read is tried.
    if (const QString refused = kv::images::refusal(reader, decoded.decoded.size(), QStringLiteral("het beeld"));
        !refused.isEmpty()) {
        *reason = refused;
        return {};
    }
    // A null image means the bytes could not be decoded, which is reported like a wrong format.
    if (kv::images::read(reader, decoded.decoded.size(), QStringLiteral("het beeld")).isNull()) {
        *reason = QStringLiteral("geen JPEG- of PNG-beeld");
        return {};
    }
    // Only JPEG gets the whole-file check; PNG data counts as complete once it reads.
    if (format == "jpeg" && !imageio::isWholeJpeg(decoded.decoded)) {
        *reason = QStringLiteral("onvolledig JPEG-beeld");
        return {};
    }
    return decoded.decoded;
}

// Bytes per megabyte, for the progress bar and the received totals in the memo.
constexpr double kMega = 1024.0 * 1024.0;

// Built once on first use; BuildLineIndex treats validity ends before this date as open.
const QDateTime& epoch1990()
{
    static const QDateTime d(QDate(1990, 1, 1), QTime(0, 0));
    return d;
}

// Two invalid times count as equal and one invalid time never equals a valid one; valid times are
// compared in whole seconds, so milliseconds do not count as a difference.
bool sameTime(const QDateTime& a, const QDateTime& b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.toSecsSinceEpoch() == b.toSecsSinceEpoch();
}

// An absent code gives an empty string, so it equals an empty archive column.
QString codeOf(const std::optional<bank::CodeType>& c)
{
    return c ? c->text.trimmed() : QString();
}

// The static empty vector lets callers take size() and loop without checking Product first.
const std::vector<bank::CharacteristicType>& goods(const bank::ImageLineItemType& line)
{
    static const std::vector<bank::CharacteristicType> none;
    return line.Product ? line.Product->ApplicableGoodsCharacteristics : none;
}

// An invalid date or one in 1990 or earlier keeps otherwise; for example 1990-06-01 keeps the
// archive date, while 1991-01-01 is taken.
QVariant dateAfter1990(const QDateTime& d, const QVariant& otherwise)
{
    return d.isValid() && d.date().year() > 1990 ? QVariant(d) : otherwise;
}

} // namespace

// ValidityPeriod is optional at two levels; each level and the end time must be present, else an
// invalid QDateTime comes back.
QDateTime validityEnd(const bank::ImageLineItemType& line)
{
    return line.ValidityPeriod && *line.ValidityPeriod && (*line.ValidityPeriod)->EndDateTime
               ? *(*line.ValidityPeriod)->EndDateTime
               : QDateTime();
}

QDateTime validityStart(const bank::ImageLineItemType& line)
{
    return line.ValidityPeriod && *line.ValidityPeriod && (*line.ValidityPeriod)->StartDateTime
               ? *(*line.ValidityPeriod)->StartDateTime
               : QDateTime();
}

// A missing or non-numeric product ID gives 0, which also equals toInt() of an empty archive
// product code.
int lineProductCode(const bank::ImageLineItemType& line)
{
    if (!line.Product || !line.Product->IndustryAssignedID)
        return 0;
    bool ok = false;
    const int code = line.Product->IndustryAssignedID->text.trimmed().toInt(&ok);
    return ok ? code : 0;
}

BeeldSyncer::BeeldSyncer(BeeldSyncEnvironment env, int bank)
    : m_env(std::move(env))
    , m_bank(imageBankInfo(bank))
{
    // Without a supplied transport the responsive one is used, so FetchImages always has a
    // transport.
    if (!m_env.transport)
        m_env.transport = responsiveTransport();
}

BeeldSyncer::~BeeldSyncer() = default;

kv::ui::Dialogs& BeeldSyncer::dialogs() const
{
    return m_env.dialogs ? *m_env.dialogs : kv::ui::Dialogs::current();
}

QDateTime BeeldSyncer::now() const
{
    return m_env.now ? m_env.now() : QDateTime::currentDateTime();
}

// A supplied wait replaces the pause; otherwise a local event loop runs for the given time, so
// events are still processed while it waits.
void BeeldSyncer::wait(int milliseconds) const
{
    if (m_env.wait) {
        m_env.wait(milliseconds);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void BeeldSyncer::line(const QString& text) const
{
    if (addLine)
        addLine(text);
}

QString BeeldSyncer::picturesFolder() const
{
    return m_env.picturesFolder ? m_env.picturesFolder() : QString();
}

const std::vector<bank::ImageLineItemType>& BeeldSyncer::lines() const
{
    static const std::vector<bank::ImageLineItemType> none;
    // Without a response an empty list is returned, so callers can size and index it.
    return m_response ? m_response->ImagesResponseDetails.ImageLine : none;
}

bool BeeldSyncer::ReloadFromBank(bool skipCount, bool onlyValid)
{
    // The old answer and index go first and statusChanged fires, so views never show lines of a
    // previous fetch.
    m_response.reset();
    m_index.clear();
    if (statusChanged)
        statusChanged();
    if (!skipCount) {
        // The count run fetches lines without pictures; above 50 the user is asked, and from 400
        // warned it may take long. A failed count returns -1 and goes straight on to the full
        // fetch.
        const int n = FetchImages(false);
        if (n > 50) {
            const QString text =
                n >= 400 ? QStringLiteral("Er zijn %1 beelden te downloaden van de %2 beeldbank\r\nwilt u doorgaan? (dit "
                                          "kan lang duren)")
                         : QStringLiteral("Er zijn %1 beelden te downloaden van de %2 beeldbank\r\nwilt u doorgaan?");
            if (!dialogs().yesNo(text.arg(n).arg(m_bank.name)))
                return false;
        }
    }
    FetchImages(true);
    // all is true here, so every line is indexed, not only lines that differ from the archive.
    BuildLineIndex(true, onlyValid);
    return m_response != nullptr;
}

// Called with the bytes received since the last call; returning false cancels the transfer. A true
// result from setPosition is taken as a cancel.
bool BeeldSyncer::receiving(qint64 read)
{
    if (m_progress)
        m_progress->show();
    if (m_received == 0) {
        line(QStringLiteral("Wacht, ophalen beelden...."));
        line(QString());
    }
    const qint64 old = m_received;
    m_received += read;
    const double mb = double(m_received) / kMega;
    // The bar shows the fraction of the current megabyte; for example 2.5 MB received gives
    // position 50.
    if (m_progress && m_progress->setPosition((mb - std::floor(mb)) * 100.0)) {
        line(QStringLiteral("Ophalen beelden geannuleerd"));
        return false;
    }
    if (statusChanged)
        statusChanged();
    const qint64 whole = qint64(std::floor(mb));
    // Within the same megabyte a dot is added to the last memo line and each run of seven dots is
    // cut, so the line cycles through one to six dots.
    if (whole == qint64(std::floor(double(old) / kMega))) {
        QString last = (lastLine ? lastLine() : QString()) + u'.';
        const qsizetype dots = last.indexOf(QLatin1String("......."));
        if (dots >= 0)
            last.remove(dots, 7);
        if (replaceLastLine)
            replaceLastLine(last);
    } else {
        // On crossing a megabyte, say from 1.9 to 2.1 MB, the dot line becomes "2 Mbytes
        // ontvangen" and a new empty line takes the next dots.
        if (replaceLastLine)
            replaceLastLine(QStringLiteral("%1 Mbytes ontvangen").arg(whole));
        line(QString());
    }
    return true;
}

// Returns the number of lines received, or -1 after a SOAP or other error has been shown. Missing
// login or server settings throw before any request is built.
int BeeldSyncer::FetchImages(bool withPictures)
{
    kv::util::WaitCursor busy;
    const QString what = withPictures ? QStringLiteral("beelden") : QStringLiteral("beeld items");
    line(QStringLiteral("Wacht, ophalen %1 voorbereiden....").arg(what));
    const ImageBankConnection connection = readImageBankConnection(*m_env.settings, m_bank.bank);
    if (connection.userName.isEmpty() || connection.password.isEmpty())
        throw ImageBankError(QStringLiteral("Geen gebruikersnaam of wachtwoord ingevuld in Beeldveilinstellingen voor ")
                             + m_bank.name);
    if (connection.endpoint.isEmpty())
        throw ImageBankError(QStringLiteral("Geen server van de %1 beeldbank ingevuld in Beeldveilinstellingen").arg(m_bank.name));
    if (statusChanged)
        statusChanged();

    // Its destructor writes the closing line for a picture fetch on every way out, including the
    // GLN throw below.
    struct Closing
    {
        const BeeldSyncer* self;
        bool withPictures;
        ~Closing()
        {
            if (withPictures)
                self->line(QStringLiteral("Einde ontvangen beelden van ") + self->m_bank.name);
        }
    } closing{this, withPictures};

    bank::ImagesRequest request;
    const QDateTime stamp = now();
    // The message ID is the request time as yyMMddhhmmss, so two requests within one second share
    // an ID.
    request.Header_.MessageID.text = stamp.toString(QStringLiteral("yyMMddhhmmss"));
    request.Header_.MessageDateTime = stamp;
    request.Header_.MessageSerial = QStringLiteral("1");
    auto gln = [](const QString& text) {
        bank::IDType id;
        id.text = text;
        id.schemeID = QStringLiteral("1");
        id.schemeAgencyName = QStringLiteral("FEC");
        return id;
    };
    bank::PartyType agent;
    agent.PrimaryID = gln(m_bank.agentGln);
    request.ImagesRequestDetails.AgentParty = agent;
    // The company GLN is cut to 13 characters; it is kept in m_gln for remarks.
    m_gln = mainCompanyGln(*m_env.connection).left(13);
    bank::ImageRequestLineItemType selection;
    bank::PartyType supplier;
    supplier.PrimaryID = gln(m_gln);
    selection.SupplierParty.push_back(supplier);
    selection.DigitalImageBinaryObjectRequestIndicator = withPictures;
    request.ImagesRequestDetails.ImageRequestLine.push_back(selection);
    // The check comes after the request is built but before anything is sent; a GLN shorter than
    // 13 throws.
    if (m_gln.size() < 13)
        throw ImageBankError(QStringLiteral("Ongeldig bedrijfs-GLN(EAN) nummer\r\nvul uw 13 cijferige GLN bedrijfscode "
                                            "in\r\nin de Instellingen Beeldveilen"));

    m_response.reset();
    std::unique_ptr<kv::Progress> progress = dialogs().createProgress(QStringLiteral("Ophalen beelden"));
    // m_progress is a plain pointer to the box owned by progress. Clear is declared after it, so
    // it is destroyed first and nulls the pointer before the box goes, and receiving never sees a
    // dead box.
    m_progress = progress.get();
    struct Clear
    {
        kv::Progress*& p;
        ~Clear() { p = nullptr; }
    } clear{m_progress};
    m_received = 0;
    line(QStringLiteral("Wacht, verbinding maken met ") + m_bank.name + QStringLiteral("...."));
    try {
        bank::ImagesResponse answer = GetImage(connection, request, m_env.transport,
                                               [this](const kv::soap::TransferProgress& p) {
                                                   // The transfer reports a running total; the
                                                   // difference since the last call is passed on. Zero
                                                   // or negative differences are not forwarded and
                                                   // never cancel.
                                                   const qint64 read = p.received - m_received;
                                                   return read <= 0 || receiving(read);
                                               });
        // m_response is set only on success; each catch path falls through to the reset and -1
        // below.
        m_response = std::make_unique<bank::ImagesResponse>(std::move(answer));
        line(QStringLiteral("Totaal ontvangen %1 Mbytes")
                 .arg(QLocale(QLocale::Dutch, QLocale::Netherlands).toString(double(m_received) / kMega, 'f', 1), 5));
        const int n = int(lines().size());
        if (withPictures)
            line(QStringLiteral("Totaal ontvangen %1 %2").arg(n, 5).arg(what));
        else
            line(QStringLiteral("Aantal beelden in %1 beeldbank (nog te ontvangen): %2 %3").arg(m_bank.name).arg(n, 5).arg(what));
        // The last lines and the full bar stay readable a moment before the box goes.
        wait(1500);
        return n;
    } catch (const kv::soap::SoapFault& fault) {
        // A SOAP fault is shown whole, then each bank error parsed from its detail is listed as a
        // table row; negative widths left-align the columns.
        dialogs().error(QStringLiteral("Fout bij ophalen beelden.\r\n\r\nMelding: ") + fault.faultString()
                        + QStringLiteral("\r\nDetails: ") + QString::fromUtf8(fault.detail()));
        line(QStringLiteral("Melding    Code Location           Description"));
        for (const BankError& e : bankErrors(fault.detail()))
            line(QStringLiteral("%1 %2 %3  %4")
                     .arg(e.severity, -10)
                     .arg(e.errorCode, 5)
                     .arg(e.errorLocation, -20)
                     .arg(e.descriptionText, -40));
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        // Any other error whose text holds UNAUTHORIZED, in any case, is shown as the login
        // message in both the dialog and the memo.
        if (message.toUpper().contains(QLatin1String("UNAUTHORIZED"))) {
            dialogs().error(BeeldSender::loginMessage());
            line(QString());
            line(BeeldSender::loginMessage());
            line(QString());
        } else {
            dialogs().error(QStringLiteral("Onbekende fout bij ophalen beelden.\r\n\r\nMelding: ") + message);
        }
    }
    m_response.reset();
    return -1;
}

QString BeeldSyncer::archiveIdOf(const bank::ImageLineItemType& line)
{
    // A line ID begins with the 13-character company GLN; up to 26 characters after it, trimmed,
    // are the archive ID.
    return line.ID.text.mid(13, 26).trimmed();
}

void BeeldSyncer::reloadArchive()
{
    // The whole IMAGES table is read again, so lookups reflect rows written since the last call.
    m_archive.clear();
    kv::db::Statement q(*m_env.connection,
                        QStringLiteral("SELECT IMAGEID, PRODUCTCODE, CATEGORYINDEX, SUBJECTINDEX, DATETAKEN, STARTDATE, "
                                       "ENDDATE, SK1, SK1VALUE, SK1MAX, SK2, SK2VALUE, SK2MAX, SK3, SK3VALUE, SK3MAX, SK4, "
                                       "SK4VALUE, SK4MAX, IMAGEPATH, COMMENT FROM IMAGES"));
    q.execute();
    while (q.next()) {
        ArchiveRow r;
        r.imageId = q.value(0).asString().trimmed();
        r.productCode = q.value(1).variant();
        r.category = q.value(2).variant();
        r.subject = q.value(3).variant();
        r.dateTaken = q.value(4).asDateTime();
        r.startDate = q.value(5).asDateTime();
        r.endDate = q.value(6).asDateTime();
        // The four sort characteristics lie in triples of columns (code, value, max) from column 7
        // on, at 7, 10, 13 and 16.
        for (int n = 0; n < 4; ++n) {
            r.sk[n] = q.value(7 + 3 * n).asString().trimmed();
            r.skValue[n] = q.value(8 + 3 * n).asString().trimmed();
            r.skMax[n] = q.value(9 + 3 * n).asString().trimmed();
        }
        r.imagePath = q.value(19).asString().trimmed();
        r.comment = q.value(20).asString();
        m_archive.insert(r.imageId, r);
    }
}

const ArchiveRow* BeeldSyncer::archiveRow(const QString& imageId) const
{
    const auto it = m_archive.constFind(imageId);
    return it == m_archive.constEnd() ? nullptr : &it.value();
}

QString BeeldSyncer::productName(const QVariant& productCode) const
{
    // Codes of zero or less give an empty name without a query. Each name found, even an empty
    // one, is cached, so each code is queried once per syncer.
    const int code = productCode.toInt();
    if (code <= 0)
        return {};
    auto it = m_productNames.constFind(code);
    if (it == m_productNames.constEnd())
        it = m_productNames.insert(
            code, m_env.connection
                      ->scalar(QStringLiteral("SELECT PRODUCTNAAM FROM PRODUCTCODES WHERE PRODUCTCODE = :C"),
                               {{QStringLiteral("C"), code}})
                      .toString());
    return it.value();
}

QString BeeldSyncer::sortCodeDescription(const QString& code) const
{
    // An empty code gives an empty text without a query; other results, empty ones too, are cached
    // per code like product names.
    if (code.isEmpty())
        return {};
    auto it = m_sortCodes.constFind(code);
    if (it == m_sortCodes.constEnd())
        it = m_sortCodes.insert(code, m_env.connection
                                          ->scalar(QStringLiteral("SELECT OMSCHRIJVING FROM SORTCODES WHERE CODE = :C"),
                                                   {{QStringLiteral("C"), code}})
                                          .toString());
    return it.value();
}

// True when the archive has no row for the ID or any compared field differs. Null category or
// subject counts as -1 against the bank's value.
bool BeeldSyncer::LineDiffersFromArchive(const QString& pictureId, const bank::ImageLineItemType& line) const
{
    const ArchiveRow* row = archiveRow(pictureId);
    if (!row)
        return true;
    if (row->productCode.toInt() != lineProductCode(line))
        return true;
    if ((row->category.isNull() ? -1 : row->category.toInt()) != line.CategoryCode.value)
        return true;
    if ((row->subject.isNull() ? -1 : row->subject.toInt()) != line.SubjectCode.value)
        return true;
    if (!sameTime(row->dateTaken, line.TakenDateTime) || !sameTime(row->startDate, validityStart(line))
        || !sameTime(row->endDate, validityEnd(line)))
        return true;
    const auto& chars = goods(line);
    // The archive holds four characteristics, so a line with more always differs.
    if (chars.size() > 4)
        return true;
    for (size_t n = 0; n < 4; ++n) {
        if (n >= chars.size()) {
            if (!row->sk[n].isEmpty())
                return true;
            continue;
        }
        const bank::CharacteristicType& c = chars[n];
        const QString type = c.TypeCode.empty() ? QString() : c.TypeCode.front().text.trimmed();
        if (row->sk[n] != type)
            return true;
        // The value matches either ValueCode or MinimumValueCode, since UpdateArchive stores the
        // minimum when the value is empty.
        if (row->skValue[n] != codeOf(c.ValueCode) && row->skValue[n] != codeOf(c.MinimumValueCode))
            return true;
        if (row->skMax[n] != codeOf(c.MaximumValueCode))
            return true;
    }
    // The picture bytes are compared only when the archive's file exists; an unopenable file
    // counts as different, no file at all as no difference.
    const QString file = cp::ResolvePicturePath(picturesFolder(), row->imagePath);
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return true;
        const QByteArray bank = line.DigitalImageBinaryObject ? QByteArray::fromBase64(line.DigitalImageBinaryObject->text)
                                                              : QByteArray();
        return f.readAll() != bank;
    }
    return false;
}

QStringList BeeldSyncer::remarks(const bank::ImageLineItemType& line) const
{
    // Texts for showing with a line; an empty list means nothing to remark.
    QStringList out;
    if (!line.ID.text.contains(m_gln))
        out << QStringLiteral("Beeld ID met EAN ongelijk bedrijfs EAN in instellingen");
    if (!archiveRow(archiveIdOf(line)))
        out << QStringLiteral("  Niet in archief");
    if (goods(line).size() > 4)
        out << QStringLiteral("Meer dan 4 Sorteerkenmerken");
    if (line.ID.text.left(13) != m_gln)
        out << QStringLiteral("EAN beeldbank komt niet overeen met uw EAN=%1").arg(m_gln);
    return out;
}

// With all false only lines that differ from the archive are kept. With onlyValid a line is
// skipped when its end is valid, not before 1990 and at most one day before now.
void BeeldSyncer::BuildLineIndex(bool all, bool onlyValid)
{
    if (!m_response)
        return;
    kv::util::WaitCursor busy;
    reloadArchive();
    m_index.clear();
    // For example, now being 10 March 12:00 gives a limit of 9 March 12:00: an end of 9 March
    // 08:00 is skipped, 9 March 18:00 kept.
    const QDateTime limit = now().addDays(-1);
    const auto& list = lines();
    for (int i = 0; i < int(list.size()); ++i) {
        const bank::ImageLineItemType& l = list[size_t(i)];
        if (!all && !LineDiffersFromArchive(archiveIdOf(l), l))
            continue;
        if (onlyValid) {
            const QDateTime end = validityEnd(l);
            if (end.isValid() && end >= epoch1990() && end <= limit)
                continue;
        }
        // m_index holds positions into lines(), which UpdateArchive's record numbers point to.
        m_index << i;
    }
    if (statusChanged)
        statusChanged();
}

// records are positions in m_index. Finish writes the count taken, reloads the archive and calls
// afterUpdate on every exit except Abort, also when nothing was selected.
void BeeldSyncer::UpdateArchive(const QList<int>& records)
{
    if (!m_response)
        return;
    kv::util::WaitCursor busy;
    int handled = 0;
    struct Finish
    {
        BeeldSyncer* self;
        int& handled;
        bool run = true;
        ~Finish()
        {
            if (!run)
                return;
            self->line(QStringLiteral("%1 beelden ontvangen van %2").arg(handled).arg(self->m_bank.name));
            self->reloadArchive();
            if (self->m_env.afterUpdate)
                self->m_env.afterUpdate();
        }
    } finish{this, handled};
    if (records.isEmpty()) {
        // The normal cursor comes back before any dialog, here and before each question below.
        busy.restore();
        dialogs().error(QStringLiteral("Geen beelden geselecteerd, selecteer eerst beelden waarmee u uw archief wilt "
                                       "bijwerken/updaten"));
        return;
    }
    const QString folder = picturesFolder();
    const QString prefix = m_env.connection->scalar(QStringLiteral("SELECT FIRST 1 IMAGENRPREFIX FROM SETTINGS")).toString().trimmed();
    const PictureNames names(folder, m_env.connection);
    int k = 0;
    for (int record : records) {
        ++k;
        // An out-of-range record is skipped but still counted in k, so memo numbers follow the
        // selection's order.
        if (record < 0 || record >= m_index.size())
            continue;
        const bank::ImageLineItemType& l = lines()[size_t(m_index.at(record))];
        const int code = lineProductCode(l);
        const QString codeText = l.Product && l.Product->IndustryAssignedID ? l.Product->IndustryAssignedID->text.trimmed()
                                                                            : QString();
        QString bankName = productName(code);
        if (bankName.isEmpty())
            bankName = QStringLiteral("onbekend");
        // The whole rest of the ID after the GLN is used; an empty rest falls back to the product
        // code text.
        QString pictureId = l.ID.text.mid(13).trimmed();
        if (pictureId.isEmpty())
            pictureId = codeText;
        // The ID names an archive row and a file: a hostile or overlong one is not taken in.
        if (!isSafeBankImageId(pictureId)) {
            line(QStringLiteral("%1 beeld ID \"%2\" van %3 is ongeldig en wordt niet overgenomen")
                     .arg(k, 3)
                     .arg(pictureId.left(40), m_bank.name));
            continue;
        }
        QString reason;
        const QByteArray picture = receivedPicture(l, &reason);
        if (picture.isEmpty()) {
            line(QStringLiteral("%1 beeld ID %2 van %3 bevat geen geldig beeld (%4) en wordt niet overgenomen")
                     .arg(k, 3)
                     .arg(pictureId, m_bank.name, reason));
            continue;
        }
        // A new unique ID and file name are reserved up front, for the case the user adds the
        // picture under another number.
        int counter = 0;
        QString newId;
        QString newFile;
        cp::NewUniqueImageID(QStringLiteral("Beeldarchief"), 0, counter, newId, newFile,
                             cp::DbImageIdSource(*m_env.connection, folder));

        kv::db::Statement find(*m_env.connection,
                               QStringLiteral("SELECT IMAGEID, PRODUCTCODE, CATEGORYINDEX, SUBJECTINDEX, DATETAKEN, "
                                              "STARTDATE, ENDDATE, SK1, SK1VALUE, SK1MAX, SK2, SK2VALUE, SK2MAX, SK3, "
                                              "SK3VALUE, SK3MAX, SK4, SK4VALUE, SK4MAX, IMAGEPATH FROM IMAGES WHERE "
                                              "IMAGEID = :I"));
        find.bind(QStringLiteral("I"), pictureId);
        find.execute();
        bool insert = true;
        QString kind = QStringLiteral("toegevoegd");
        QString imageId = pictureId;
        QVariant kept[3]; // dates of the edited row
        QVariant sk[12];
        QString replaced; // the file of the row written over
        // An existing row with this ID is shown against the bank line. Yes overwrites it, No
        // offers adding under the new ID, and Abort stops the run without the closing summary.
        if (find.next()) {
            const QString rowId = find.value(0).asString().trimmed();
            const int rowCode = find.value(1).asInt();
            const QString rowName = productName(rowCode);
            const int rowCategory = find.value(2).isNull() ? -1 : find.value(2).asInt();
            const int rowSubject = find.value(3).isNull() ? -1 : find.value(3).asInt();
            for (int i = 0; i < 3; ++i)
                kept[i] = find.value(4 + i).variant();
            for (int i = 0; i < 12; ++i)
                sk[i] = find.value(7 + i).variant();
            const QStringList values{codeText,
                                     QString::number(rowCode),
                                     bankName,
                                     rowName,
                                     cp::ImageCategoryName(l.CategoryCode.value),
                                     cp::ImageCategoryName(rowCategory),
                                     cp::ImageSubjectName(l.SubjectCode.value),
                                     cp::ImageSubjectName(rowSubject)};
            busy.restore();
            const kv::ui::Button answer = dialogs().ask(
                kv::ui::Icon::Question, kv::ui::Button::Yes | kv::ui::Button::No | kv::ui::Button::Abort,
                QStringLiteral("Te importeren beeld met volgnr %1 bestaat reeds in uw locale archief.\r\nProductcode = %2, "
                               "locaal = %3\r\nProductnaam = %4, locaal = %5\r\nBeeld category = %6, locaal = %7\r\nBeeld "
                               "onderwerp = %8, locaal = %9\r\nBeeld gegevens in archief overschrijven?")
                    .arg(rowId, values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]));
            if (answer == kv::ui::Button::Abort) {
                finish.run = false;
                return;
            }
            if (answer == kv::ui::Button::Yes) {
                // Overwriting keeps the row's ID, its dates and characteristics as fallbacks, and
                // remembers its file for removal.
                insert = false;
                imageId = rowId;
                kind = QStringLiteral("aangepast");
                replaced = find.value(19).asString().trimmed();
            } else {
                if (!dialogs().yesNo(QStringLiteral("Te importeren beeld met\r\nVolgnummer = %1, nieuw locaal = %2\r\n"
                                                    "Productcode = %3, locaal = %4\r\nProductnaam = %5, locaal = %6\r\n"
                                                    "Beeldsoort = %7, locaal = %8\r\nBeeldtype = %9, locaal = %10\r\nin "
                                                    "archief toevoegen met ander uniek volgnummer?")
                                         .arg(rowId, newId, values[0], values[1], values[2], values[3], values[4],
                                              values[5], values[6])
                                         .arg(values[7])))
                    continue;
                imageId = newId;
                kind = QStringLiteral("aangepast");
                // Under a new ID nothing of the existing row is carried over.
                for (QVariant& v : kept)
                    v = QVariant();
                for (QVariant& v : sk)
                    v = QVariant();
            }
        }

        const auto& chars = goods(l);
        // At most the first four bank characteristics overwrite their triples; on an overwrite,
        // triples beyond the bank's count keep the archive values.
        for (size_t n = 0; n < 4 && n < chars.size(); ++n) {
            const bank::CharacteristicType& c = chars[n];
            sk[3 * n] = c.TypeCode.empty() ? QString() : c.TypeCode.front().text.trimmed();
            QString value = codeOf(c.ValueCode);
            if (value.isEmpty())
                value = codeOf(c.MinimumValueCode);
            sk[3 * n + 1] = value;
            sk[3 * n + 2] = codeOf(c.MaximumValueCode);
        }
        // Picture files take a name their row holds, and only a free one.
        QString path = cp::StorablePictureFileName(imageId + QStringLiteral(".jpg"));
        // For example, when ID.jpg is taken ID_1.jpg is tried, then ID_2.jpg, until a free name is
        // found.
        for (int m = 1; !names.isFree(path); ++m)
            path = cp::StorablePictureFileName(imageId + QStringLiteral("_%1.jpg").arg(m));

        kv::db::Params p{{QStringLiteral("I"), imageId},
                         {QStringLiteral("P"), code},
                         {QStringLiteral("C"), l.CategoryCode.value},
                         {QStringLiteral("S"), l.SubjectCode.value},
                         {QStringLiteral("DT"), dateAfter1990(l.TakenDateTime, kept[0])},
                         {QStringLiteral("SD"), dateAfter1990(validityStart(l), kept[1])},
                         {QStringLiteral("ED"), dateAfter1990(validityEnd(l), kept[2])}};
        QString skSet;
        // Builds ", SK1 = :K0, SK1VALUE = :K1, SK1MAX = :K2, SK2 = :K3" and so on up to SK4MAX;
        // empty values are bound as NULL.
        for (int i = 0; i < 12; ++i) {
            const QString column = QStringLiteral("SK%1%2").arg(i / 3 + 1).arg(
                i % 3 == 0 ? QString() : (i % 3 == 1 ? QStringLiteral("VALUE") : QStringLiteral("MAX")));
            skSet += QStringLiteral(", %1 = :K%2").arg(column).arg(i);
            p.insert(QStringLiteral("K%1").arg(i), sk[i].toString().isEmpty() ? QVariant() : sk[i]);
        }
        // The file is written before the row, so a row never names a file that was not written.
        WriteFileBytes(picture, folder + path, PictureWrite::NewName);
        // A new row gets only its ID and usage index; the UPDATE then sets every column, the
        // bank's upload count column to 1 and its state column to 2.
        if (insert)
            m_env.connection->execute(QStringLiteral("INSERT INTO IMAGES (IMAGEID, BEELDUSAGEINDEX) VALUES (:I, 0)"),
                                      {{QStringLiteral("I"), imageId}});
        m_env.connection->execute(QStringLiteral("UPDATE IMAGES SET PRODUCTCODE = :P, CATEGORYINDEX = :C, SUBJECTINDEX = "
                                                 ":S, DATETAKEN = :DT, STARTDATE = :SD, ENDDATE = :ED, "
                                                 "%1 = 1, %2 = 2")
                                      .arg(m_bank.uploadCountColumn, m_bank.stateColumn)
                                      + skSet + QStringLiteral(" WHERE IMAGEID = :I"),
                                  p);
        kv::core::WriteImageFileName(*m_env.connection, imageId, path);
        // The next number moves only for a new ID with the settings prefix; the WHERE clause keeps
        // it from ever being lowered.
        if (insert && !prefix.isEmpty() && imageId.startsWith(prefix, Qt::CaseInsensitive)) {
            // The numbering never moves back to a number in use.
            const int next = cp::ImageIDNumber(imageId.mid(prefix.size())) + 1;
            m_env.connection->execute(
                QStringLiteral("UPDATE SETTINGS SET NEXTIMAGEIDNR = :N WHERE COALESCE(NEXTIMAGEIDNR, 0) < :N"),
                {{QStringLiteral("N"), next}});
        }
        // Each picture is committed on its own, so an abort later keeps the pictures taken so far.
        m_env.connection->commitRetaining();
        // The row's former picture goes unless another row names it.
        if (!replaced.isEmpty())
            names.removeUnnamed(replaced);
        line(QStringLiteral("%1 beeld ID %2 met product %3 %4 vanuit %5")
                 .arg(k, 3)
                 .arg(imageId, bankName, kind, m_bank.name));
        // Stored as the database can hold it; the memo names the picture.
        QStringList texts;
        // Only string parameters are passed; an empty note means none of them was altered.
        for (const QVariant& value : std::as_const(p))
            if (value.typeId() == QMetaType::QString)
                texts << value.toString();
        if (const QString note = kv::replacedTextNote(QStringLiteral("%1 beeld ID %2").arg(k, 3).arg(imageId), texts);
            !note.isEmpty())
            line(note);
        // Only pictures actually taken count for the closing line.
        ++handled;
    }
}

} // namespace kv::pictures
