#pragma once

#include "desktop/update/version_info.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace veyra {

// How a downloaded package compares with the hash the version document publishes.
enum class PackageIntegrityResult
{
    verified,
    missingHash, // the document has no "windows_sha256"
    invalidHash, // the published value, trimmed, is not 64 hexadecimal digits
    mismatch,
};

// The update check: reads the version document of the configured server host anew on every call
// and keeps no state. Never raises: a failure leaves a debug line and counts as no update.
class VersionCheckService
{
public:
    VersionCheckService() = delete;

    // How long the whole request for the version document may take, body included.
    static constexpr std::chrono::milliseconds kRequestLimit { 10'000 };

    // The published version when it is newer than the running one (the application's version).
    static QCoro::Task<std::optional<VersionInfo>> checkForUpdate(
        std::chrono::milliseconds limit = kRequestLimit);

    // The Windows override, on a copy: a non-blank "windows_version" replaces "version", and with
    // it a numeric "windows_version_code", fraction cut off, replaces "version_code". Throws
    // DecodeError for a code whose whole part no 64-bit integer holds.
    static Json selectPlatformVersion(const Json &document);

    // Hashes the file off the UI thread. Throws std::runtime_error when the file cannot be read.
    static QCoro::Task<PackageIntegrityResult> verifyPackageSha256(
        QString file, std::optional<QString> expected);

    // The file's SHA-256 as lowercase hexadecimal, read as a stream off the UI thread. Throws
    // std::runtime_error when the file cannot be read.
    static QCoro::Task<QString> sha256OfFile(QString file);

private:
    static QCoro::Task<std::optional<VersionInfo>> _fetchRemoteVersion(
        std::chrono::milliseconds limit);
    static bool _isNewer(const QString &remote, const QString &running);
};

} // namespace veyra
