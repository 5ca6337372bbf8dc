/*
 * Checks contentPreview, which turns a message's type and optional content into the short text
 * shown in a given place of the app. eachPlaceNamesItsKinds_data crosses seven places with eleven
 * kinds of content into 77 rows. Each kind carries its expected preview for every place, in the
 * order of placeNames. The test slot turns a null content column into std::nullopt, so a message
 * with no content and one with empty content stay apart. The last slot pins that difference for
 * file names.
 */
#include "models/content_preview.h"
#include "support/suite.h"

#include <QTest>

#include <array>

using namespace veyra;

// Registering the enum lets it serve as a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(veyra::PreviewPlace)

class TestContentPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every place against every kind of content: a label that one place names and the next does
    // not shows up here as one cell.
    void eachPlaceNamesItsKinds_data()
    {
        QTest::addColumn<PreviewPlace>("place");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content"); // null: the message has none
        QTest::addColumn<QString>("preview");

        // This order fixes which index of Kind::previews belongs to which place.
        const std::array<std::pair<PreviewPlace, const char *>, 7> placeNames { {
            { PreviewPlace::Conversation, "conversation" },
            { PreviewPlace::Notification, "notification" },
            { PreviewPlace::Search, "search" },
            { PreviewPlace::ChatSearch, "chat search" },
            { PreviewPlace::Favorites, "favorites" },
            { PreviewPlace::MergedCard, "merged card" },
            { PreviewPlace::MergedItem, "merged item" },
        } };
        struct Kind
        {
            const char *name;
            QString type;
            QString content;
            // In the order of placeNames.
            std::array<QString, 7> previews;
        };
        const QString picture = QStringLiteral("[图片]");
        const QString video = QStringLiteral("[视频]");
        const QString voice = QStringLiteral("[语音]");
        const QString file = QStringLiteral("[文件]");
        const QString merged = QStringLiteral("[聊天记录]");
        const QString card = QStringLiteral("[个人名片]");
        const QString place = QStringLiteral("[位置] 该功能已下线");
        const QString name = QStringLiteral("report.pdf");
        // A null string: as content it means the message has none, and as an expected preview it
        // matches an empty result.
        const QString none;
        // The file rows show the split most: with a name, notifications and both searches show the
        // name while the conversation list and merged card show the file label; without a name,
        // notifications show nothing. An unknown type such as "sticker" previews as empty in every
        // place.
        const QList<Kind> kinds {
            { "image", "image", "x.png",
                { picture, picture, picture, picture, picture, picture, picture } },
            { "video", "video", {}, { video, video, video, video, video, video, video } },
            { "audio", "audio", {}, { voice, none, voice, voice, voice, voice, none } },
            { "file with name", "file", name, { file, name, name, name, name, file, name } },
            { "file without name", "file", {}, { file, none, file, file, file, file, file } },
            { "merged", "merged", {}, { merged, none, merged, none, none, none, merged } },
            { "card", "card", "c", { card, "c", card, "c", "c", "c", "c" } },
            { "location", "location", {}, { place, none, place, none, none, none, none } },
            { "text", "text", "hi", { "hi", "hi", "hi", "hi", "hi", "hi", "hi" } },
            { "text without content", "text", {}, { none, none, none, none, none, none, none } },
            { "unknown kind", "sticker", {}, { none, none, none, none, none, none, none } },
        };
        for (const Kind &kind : kinds) {
            for (qsizetype p = 0; p < qsizetype(placeNames.size()); ++p) {
                // Row names join place and kind, such as "search, file with name", so a failure
                // points at the one cell that disagrees.
                QTest::addRow("%s, %s", placeNames[p].second, kind.name)
                    << placeNames[p].first << kind.type << kind.content << kind.previews[p];
            }
        }
    }
    void eachPlaceNamesItsKinds()
    {
        QFETCH(PreviewPlace, place);
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QString, preview);
        // A null content column becomes no content at all; any other string, even an empty one, is
        // passed as present.
        const std::optional<QString> given
            = content.isNull() ? std::nullopt : std::optional(content);
        QCOMPARE(contentPreview(type, given, place), preview);
    }

    // A file whose name is empty text shows that text where the place shows file names.
    void anEmptyFileNameIsShownAsGiven()
    {
        // An empty but present name is returned as is where names are shown, rather than falling
        // back to the file label, while the conversation list still shows the label.
        QCOMPARE(
            contentPreview(u"file", QStringLiteral(""), PreviewPlace::Search), QStringLiteral(""));
        QCOMPARE(contentPreview(u"file", QStringLiteral(""), PreviewPlace::Conversation),
            QStringLiteral("[文件]"));
    }
};

VEYRA_TEST_GUILESS_MAIN(TestContentPreview)
#include "tst_content_preview.moc"
