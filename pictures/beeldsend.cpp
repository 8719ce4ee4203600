/*
 * Sends the pictures waiting for one image bank as a single PutImages SOAP request and books the
 * outcome in IMAGES. SendImages checks the bank's login and collects that bank's status-1 rows:
 * all of them, or only m_ids when m_useIds is set. It builds one image line per row, sends, then
 * reads the acknowledgements or the fault's errors. book sets accepted rows to status 2 and raises
 * their count. All output goes through addLine. A process-wide flag makes the warm-up call run
 * once until resetBankConnection, and m_busy blocks a second concurrent send.
 */
#include "pictures/beeldsend.h"

#include "core/services/pictureservices.h"
#include "platform/db/connection.h"
#include "platform/db/statement.h"
#include "platform/dialogs.h"
#include "platform/waitcursor.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kv::pictures {

namespace {

// Shared by every BeeldSender in the process. Once any send gets past the warm-up call, later
// sends skip it until resetBankConnection clears the flag.
bool g_bankConnectionReady = false;

QString pad3(const QString& text)
{
    // Left-padded with "0" to 3 characters; a longer text keeps its right-most 3.
    const QString padded = text.rightJustified(3, u'0');
    // For example, "5" becomes "005" and "1234" becomes "234".
    return padded.right(3);
}

bank::CodeType vbnCode(const QString& text, const QString& listId)
{
    bank::CodeType c;
    c.text = text;
    c.listID = listId;
    c.listAgencyName = QStringLiteral("VBN");
    return c;
}

// Builds the GLN identifier used for the agent party and for each line's supplier.
bank::IDType glnId(const QString& gln)
{
    bank::IDType id;
    id.text = gln;
    id.schemeID = QStringLiteral("1");
    id.schemeAgencyName = QStringLiteral("FEC");
    return id;
}

// Runs onExit when the scope ends, whether by return or by exception, so an early exit cannot skip
// the clean-up.
struct Guard
{
    std::function<void()> onExit;
    ~Guard()
    {
        if (onExit)
            onExit();
    }
};

} // namespace

// A characteristic is added only when the code is not empty and the trimmed value parses as an
// integer, so empty slots and text values are left out. With a max, the value becomes the minimum
// of a range; without one, it is a single value. For example, value "12" with max "20" gives
// minimum "012" and maximum "020".
void AddImageCharacteristic(std::vector<bank::CharacteristicType>& list, const QString& code, const QString& value,
                            const QString& max)
{
    bool ok = false;
    value.trimmed().toInt(&ok);
    if (code.isEmpty() || !ok)
        return;
    bank::CharacteristicType c;
    c.TypeCode.push_back(vbnCode(code, QStringLiteral("8")));
    if (!max.trimmed().isEmpty()) {
        c.MaximumValueCode = vbnCode(pad3(max.trimmed()), QStringLiteral("9"));
        c.MinimumValueCode = vbnCode(pad3(value), QStringLiteral("9"));
    } else {
        c.ValueCode = vbnCode(pad3(value), QStringLiteral("9"));
    }
    list.push_back(std::move(c));
}

// Holds one IMAGES row as picturesToSend reads it. The numeric columns stay QVariants so that a
// null is kept apart from 0.
struct BeeldSender::Row
{
    QString imageId;
    QVariant category, subject, productCode, uploadCount;
    QString sk[4], skValue[4], skMax[4];
    QString pka, pkb, pkc, keur1, keur2;
    QDateTime dateTaken, startDate, endDate;
    QString imagePath;

    // Returns the upload count of this sender's bank. A null counts as 0, which marks a new
    // picture rather than an update.
    int count() const { return uploadCount.isNull() ? 0 : uploadCount.toInt(); }
};

BeeldSender::BeeldSender(BeeldSendEnvironment env, int bank)
    : m_env(std::move(env))
    , m_bank(imageBankInfo(bank))
{
    // When no transport is injected, the default one is used.
    if (!m_env.transport)
        m_env.transport = responsiveTransport();
}

bool BeeldSender::bankConnectionReady()
{
    return g_bankConnectionReady;
}

void BeeldSender::resetBankConnection()
{
    g_bankConnectionReady = false;
}

QString BeeldSender::loginMessage()
{
    return QStringLiteral("Ongeldige gebruikersnaam, wachtwoord en of EAN(GLN) nummer.\r\n"
                          "Vul geldige gegevens in in Beeldveilinstellingen.");
}

// Uses the injected dialogs if there are any, else the current ones; now and beep can be injected
// the same way.
kv::ui::Dialogs& BeeldSender::dialogs() const
{
    return m_env.dialogs ? *m_env.dialogs : kv::ui::Dialogs::current();
}

QDateTime BeeldSender::now() const
{
    return m_env.now ? m_env.now() : QDateTime::currentDateTime();
}

void BeeldSender::line(const QString& text) const
{
    if (addLine)
        addLine(text);
}

// Frames the two texts with empty lines and beeps when a beep is set. Callers return false right
// after, so one bad row stops the whole send.
void BeeldSender::validationError(const QString& a, const QString& b) const
{
    line(QString());
    line(a);
    line(b);
    line(QString());
    if (m_env.beep)
        m_env.beep();
}

namespace {

// Selects rows waiting for this bank, with its status column at 1, that are auction pictures
// (usage 0 or null). The column name comes from the bank info and is pasted into the SQL.
QString baseFilter(const ImageBankInfo& bank)
{
    return QStringLiteral("%1 = 1 AND (BEELDUSAGEINDEX = 0 OR BEELDUSAGEINDEX IS NULL)").arg(bank.stateColumn);
}

// Rows without a product code above 0, a category or a subject are never sent. incompleteWarning
// counts exactly the rows this filter leaves out.
QString completeFilter()
{
    return QStringLiteral(" AND PRODUCTCODE IS NOT NULL AND PRODUCTCODE > 0 AND CATEGORYINDEX IS NOT NULL AND "
                          "CATEGORYINDEX >= 0 AND SUBJECTINDEX IS NOT NULL AND SUBJECTINDEX >= 0");
}

} // namespace

// A null id lists every waiting row; any other id, even an empty one, limits the list to that
// IMAGEID, compared case-insensitively. The SK columns come in threes from index 5, so slot n
// reads 5+3n to 7+3n; for example, n = 2 reads columns 11 to 13 (SK3, SK3VALUE, SK3MAX). The fixed
// columns follow from index 17.
QList<BeeldSender::Row> BeeldSender::picturesToSend(const QString& imageId) const
{
    QString sql = QStringLiteral("SELECT IMAGEID, CATEGORYINDEX, SUBJECTINDEX, PRODUCTCODE, %1, SK1, SK1VALUE, SK1MAX, "
                                 "SK2, SK2VALUE, SK2MAX, SK3, SK3VALUE, SK3MAX, SK4, SK4VALUE, SK4MAX, PKA, PKB, PKC, "
                                 "KEURCODE1, KEURCODE2, DATETAKEN, STARTDATE, ENDDATE, IMAGEPATH FROM IMAGES WHERE ")
                      .arg(m_bank.uploadCountColumn)
                  + baseFilter(m_bank) + completeFilter();
    if (!imageId.isNull())
        sql += QStringLiteral(" AND UPPER(IMAGEID) = UPPER(:ID)");
    sql += QStringLiteral(" ORDER BY IMAGEID");
    kv::db::Statement q(*m_env.connection, sql);
    if (!imageId.isNull())
        q.bind(QStringLiteral("ID"), imageId);
    q.execute();
    QList<Row> rows;
    while (q.next()) {
        Row r;
        r.imageId = q.value(0).asString().trimmed();
        r.category = q.value(1).variant();
        r.subject = q.value(2).variant();
        r.productCode = q.value(3).variant();
        r.uploadCount = q.value(4).variant();
        for (int n = 0; n < 4; ++n) {
            r.sk[n] = q.value(5 + 3 * n).asString().trimmed();
            r.skValue[n] = q.value(6 + 3 * n).asString().trimmed();
            r.skMax[n] = q.value(7 + 3 * n).asString().trimmed();
        }
        r.pka = q.value(17).asString();
        r.pkb = q.value(18).asString();
        r.pkc = q.value(19).asString();
        r.keur1 = q.value(20).asString();
        r.keur2 = q.value(21).asString();
        r.dateTaken = q.value(22).asDateTime();
        r.startDate = q.value(23).asDateTime();
        r.endDate = q.value(24).asDateTime();
        r.imagePath = q.value(25).asString().trimmed();
        rows.append(r);
    }
    return rows;
}

// Returns nothing when every waiting row is complete; otherwise returns output lines framed by
// empty ones.
QStringList BeeldSender::incompleteWarning() const
{
    const int count = m_env.connection
                          ->scalar(QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE ") + baseFilter(m_bank)
                                   + QStringLiteral(" AND (PRODUCTCODE IS NULL OR PRODUCTCODE <= 0 OR CATEGORYINDEX IS "
                                                    "NULL OR CATEGORYINDEX < 0 OR SUBJECTINDEX IS NULL OR "
                                                    "SUBJECTINDEX < 0)"))
                          .toInt();
    if (count == 0)
        return {};
    return {QString(), QStringLiteral("Waarschuwing: %1 te verzenden beelden").arg(count),
            QStringLiteral("hebben nog geen productcode, categorie of onderwerp"), QStringLiteral("en worden niet verzonden."),
            QString()};
}

// With ids, each id that is still waiting counts once, as new (count 0) or as an update, judged by
// its first row; ids that are not waiting count nowhere. Without ids, the same split comes from
// two COUNT queries over the full filter.
BeeldSender::Counts BeeldSender::UpdateCounts() const
{
    Counts c;
    if (m_useIds) {
        for (const QString& id : m_ids) {
            const QList<Row> rows = picturesToSend(id);
            if (rows.isEmpty())
                continue;
            if (rows.first().count() == 0)
                ++c.newPictures;
            else
                ++c.updates;
        }
        return c;
    }
    const QString from = QStringLiteral("SELECT COUNT(*) FROM IMAGES WHERE ") + baseFilter(m_bank) + completeFilter();
    c.newPictures = m_env.connection
                        ->scalar(from + QStringLiteral(" AND (%1 IS NULL OR %1 = 0)").arg(m_bank.uploadCountColumn))
                        .toInt();
    c.updates = m_env.connection->scalar(from + QStringLiteral(" AND %1 >= 1").arg(m_bank.uploadCountColumn)).toInt();
    return c;
}

bool BeeldSender::SendImages()
{
    // A call made while a send is running returns false at once. From the next line on, the guard
    // clears the flag on every exit, including a thrown ImageBankError.
    if (m_busy)
        return false;
    m_busy = true;
    Guard notBusy{[this] { m_busy = false; }};

    // Both login fields and the endpoint must be filled in before anything is read or sent.
    const ImageBankConnection connection = readImageBankConnection(*m_env.settings, m_bank.bank);
    if (connection.userName.isEmpty() || connection.password.isEmpty()) {
        line(QStringLiteral("Geen gebruikersnaam of wachtwoord ingevuld in Beeldveilinstellingen voor ") + m_bank.name);
        return false;
    }
    if (connection.endpoint.isEmpty()) {
        line(QStringLiteral("Geen server van de %1 beeldbank ingevuld in Beeldveilinstellingen").arg(m_bank.name));
        return false;
    }

    QList<Row> rows;
    // Each chosen id adds at most its first waiting row. An id that is not waiting is reported and
    // skipped, so the others still go.
    if (m_useIds) {
        for (const QString& id : std::as_const(m_ids)) {
            const QList<Row> found = picturesToSend(id);
            if (found.isEmpty()) {
                // Never another picture in its place: the entry stays in the list, unsent.
                line(QStringLiteral("Beeld %1 staat niet klaar om te verzenden naar %2 en wordt overgeslagen")
                         .arg(id, m_bank.name));
                continue;
            }
            rows.append(found.first());
        }
    } else {
        rows = picturesToSend();
    }
    if (rows.isEmpty()) {
        line(QStringLiteral("Geen beelden te verzenden naar ") + m_bank.name);
        return false;
    }
    line(QStringLiteral("Zenden %1 beelden naar %2").arg(rows.size()).arg(m_bank.name));

    bank::PutImagesRequest request;
    const QDateTime stamp = now();
    // The message id is the send time down to the second.
    request.Header_.MessageID.text = stamp.toString(QStringLiteral("yyMMddhhmmss"));
    request.Header_.MessageDateTime = stamp;
    request.Header_.MessageSerial = QStringLiteral("1");
    // When a note number is set, it goes into the header as a referenced document.
    if (!m_noteNumber.isEmpty()) {
        bank::ReferencedDocumentType doc;
        doc.IssuerAssignedID.text = m_noteNumber;
        doc.IssuerAssignedID.schemeName = QStringLiteral("FLOWAV");
        request.Header_.ReferencedDocument.push_back(doc);
    }
    bank::PartyType agent;
    agent.PrimaryID = glnId(m_bank.agentGln);
    request.PutImagesRequestDetails.AgentParty = agent;

    // From here on, every exit prints the end line, including validation failures and the GLN
    // exception below; the earlier returns do not print it.
    Guard closing{[this] { line(QStringLiteral("Einde zenden naar ") + m_bank.name); }};

    // The company GLN is trimmed and cut to 13 characters. A shorter one throws ImageBankError to
    // the caller, after m_busy is cleared and the end line is printed.
    const QString gln = mainCompanyGln(*m_env.connection).trimmed().left(13);
    if (gln.size() < 13)
        throw ImageBankError(QStringLiteral("Ongeldig bedrijfs-GLN(EAN) nummer %1\r\nvul uw 13 cijferige GLN "
                                            "bedrijfscode in\r\nin de Instellingen Beeldveilen")
                                 .arg(gln));

    // Forwards transfer progress when a callback is set, and always lets the transfer go on.
    auto progressOf = [this](const kv::soap::TransferProgress& p) {
        if (progress)
            progress(p);
        return true;
    };

    // The warm-up call sends the request as built so far, which has no image lines yet. A SOAP
    // fault, or any other error whose text lacks UNAUTHORIZED, still marks the connection ready.
    // An UNAUTHORIZED error shows the login message and returns with the flag still unset, so the
    // next send tries again.
    if (!g_bankConnectionReady) {
        line(QStringLiteral("Initialiseren verbinding met beeldbank...."));
        try {
            kv::util::WaitCursor busy;
            PutImage(connection, request, m_env.transport, progressOf);
        } catch (const kv::soap::SoapFault&) {
        } catch (const std::exception& e) {
            if (QString::fromUtf8(e.what()).toUpper().contains(QLatin1String("UNAUTHORIZED"))) {
                dialogs().error(loginMessage());
                line(QString());
                line(loginMessage());
                line(QString());
                return false;
            }
        }
        g_bankConnectionReady = true;
        line(QStringLiteral("Initialisatie gereed"));
    }

    const QString folder = m_env.picturesFolder ? m_env.picturesFolder() : QString();
    auto& lines = request.PutImagesRequestDetails.ImageLine;
    for (const Row& row : std::as_const(rows)) {
        bank::ImageLineItemType l;
        // Whether a row goes as an update depends only on this bank's upload count.
        const bool update = row.count() > 0;
        // The line id is the company GLN followed by the picture id. The acknowledgement and fault
        // handling below strip the GLN again to get back the picture id.
        l.ID.text = gln + row.imageId;
        l.ID.schemeName = QStringLiteral("IRN");
        bank::PartyType supplier;
        supplier.PrimaryID = glnId(gln);
        l.SupplierParty = supplier;
        // Updates carry document status 36; new pictures carry none.
        if (update) {
            bank::DocumentStatusCodeType status;
            status.text = QStringLiteral("36");
            l.DocumentStatusCode = status;
        }
        // A null category reads as -1 and is refused like any value other than 1 or 4. Returning
        // here sends nothing, not even the lines already built.
        const int category = row.category.isNull() ? -1 : row.category.toInt();
        if (category != 1 && category != 4) {
            validationError(QStringLiteral("FOUT: Ongeldig beeld categorie (index=%1)").arg(category),
                            QStringLiteral("Vul beeld categorie in bij beeld %1").arg(row.imageId));
            return false;
        }
        l.CategoryCode.value = category;
        // Only a new picture carries the product, the characteristics and the image file; an
        // update carries the category, dates and subject.
        if (!update) {
            const QString productCode = row.productCode.isNull() ? QString() : row.productCode.toString().trimmed();
            if (productCode.isEmpty()) {
                validationError(QStringLiteral("FOUT: geen product(code) ingevuld"),
                                QStringLiteral("Vul product in bij beeld %1").arg(row.imageId));
                return false;
            }
            bank::ProductType product;
            bank::IDType industry;
            industry.text = productCode;
            industry.schemeID = QStringLiteral("1");
            industry.schemeAgencyName = QStringLiteral("VBN");
            product.IndustryAssignedID = industry;
            product.TypeCode.value = bank::TradeItemCodeContentType::_57;
            std::vector<bank::CharacteristicType> chars;
            for (int n = 0; n < 4; ++n)
                AddImageCharacteristic(chars, row.sk[n], row.skValue[n], row.skMax[n]);
            // The fixed codes take PKA to PKC, KEURCODE1 and KEURCODE2 as single values, without a
            // max.
            AddImageCharacteristic(chars, QStringLiteral("P01"), row.pka, {});
            AddImageCharacteristic(chars, QStringLiteral("P02"), row.pkb, {});
            AddImageCharacteristic(chars, QStringLiteral("P03"), row.pkc, {});
            AddImageCharacteristic(chars, QStringLiteral("K01"), row.keur1, {});
            AddImageCharacteristic(chars, QStringLiteral("K02"), row.keur2, {});
            product.ApplicableGoodsCharacteristics = std::move(chars);
            l.Product = std::move(product);
        }
        // A missing taken date becomes the send time. The period is cleared and gets an end only
        // when the row has a valid end date.
        l.TakenDateTime = row.dateTaken.isValid() ? row.dateTaken : now();
        l.ValidityPeriod = std::optional<bank::PeriodType>();
        if (row.endDate.isValid()) {
            bank::PeriodType period;
            period.EndDateTime = row.endDate;
            l.ValidityPeriod = std::optional<bank::PeriodType>(period);
        }
        const int subject = row.subject.isNull() ? -1 : row.subject.toInt();
        // A new picture always gets a period, with its start falling back to the send time, and
        // its subject must be 0 to 7.
        if (!update) {
            if (!*l.ValidityPeriod)
                *l.ValidityPeriod = bank::PeriodType();
            (*l.ValidityPeriod)->StartDateTime = row.startDate.isValid() ? row.startDate : now();
            if (subject < 0 || subject > 7) {
                validationError(QStringLiteral("FOUT: Ongeldig beeld onderwerp (index=%1)").arg(subject),
                                QStringLiteral("Vul beeld onderwerp in bij beeld %1").arg(row.imageId));
                return false;
            }
            // The row's own file, inside the picture folder.
            const QString path = kv::core::pictures::ResolvePicturePath(folder, row.imagePath);
            QFile file(path);
            // The path must resolve, point to a regular file and open for reading; otherwise the
            // send stops with nothing sent.
            if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
                line(QStringLiteral("Kan beeldbestand \"%1\" niet verzenden, bestand niet gevonden").arg(row.imagePath));
                return false;
            }
            bank::BinaryObjectType picture;
            picture.mimeCode = QStringLiteral("image/jpeg");
            picture.encodingCode = QStringLiteral("7");
            picture.text = file.readAll().toBase64();
            l.DigitalImageBinaryObject = std::move(picture);
        }
        // The subject is required: an update carries the row's, else "Plant".
        l.SubjectCode.value = subject >= 0 && subject <= 7 ? subject : 0;
        lines.push_back(std::move(l));
    }

    // accepted decides whether book runs. refused collects the picture ids the bank answered false
    // for, and book leaves those at their status.
    bool accepted = false;
    int warnings = 0;
    QStringList refused; // acknowledged false by the bank
    try {
        bank::PutImagesResponse response;
        {
            kv::util::WaitCursor busy;
            response = PutImage(connection, request, m_env.transport, progressOf);
        }
        accepted = true;
        // Only acknowledgements with a false result are looked at. The GLN prefix is cut off so
        // that the id matches the row's IMAGEID.
        for (const bank::ImageAcknowledge& ack : response.PutImagesResponseDetails) {
            if (ack.ImageResult)
                continue;
            QString id = ack.ReferencedDocument.IssuerAssignedID.text.trimmed();
            if (id.startsWith(gln))
                id = id.mid(gln.size());
            refused << id;
            line(QStringLiteral("Beeld %1 niet geaccepteerd door %2").arg(id, m_bank.name));
        }
    } catch (const kv::soap::SoapFault& fault) {
        // A fault still counts as accepted unless it carries no readable errors or any error of
        // ERROR severity; WARNING errors are only counted.
        accepted = true;
        const QList<BankError> errors = bankErrors(fault.detail());
        line(QStringLiteral("Melding     Beeldvolgnr Code Beschrijving"));
        if (errors.isEmpty())
            accepted = false;
        // The error location names a 1-based image line, so "ImageLine[3" points at lines[2]. An
        // index outside the list leaves the number empty.
        static const QRegularExpression lineNr(QStringLiteral("ImageLine\\[(\\d+)"));
        for (const BankError& e : errors) {
            QString number;
            const auto m = lineNr.match(e.errorLocation);
            if (m.hasMatch()) {
                const int n = m.captured(1).toInt();
                if (n >= 1 && n <= int(lines.size())) {
                    number = lines[size_t(n - 1)].ID.text.trimmed();
                    // Leading digits are dropped while the text is longer than 26 characters, and
                    // then the first occurrence of the GLN is removed. For example,
                    // "1234567890123A12" loses "1234567890123" and leaves "A12".
                    while (number.size() > 26 && number.at(0).isDigit())
                        number.remove(0, 1);
                    const qsizetype at = number.indexOf(gln);
                    if (at >= 0)
                        number.remove(at, gln.size());
                }
            }
            if (e.severity.toUpper().contains(QLatin1String("ERROR")))
                accepted = false;
            else if (e.severity.toUpper().contains(QLatin1String("WARNING")))
                ++warnings;
            // The columns are severity left-aligned in 10, number right-aligned in 13, code
            // right-aligned in 5 and description left-aligned in 40.
            line(QStringLiteral("%1%2%3 %4")
                     .arg(e.severity, -10)
                     .arg(number, 13)
                     .arg(e.errorCode, 5)
                     .arg(e.descriptionText, -40));
            if (e.errorCode == QLatin1String("2001")) {
                line(QStringLiteral("Beeld nr %1 bestaat reeds (of is reeds gebruikt) in de beeldbank.\r\nZend nogmaals "
                                    "naar de Beeldbank (klik op \"Verzenden\") om het beeld in de beeldbank te updaten "
                                    "(indien nog aanwezig).")
                         .arg(number));
                line(QStringLiteral("LET OP: gebruikte beeld nrs kunnen niet opnieuw gebruikt worden, ook niet na "
                                    "verwijderen beeld uit beeldbank!"));
                line(QStringLiteral("In dat geval beeld verwijderen, of beeld nr. aanpassen naar ongebruikte waarde."));
                line(QString());
                // A count of 1 makes the next send treat this picture as an update.
                setUploadCount(number, 1);
            } else if (e.errorCode == QLatin1String("2003")) {
                line(QStringLiteral("Beeld %1 niet gevonden om te updaten.\r\nZend nogmaals naar de Beeldbank (klik op "
                                    "\"Verzenden\") om het beeld geheel in de beeldbank te zetten.")
                         .arg(number));
                line(QStringLiteral("LET OP: het kan zijn dat het een gebruikt beeld nr betreft dat niet meer op de "
                                    "beeldbank staat."));
                line(QStringLiteral("Beeld nrs kunnen niet opnieuw gebruikt worden, ook niet na verwijderen beeld uit "
                                    "beeldbank!"));
                line(QStringLiteral("In dat geval beeld verwijderen, of beeld nr. aanpassen naar ongebruikte waarde."));
                line(QString());
                // A count of 0 makes the next send treat this picture as new again, with product
                // and file.
                setUploadCount(number, 0);
            }
        }
    } catch (const kv::soap::SoapError& e) {
        // Any other SOAP error means not accepted. An UNAUTHORIZED one shows the login message and
        // returns before afterSend; the rest show the error and go on to the result below.
        accepted = false;
        if (e.message().toUpper().contains(QLatin1String("UNAUTHORIZED"))) {
            dialogs().error(loginMessage());
            line(QString());
            line(loginMessage());
            line(QString());
            return false;
        }
        dialogs().error(QStringLiteral("Onbekende fout bij verzenden beelden.\r\n\r\nMelding: ") + e.message());
    }

    bool result = false;
    if (accepted) {
        line(QStringLiteral("Beeld(en) geaccepteerd ") + m_bank.name);
        if (warnings > 0)
            line(QStringLiteral("%1 waarschuwingen!").arg(warnings));
        QStringList sent;
        // Every row that was sent is passed, refused ones included; book filters those out.
        for (const Row& row : std::as_const(rows))
            sent << row.imageId;
        book(sent, refused);
        result = true;
    } else {
        line(QStringLiteral("Fout(en) bij zenden beelden, beelden geweigerd."));
    }
    // afterSend runs whether or not the bank accepted, but not after the returns above.
    if (m_env.afterSend)
        m_env.afterSend();
    return result;
}

// Each id that is not refused (compared case-insensitively) gets status 2 for this bank and its
// upload count raised by one, with a null count taken as 0. The id is also removed from m_ids,
// going backwards so that removeAt skips no entry, so a later send with the same list leaves it
// out. One commitRetaining at the end keeps all the updates.
void BeeldSender::book(const QStringList& imageIds, const QStringList& refused)
{
    for (const QString& id : imageIds) {
        if (refused.contains(id, Qt::CaseInsensitive))
            continue;
        m_env.connection->execute(QStringLiteral("UPDATE IMAGES SET %1 = 2, %2 = COALESCE(%2, 0) + 1 WHERE IMAGEID = :ID")
                                      .arg(m_bank.stateColumn, m_bank.uploadCountColumn),
                                  {{QStringLiteral("ID"), id}});
        for (qsizetype i = m_ids.size() - 1; i >= 0; --i)
            if (m_ids.at(i).compare(id, Qt::CaseInsensitive) == 0)
                m_ids.removeAt(i);
    }
    m_env.connection->commitRetaining();
}

void BeeldSender::setUploadCount(const QString& imageId, int count)
{
    // An empty id, as when the fault named no line, changes nothing. Otherwise the count is set on
    // the IMAGEID matched case-insensitively and committed at once.
    if (imageId.isEmpty())
        return;
    m_env.connection->execute(QStringLiteral("UPDATE IMAGES SET %1 = :C WHERE UPPER(IMAGEID) = UPPER(:ID)")
                                  .arg(m_bank.uploadCountColumn),
                              {{QStringLiteral("C"), count}, {QStringLiteral("ID"), imageId}});
    m_env.connection->commitRetaining();
}

} // namespace kv::pictures
