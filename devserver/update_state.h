#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace veyra::devserver {

// What the update check reads: the version document and the installer files under
// "/veyra/files/", with switches that make the file answers misbehave the way real servers and
// networks do.
class UpdateShelf
{
public:
    // The body of "/veyra/version.json" exactly as given, so tests can publish malformed
    // documents too; without one the server answers 404.
    std::optional<QByteArray> versionDocument;
    // Served as "/veyra/files/" + name.
    QHash<QString, QByteArray> files;

    // Answer every file request with the whole file and 200, whatever its range.
    bool ignoreRanges = false;
    // Announce no total: "*" in Content-Range, and whole files without a Content-Length.
    bool hideTotal = false;

    // The next `count` file answers break off after `bytes` bytes of their body, closing the
    // connection (cut) or keeping it open without sending more (stall).
    void cutNext(int count, qsizetype bytes) { m_cut = Partial { count, bytes }; }
    void stallNext(int count, qsizetype bytes) { m_stall = Partial { count, bytes }; }

    struct Partial
    {
        int remaining = 0;
        qsizetype bytes = 0;
    };
    // Takes one answer's share of a pending cut or stall.
    std::optional<qsizetype> takeCut() { return take(m_cut); }
    std::optional<qsizetype> takeStall() { return take(m_stall); }

private:
    static std::optional<qsizetype> take(Partial &partial)
    {
        if (partial.remaining <= 0)
            return std::nullopt;
        --partial.remaining;
        return partial.bytes;
    }

    Partial m_cut;
    Partial m_stall;
};

} // namespace veyra::devserver
