#include "platform/db/services.h"

#include "platform/db/fbinternal.h"

#include <QFile>

namespace kv::db {

using namespace Firebird;

struct ServiceManager::Private
{
    ConnectParams params;
    bool embedded = false;
    QByteArray dbPath;

    // Starts one action and reads its output to the end.
    QStringList run(const std::function<void(fb::Status&, fb::Xpb&)>& fill);
};

QStringList ServiceManager::Private::run(const std::function<void(fb::Status&, fb::Xpb&)>& fill)
{
    fb::Status st;
    IService* svc = nullptr;
    QStringList lines;
    try {
        fb::Xpb attach(st, IXpbBuilder::SPB_ATTACH);
        if (!params.user.isEmpty())
            attach->insertString(&st, isc_spb_user_name, params.user.toUtf8().constData());
        if (!params.password.isEmpty())
            attach->insertString(&st, isc_spb_password, params.password.toUtf8().constData());
        if (embedded)
            attach->insertString(&st, isc_spb_config, "Providers=Engine12");
        const QByteArray manager = fb::serverPrefix(params.database).toUtf8() + "service_mgr";
        svc = fb::provider()->attachServiceManager(&st, manager.constData(), attach.length(), attach.buffer());

        fb::Xpb start(st, IXpbBuilder::SPB_START);
        fill(st, start);
        svc->start(&st, start.length(), start.buffer());

        const unsigned char items[] = {isc_info_svc_line};
        std::vector<unsigned char> buffer(32000); // the length travels as 16 bits
        for (;;) {
            svc->query(&st, 0, nullptr, sizeof items, items, unsigned(buffer.size()), buffer.data());
            bool gotLine = false;
            const unsigned char* p = buffer.data();
            const unsigned char* end = p + buffer.size();
            while (p < end && *p == isc_info_svc_line && p + 3 <= end) {
                const unsigned len = unsigned(p[1]) | (unsigned(p[2]) << 8);
                p += 3;
                if (len == 0 || p + len > end)
                    break;
                lines << QString::fromUtf8(reinterpret_cast<const char*>(p), len);
                gotLine = true;
                p += len;
            }
            if (!gotLine)
                break;
        }
        svc->detach(&st);
    } catch (const FbException& e) {
        if (svc)
            svc->release();
        throw fb::toError(e);
    }
    return lines;
}

ServiceManager::ServiceManager(const ConnectParams& params)
    : d(std::make_unique<Private>())
{
    d->params = params;
    d->embedded = !fb::isServerPath(params.database);
    d->dbPath = QFile::encodeName(fb::pathPart(params.database));
}

ServiceManager::~ServiceManager() = default;

QStringList ServiceManager::backup(const QString& backupFile)
{
    const QByteArray file = QFile::encodeName(backupFile);
    return d->run([&](fb::Status& st, fb::Xpb& spb) {
        spb->insertTag(&st, isc_action_svc_backup);
        spb->insertString(&st, isc_spb_dbname, d->dbPath.constData());
        spb->insertString(&st, isc_spb_bkp_file, file.constData());
        spb->insertTag(&st, isc_spb_verbose);
    });
}

QStringList ServiceManager::restore(const QString& backupFile, bool replace)
{
    const QByteArray file = QFile::encodeName(backupFile);
    return d->run([&](fb::Status& st, fb::Xpb& spb) {
        spb->insertTag(&st, isc_action_svc_restore);
        spb->insertString(&st, isc_spb_bkp_file, file.constData());
        spb->insertString(&st, isc_spb_dbname, d->dbPath.constData());
        spb->insertInt(&st, isc_spb_options, replace ? isc_spb_res_replace : isc_spb_res_create);
        spb->insertTag(&st, isc_spb_verbose);
    });
}

QStringList ServiceManager::validate(bool full, bool readOnly)
{
    int options = isc_spb_rpr_validate_db;
    if (full)
        options |= isc_spb_rpr_full;
    if (readOnly)
        options |= isc_spb_rpr_check_db;
    return d->run([&](fb::Status& st, fb::Xpb& spb) {
        spb->insertTag(&st, isc_action_svc_repair);
        spb->insertString(&st, isc_spb_dbname, d->dbPath.constData());
        spb->insertInt(&st, isc_spb_options, options);
    });
}

QStringList ServiceManager::shutdown()
{
    return d->run([&](fb::Status& st, fb::Xpb& spb) {
        spb->insertTag(&st, isc_action_svc_properties);
        spb->insertString(&st, isc_spb_dbname, d->dbPath.constData());
        spb->insertBytes(&st, isc_spb_prp_shutdown_mode, "\x02", 1);
        spb->insertInt(&st, isc_spb_prp_force_shutdown, 0);
    });
}

QStringList ServiceManager::bringOnline()
{
    return d->run([&](fb::Status& st, fb::Xpb& spb) {
        spb->insertTag(&st, isc_action_svc_properties);
        spb->insertString(&st, isc_spb_dbname, d->dbPath.constData());
        spb->insertBytes(&st, isc_spb_prp_online_mode, "\x00", 1);
    });
}

} // namespace kv::db
