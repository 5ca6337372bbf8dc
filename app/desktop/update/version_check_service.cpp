/*
 * Checks a server-hosted version document and verifies downloaded packages. checkForUpdate awaits
 * _fetchRemoteVersion, which requests the document under an overall timer, parses it, applies the
 * Windows override and decodes a VersionInfo. The result is kept only when compareVersions ranks
 * it above the application's version. Errors are caught, logged and turned into no result. Package
 * checks validate the published hash's form, then hash the file on a worker thread and compare
 * lowercase hex.
 */
#include "desktop/update/version_check_service.h"

#include "config.h"
#include "services/network_access.h"
#include "utils/debug_log.h"
#include "utils/exception_text.h"
#include "utils/log_categories.h"
#include "utils/version_compare.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <variant>

namespace veyra {

namespace {

// The file's digest, or the reason it could not be read. Runs on a worker thread.
std::variant<QString, QString> hashFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::variant<QString, QString>(std::in_place_index<1>, file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData on a device reads the file in chunks, so a large package is never held in memory
    // whole, and it returns false on a read error.
    if (!hash.addData(&file))
        return std::variant<QString, QString>(std::in_place_index<1>, file.errorString());
    return std::variant<QString, QString>(
        std::in_place_index<0>, QString::fromLatin1(hash.result().toHex()));
}

} // namespace

QCoro::Task<std::optional<VersionInfo>> VersionCheckService::checkForUpdate(
    std::chrono::milliseconds limit)
{
    try {
        const std::optional<VersionInfo> remote = co_await _fetchRemoteVersion(limit);
        if (!remote)
            co_return std::nullopt;
        // Only a strictly newer version counts: one equal to the running version gives no update.
        if (!_isNewer(remote->version, QCoreApplication::applicationVersion()))
            co_return std::nullopt;
        co_return remote;
    } catch (const std::exception &error) {
        debugLog(lcUpdate(),
            QStringLiteral("[VersionCheck] checkForUpdate 失败: ") + exceptionText(error));
    }
    co_return std::nullopt;
}

Json VersionCheckService::selectPlatformVersion(const Json &document)
{
    // The caller's document stays untouched. The copy is returned as is when windows_version is
    // absent, not a string, or only whitespace.
    Json copy = document;
    const auto windowsVersion = document.find("windows_version");
    if (windowsVersion == document.end() || !windowsVersion->is_string()
        || json::toQString(*windowsVersion).trimmed().isEmpty())
        return copy;
    copy["version"] = *windowsVersion;
    const auto windowsCode = document.find("windows_version_code");
    if (windowsCode != document.end() && windowsCode->is_number()) {
        if (windowsCode->is_number_float()) {
            // Only a whole part that a 64-bit integer holds converts; anything larger (1e300) is
            // as unreadable as a wrong type.
            const double whole = std::trunc(windowsCode->get<double>());
            // The upper bound is exclusive because 2^63 itself overflows qint64. For example, 42.9
            // becomes 42 and -3.7 becomes -3, while 1e300 fails, and so does NaN, since every
            // comparison with it is false.
            if (!(whole >= -0x1p63 && whole < 0x1p63))
                throw DecodeError(QStringLiteral("windows_version_code"),
                    QStringLiteral("a number within 64-bit integers"));
            copy["version_code"] = static_cast<qint64>(whole);
        } else {
            // An integer code is copied as is; a code of any other type leaves the document's own
            // version_code in place.
            copy["version_code"] = *windowsCode;
        }
    }
    return copy;
}

QCoro::Task<std::optional<VersionInfo>> VersionCheckService::_fetchRemoteVersion(
    std::chrono::milliseconds limit)
{
    try {
        const QUrl url(QStringLiteral("https://") + AppConfig::serverHost()
            + QStringLiteral("/veyra/version.json"));
        const OwnedReply reply(networkAccess().get(QNetworkRequest(url)));
        // A limit on the whole request: Qt's transfer time-out starts over with every byte, so a
        // server trickling its answer would hold the splash for as long as it likes.
        const auto timedOut = std::make_shared<bool>(false);
        // The reply is the timer's context, so the timer goes with the reply, and the shared flag
        // outlives both. abort() makes the reply finish, which resumes the await below.
        QTimer::singleShot(limit, reply.get(), [timedOut, answer = reply.get()] {
            *timedOut = true;
            answer->abort();
        });
        co_await reply.get();
        if (*timedOut)
            throw std::runtime_error("no answer within the time limit");

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means no HTTP answer arrived at all, which is logged; any status but 200, such
        // as 404, quietly counts as no update.
        if (!status.isValid())
            throw std::runtime_error(reply->errorString().toStdString());
        if (status.toInt() != 200)
            co_return std::nullopt;
        const std::optional<Json> document = json::parse(reply->readAll());
        if (!document || !document->is_object())
            throw std::runtime_error("version.json is not a JSON object");
        // The override runs before decoding, so the Windows values fill version and version_code.
        co_return VersionInfo::fromJson(selectPlatformVersion(*document));
    } catch (const std::exception &error) {
        debugLog(
            lcUpdate(), QStringLiteral("[VersionCheck] 获取远端版本失败: ") + exceptionText(error));
    }
    co_return std::nullopt;
}

bool VersionCheckService::_isNewer(const QString &remote, const QString &running)
{
    return compareVersions(remote, running) > 0;
}

QCoro::Task<QString> VersionCheckService::sha256OfFile(QString file)
{
    // QCoro awaits the QFuture without blocking the event loop while hashFile runs on Qt's global
    // thread pool.
    const auto outcome = co_await QtConcurrent::run(hashFile, file);
    if (outcome.index() == 1)
        throw std::runtime_error(std::get<1>(outcome).toStdString());
    co_return std::get<0>(outcome);
}

QCoro::Task<PackageIntegrityResult> VersionCheckService::verifyPackageSha256(
    QString file, std::optional<QString> expected)
{
    if (!expected)
        co_return PackageIntegrityResult::missingHash;
    // The pattern is compiled once, and its anchors make the whole trimmed value match, so
    // surrounding whitespace is accepted but any other extra character fails.
    static const QRegularExpression sha256Pattern(QStringLiteral("^[a-fA-F0-9]{64}$"));
    const QString trimmed = expected->trimmed();
    if (!sha256Pattern.match(trimmed).hasMatch()) {
        debugLog(lcUpdate(), QStringLiteral("[VersionCheck] SHA-256 格式无效: ") + trimmed);
        co_return PackageIntegrityResult::invalidHash;
    }
    const QString actual = co_await sha256OfFile(file);
    // toHex gives lowercase digits, so lowercasing the published value lets an uppercase hash
    // match.
    const QString wanted = trimmed.toLower();
    const bool equal = actual == wanted;
    debugLog(lcUpdate(),
        QStringLiteral("[VersionCheck] SHA-256 ")
            + (equal ? QStringLiteral("校验通过") : QStringLiteral("不匹配"))
            + QStringLiteral(": actual=") + actual + QStringLiteral(", expected=") + wanted);
    co_return equal ? PackageIntegrityResult::verified : PackageIntegrityResult::mismatch;
}

} // namespace veyra
