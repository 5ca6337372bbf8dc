/*
 * Tests the chat backdrop code, from the plain value to the persistent store. ChatBackdrop is
 * checked for its preset labels, its colours per brightness, its darkness, equality and hashing.
 * ChatSurfaceColors is checked for which colour set applies, and ChatSurface for handing its
 * backdrop down to child widgets. ChatBackdropStore is checked for its key names and the
 * precedence of chat over global keys when loading. Further tests cover saving presets and images,
 * which files it deletes, when it signals a change, and failed writes. The rest cover import
 * copies and their failures. Each store test builds a Fixture: a temporary folder, a fixed fake
 * clock, a preference file and a store wired to them.
 */
#include "chat_appearance/chat_appearance.h"
#include "chat_appearance/chat_appearance_store.h"
#include "chat_appearance/chat_appearance_surface.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/metatypes.h"
#include "support/suite.h"
#include "theme/theme.h"
#include "utils/debug_log.h"
#include "utils/preference_store.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace veyra;

// Lets ChatBackdrop be a QTest data column and be read from QSignalSpy arguments with
// value<ChatBackdrop>().
Q_DECLARE_METATYPE(veyra::ChatBackdrop)

namespace {

using Prefs = QList<QPair<QString, QString>>;

// The two helpers differ only in which field is set, so a preset and an image with the same string
// give different backdrops.
ChatBackdrop presetBackdrop(const QString &preset)
{
    return { .preset = preset, .imagePath = std::nullopt };
}

ChatBackdrop imageBackdrop(const QString &path)
{
    return { .preset = std::nullopt, .imagePath = path };
}

// Creates the parent folders first, and reports success only when every byte was written. The
// default content serves tests that only need the file to exist.
bool writeFile(const QString &path, const QByteArray &content = "picture")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(content) == content.size();
}

// A preference file and a support folder of their own, in a temporary folder.
struct Fixture
{
    // Declaration order matters: prefs and store take paths from dir, and store also takes prefs
    // and clock, so each member comes after what it uses.
    QTemporaryDir dir;
    // The fixed time of 1'700'000'000'123 ms is the number that appears in imported file names.
    test::FakeClock clock { QDateTime::fromMSecsSinceEpoch(1'700'000'000'123) };
    PreferenceStore prefs { dir.filePath(QStringLiteral("prefs.json")) };
    // The store's folder is support/chat_background inside the temporary folder, which the
    // deletion and import-failure rows build on.
    ChatBackdropStore store { prefs, dir.filePath(QStringLiteral("support/chat_background")),
        clock };

    // inFolder gives a path directly inside the store's folder; outside gives one in the temporary
    // folder beside it.
    QString inFolder(const QString &name) const { return QDir(store.folder()).filePath(name); }
    QString outside(const QString &name) const { return dir.filePath(name); }
};

} // namespace

class TestChatAppearance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void presets_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRgb>("light");
        QTest::addColumn<QRgb>("dark");
        // Each known preset with its label and its colours in light and dark. The last row shows
        // an unknown value falling back to the default preset's label and colours.
        QTest::newRow("default") << "default"
                                 << "默认宣纸" << 0xFFF7F4EFu << 0xFF1E1E28u;
        QTest::newRow("white") << "white"
                               << "素白" << 0xFFFFFFFFu << 0xFFFFFFFFu;
        QTest::newRow("ink_wash") << "ink_wash"
                                  << "水墨山水" << 0xFFD8D0C0u << 0xFFD8D0C0u;
        QTest::newRow("bamboo") << "bamboo"
                                << "竹简" << 0xFFE8DCC0u << 0xFFE8DCC0u;
        QTest::newRow("dark_ink") << "dark_ink"
                                  << "夜墨" << 0xFF2A2A3Au << 0xFF2A2A3Au;
        QTest::newRow("landscape") << "landscape"
                                   << "青绿山水" << 0xFFC8D8C0u << 0xFFC8D8C0u;
        QTest::newRow("unknown value") << "sunset"
                                       << "默认宣纸" << 0xFFF7F4EFu << 0xFF1E1E28u;
    }

    void presets()
    {
        QFETCH(QString, value);
        QFETCH(QString, name);
        QFETCH(QRgb, light);
        QFETCH(QRgb, dark);
        const ChatBackdrop backdrop = presetBackdrop(value);
        QCOMPARE(backdrop.label(), name);
        QCOMPARE(backdrop.colorFor(Brightness::Light).rgba(), light);
        QCOMPARE(backdrop.colorFor(Brightness::Dark).rgba(), dark);
        // Among these rows only dark_ink counts as dark, and no preset is an image.
        QCOMPARE(backdrop.isDark(), value == "dark_ink");
        QVERIFY(!backdrop.isImage());
    }

    void presetOrderIsTheDisplayOrder()
    {
        QStringList values;
        for (const ChatBackdropPreset &preset : chatBackdropPresets())
            values.append(preset.value);
        QCOMPARE(values,
            QStringList({ "default", "white", "ink_wash", "bamboo", "dark_ink", "landscape" }));
    }

    void backdropValue()
    {
        // A default-constructed backdrop behaves as the default preset and prints both fields as
        // null.
        const ChatBackdrop none;
        QCOMPARE(none.label(), QStringLiteral("默认宣纸"));
        QCOMPARE(none.colorFor(Brightness::Dark).rgba(), 0xFF1E1E28u);
        QCOMPARE(none.toString(), QStringLiteral("ChatBackdrop(preset: null, imagePath: null)"));

        const ChatBackdrop image = imageBackdrop(QStringLiteral("C:/bg.png"));
        QVERIFY(image.isImage());
        QVERIFY(!image.isDark());
        QCOMPARE(image.label(), QStringLiteral("自定义图片"));
        // Painted under the image: the default row's colour.
        QCOMPARE(image.colorFor(Brightness::Light).rgba(), 0xFFF7F4EFu);
        QCOMPARE(
            image.toString(), QStringLiteral("ChatBackdrop(preset: null, imagePath: C:/bg.png)"));

        // An empty image path does not make an image, so the preset still decides darkness.
        const ChatBackdrop emptyImage { .preset = QStringLiteral("dark_ink"), .imagePath = "" };
        QVERIFY(!emptyImage.isImage());
        QVERIFY(emptyImage.isDark());

        QCOMPARE(presetBackdrop("white"), presetBackdrop("white"));
        QVERIFY(presetBackdrop("white") != presetBackdrop("bamboo"));
        // Equality and hashing take the field into account, not just the string: preset "white"
        // and image "white" differ.
        QVERIFY(presetBackdrop("white") != imageBackdrop("white"));
        QCOMPARE(qHash(presetBackdrop("white")), qHash(presetBackdrop("white")));
        QVERIFY(qHash(presetBackdrop("white")) != qHash(imageBackdrop("white")));
    }

    void surfaceColours_data()
    {
        QTest::addColumn<Brightness>("brightness");
        QTest::addColumn<ChatBackdrop>("backdrop");
        QTest::addColumn<bool>("darkSet");
        // The dark set applies under a dark theme with the default or an image backdrop, and under
        // dark_ink even in a light theme.
        QTest::newRow("light, default") << Brightness::Light << ChatBackdrop {} << false;
        QTest::newRow("dark, default") << Brightness::Dark << ChatBackdrop {} << true;
        QTest::newRow("light, night ink")
            << Brightness::Light << presetBackdrop("dark_ink") << true;
        QTest::newRow("light, image") << Brightness::Light << imageBackdrop("/x.jpg") << false;
        QTest::newRow("dark, image") << Brightness::Dark << imageBackdrop("/x.jpg") << true;
        // Light presets stay light in the dark theme, and so do the colours drawn on them.
        QTest::newRow("dark, white") << Brightness::Dark << presetBackdrop("white") << false;
        QTest::newRow("dark, bamboo") << Brightness::Dark << presetBackdrop("bamboo") << false;
    }

    void surfaceColours()
    {
        QFETCH(Brightness, brightness);
        QFETCH(ChatBackdrop, backdrop);
        QFETCH(bool, darkSet);
        const ChatSurfaceColors &c = ChatSurfaceColors::resolve(brightness, backdrop);
        const QList<QRgb> light { 0xFFF7F4EF, 0xFFF7F4EF, 0xFF3D3229, 0xFF62584C, 0xFFE6E1D8,
            0xFFFFFFFF, 0xFFF0EDE6, 0xFF5C7B6D, 0xFFFFFFFF, 0xFFFDFCF9, 0x70FFFFFF };
        const QList<QRgb> dark { 0xFF1E1E28, 0xFF1E1E28, 0xFFE8E0D5, 0xFFA29A8C, 0xFF3A3A4A,
            0xFF292936, 0xFF323242, 0xFF4A6055, 0xFF323242, 0xFFF0F5F2, 0x60000000 };
        // Listed in the same order as the expected values above, so one comparison checks all
        // eleven colours of the chosen set.
        const QList<QRgb> actual { c.background.rgba(), c.appBar.rgba(), c.text.rgba(),
            c.textMuted.rgba(), c.border.rgba(), c.panel.rgba(), c.field.rgba(),
            c.bubbleMine.rgba(), c.bubbleOther.rgba(), c.textOnMine.rgba(), c.imageVeil.rgba() };
        QCOMPARE(actual, darkSet ? dark : light);
    }

    void surfaceHandsItsBackdropDown()
    {
        // root owns the surface, the bubble inside it and a sibling outside it.
        QWidget root;
        auto *surface = new ChatSurface(&root);
        auto *bubble = new QWidget(surface);
        auto *outside = new QWidget(&root);

        // With no backdrop and no theme, both widgets get the light set. enclosing finds the
        // surface from the bubble and returns null for the sibling.
        QCOMPARE(ChatSurface::of(outside), ChatSurfaceColors::lightSet());
        QCOMPARE(ChatSurface::of(bubble), ChatSurfaceColors::lightSet());
        QCOMPARE(ChatSurface::enclosing(bubble), surface);
        QCOMPARE(ChatSurface::enclosing(outside), nullptr);

        QSignalSpy spy(surface, &ChatSurface::backdropChanged);
        // dark_ink changes only widgets under the surface.
        surface->setBackdrop(presetBackdrop("dark_ink"));
        QCOMPARE(ChatSurface::of(bubble), ChatSurfaceColors::darkSet());
        QCOMPARE(ChatSurface::of(outside), ChatSurfaceColors::lightSet());
        // Setting the same backdrop again emits nothing, so the count stays at 1.
        surface->setBackdrop(presetBackdrop("dark_ink"));
        QCOMPARE(spy.count(), 1);

        // Outside any surface the theme alone decides.
        VeyTheme::apply(&root, VeyTheme::_buildDarkTheme({}, 1.5), 1.0);
        QCOMPARE(ChatSurface::of(outside), ChatSurfaceColors::darkSet());
        surface->setBackdrop(presetBackdrop("white"));
        QCOMPARE(ChatSurface::of(bubble), ChatSurfaceColors::lightSet());
        surface->setBackdrop(ChatBackdrop {});
        QCOMPARE(ChatSurface::of(bubble), ChatSurfaceColors::darkSet());
        QCOMPARE(spy.count(), 3);
    }

    void keysOfAChat()
    {
        // A null chat id gives the global keys; a chat id is appended after a colon.
        QCOMPARE(ChatBackdropStore::presetKey(), QStringLiteral("settings_chat_background"));
        QCOMPARE(ChatBackdropStore::imageKey(QString()),
            QStringLiteral("settings_chat_background_image"));
        QCOMPARE(ChatBackdropStore::presetKey(QStringLiteral("c9")),
            QStringLiteral("settings_chat_background:c9"));
        QCOMPARE(ChatBackdropStore::imageKey(QStringLiteral("c9")),
            QStringLiteral("settings_chat_background_image:c9"));
    }

    void load_data()
    {
        // Precedence shown by the rows: when the chat has a key of its own, its keys decide. A
        // default or empty chat preset then means no backdrop, even over a global image. An image
        // beats a preset at the same level, and an empty image string is ignored. A chat with no
        // keys falls back to the global ones.
        QTest::addColumn<Prefs>("prefs");
        QTest::addColumn<QString>("chatId");
        QTest::addColumn<ChatBackdrop>("expected");
        const QString preset = "settings_chat_background";
        const QString image = "settings_chat_background_image";
        QTest::newRow("nothing stored") << Prefs {} << QString() << ChatBackdrop {};
        QTest::newRow("global preset")
            << Prefs { { preset, "bamboo" } } << QString() << presetBackdrop("bamboo");
        QTest::newRow("global default is none")
            << Prefs { { preset, "default" } } << QString() << ChatBackdrop {};
        QTest::newRow("global empty is none")
            << Prefs { { preset, "" } } << QString() << ChatBackdrop {};
        QTest::newRow("global image over preset") << Prefs { { preset, "bamboo" },
            { image, "/i.png" } } << QString() << imageBackdrop("/i.png");
        QTest::newRow("empty global image") << Prefs { { preset, "bamboo" }, { image, "" } }
                                            << QString() << presetBackdrop("bamboo");
        QTest::newRow("chat forces default over a global image") << Prefs { { image, "/i.png" },
            { preset + ":c1", "default" } } << "c1" << ChatBackdrop {};
        QTest::newRow("chat forces default over a global preset") << Prefs { { preset, "bamboo" },
            { preset + ":c1", "default" } } << "c1" << ChatBackdrop {};
        QTest::newRow("chat empty preset also counts")
            << Prefs { { preset, "bamboo" }, { preset + ":c1", "" } } << "c1" << ChatBackdrop {};
        QTest::newRow("chat preset") << Prefs { { preset, "bamboo" }, { preset + ":c1", "white" } }
                                     << "c1" << presetBackdrop("white");
        QTest::newRow("chat image over chat preset") << Prefs { { preset + ":c1", "white" },
            { image + ":c1", "/c.png" } } << "c1" << imageBackdrop("/c.png");
        QTest::newRow("chat without keys: global image") << Prefs { { image, "/i.png" },
            { preset + ":c2", "white" } } << "c1" << imageBackdrop("/i.png");
        QTest::newRow("chat without keys: global preset")
            << Prefs { { preset, "landscape" } } << "c1" << presetBackdrop("landscape");
        // An empty but non-null id still loads the global keys, and the key ending in a bare colon
        // is ignored.
        QTest::newRow("empty chat id is global") << Prefs { { preset, "landscape" },
            { preset + ":", "white" } } << "" << presetBackdrop("landscape");
    }

    void load()
    {
        QFETCH(Prefs, prefs);
        QFETCH(QString, chatId);
        QFETCH(ChatBackdrop, expected);
        Fixture f;
        // QVERIFY inside the loop ends the test at the first write that fails.
        for (const auto &[key, value] : prefs)
            QVERIFY(f.prefs.setString(key, value));
        // Only a null chatId becomes nullopt; an empty string is passed on as an id.
        const auto id = chatId.isNull() ? std::nullopt : std::optional(chatId);
        QCOMPARE(test::await(f.store.load(id)), expected);
    }

    void savedChoicesSurviveARestart()
    {
        Fixture f;
        QVERIFY(test::await(f.store.savePreset(QStringLiteral("ink_wash"))));
        // A second preference store and backdrop store on the same file and folder read what the
        // first wrote, as after a restart.
        PreferenceStore reopened(f.prefs.filePath());
        ChatBackdropStore again(reopened, f.store.folder(), f.clock);
        QCOMPARE(test::await(again.load()), presetBackdrop("ink_wash"));

        const QString image = f.inFolder("chat_bg_1.png");
        QVERIFY(writeFile(image));
        // Saving an image also removes the global preset key.
        QVERIFY(test::await(f.store.saveImage(image)));
        // reopened read the file before this save, so it must reload to see the image key.
        reopened.reload();
        QCOMPARE(reopened.getString(ChatBackdropStore::kImageKey), image);
        QVERIFY(!reopened.contains(ChatBackdropStore::kPresetKey));
        QCOMPARE(test::await(again.load()), imageBackdrop(image));
    }

    void savingPresetDefaultClearsPresetAndImage()
    {
        Fixture f;
        const QString image = f.inFolder("chat_bg_1.png");
        QVERIFY(writeFile(image));
        QVERIFY(f.prefs.setString(ChatBackdropStore::kPresetKey, "bamboo"));
        QVERIFY(f.prefs.setString(ChatBackdropStore::kImageKey, image));
        // Saving default removes both keys and deletes the image, which lies in the store's own
        // folder.
        QVERIFY(test::await(f.store.savePreset(QStringLiteral("default"))));
        QVERIFY(!f.prefs.contains(ChatBackdropStore::kPresetKey));
        QVERIFY(!f.prefs.contains(ChatBackdropStore::kImageKey));
        QVERIFY(!QFile::exists(image));
        QCOMPARE(test::await(f.store.load()), ChatBackdrop {});
    }

    void replacingTheImage()
    {
        Fixture f;
        const QString first = f.inFolder("chat_bg_1.png");
        const QString second = f.inFolder("chat_bg_2.png");
        QVERIFY(writeFile(first));
        QVERIFY(writeFile(second));
        QVERIFY(test::await(f.store.saveImage(first)));
        QVERIFY(test::await(f.store.saveImage(first))); // the same path again keeps the file
        QVERIFY(QFile::exists(first));
        // Another spelling of the file in use is not a replacement.
        QVERIFY(test::await(f.store.saveImage(QDir(f.store.folder()).filePath("./chat_bg_1.png"))));
        QVERIFY(QFile::exists(first));
        // A different image replaces the old one, and the old file is deleted.
        QVERIFY(test::await(f.store.saveImage(second)));
        QVERIFY(!QFile::exists(first));
        QVERIFY(QFile::exists(second));
        // Saving nullopt deletes the current image and removes its key.
        QVERIFY(test::await(f.store.saveImage(std::nullopt)));
        QVERIFY(!QFile::exists(second));
        QVERIFY(!f.prefs.contains(ChatBackdropStore::kImageKey));
    }

    void onlyOwnImagesAreDeleted_data()
    {
        QTest::addColumn<QString>("storedPath"); // relative to the temporary folder
        QTest::addColumn<bool>("deleted");
        // Only a file directly inside the store's folder is deleted when replaced. A path
        // elsewhere, one leaving the folder through "..", and one in a subfolder are all kept.
        QTest::newRow("own folder") << "support/chat_background/chat_bg_1.jpg" << true;
        QTest::newRow("elsewhere") << "photos/holiday.jpg" << false;
        QTest::newRow("climbing out of the folder")
            << "support/chat_background/../victim.jpg" << false;
        QTest::newRow("below the folder") << "support/chat_background/sub/x.jpg" << false;
    }

    void onlyOwnImagesAreDeleted()
    {
        QFETCH(QString, storedPath);
        QFETCH(bool, deleted);
        // Each path is replaced twice, once by a preset and once by another image, each time with
        // a fresh fixture.
        for (const bool byPreset : { true, false }) {
            Fixture f;
            // The store's folder is made first, so every row has it.
            QVERIFY(QDir().mkpath(f.store.folder()));
            const QString path = f.dir.filePath(storedPath);
            QVERIFY(writeFile(path));
            QVERIFY(f.prefs.setString(ChatBackdropStore::kImageKey, path));
            DebugLogCapture log;
            if (byPreset) {
                QVERIFY(test::await(f.store.savePreset(QStringLiteral("white"))));
            } else {
                const QString next = f.inFolder("chat_bg_2.jpg");
                QVERIFY(writeFile(next));
                QVERIFY(test::await(f.store.saveImage(next)));
            }
            QCOMPARE(QFile::exists(path), !deleted);
            // Each kept file leaves exactly one log line; a deleted one leaves none.
            QCOMPARE(log.lines().size(), deleted ? 0 : 1);
        }
    }

    void changeSignalFiresOnlyOnARealChange()
    {
        Fixture f;
        QSignalSpy spy(&f.store, &ChatBackdropStore::changed);
        // changes() reports the current global backdrop, the default before anything is saved.
        QCOMPARE(f.store.changes(), ChatBackdrop {});

        // Saving default and clearing the image while neither is set leaves the backdrop as it
        // was, so nothing is signalled.
        QVERIFY(test::await(f.store.savePreset(QStringLiteral("default"))));
        QVERIFY(test::await(f.store.saveImage(std::nullopt)));
        QCOMPARE(spy.count(), 0); // still the default

        QVERIFY(test::await(f.store.savePreset(QStringLiteral("bamboo"))));
        QCOMPARE(spy.count(), 1);
        // The signal carries the new backdrop.
        QCOMPARE(spy.last().at(0).value<ChatBackdrop>(), presetBackdrop("bamboo"));
        QVERIFY(test::await(f.store.savePreset(QStringLiteral("bamboo"))));
        QCOMPARE(spy.count(), 1);

        const QString image = f.inFolder("chat_bg_1.png");
        QVERIFY(writeFile(image));
        // The same image saved twice signals once, taking the count from 1 to 2.
        QVERIFY(test::await(f.store.saveImage(image)));
        QVERIFY(test::await(f.store.saveImage(image)));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(f.store.changes(), imageBackdrop(image));

        // A chat's own choice is not the global backdrop.
        QVERIFY(f.prefs.setString(ChatBackdropStore::presetKey(QStringLiteral("c1")), "white"));
        QVERIFY(test::await(f.store.saveImage(image)));
        QCOMPARE(spy.count(), 2);

        // Clearing the preset with nullopt while an image is stored brings the global backdrop
        // back to the default, a real change: count 3.
        QVERIFY(test::await(f.store.savePreset(std::nullopt)));
        QCOMPARE(spy.count(), 3);
        QCOMPARE(f.store.changes(), ChatBackdrop {});
    }

    void failedPreferenceWriteKeepsTheOldChoice()
    {
        Fixture f;
        const QString image = f.inFolder("chat_bg_1.png");
        QVERIFY(writeFile(image));
        QVERIFY(test::await(f.store.saveImage(image)));
        QSignalSpy spy(&f.store, &ChatBackdropStore::changed);

        // A folder where the save file's temporary sibling would go makes every write fail.
        const QString prefsPath = f.prefs.filePath();
        QVERIFY(QFile::rename(prefsPath, prefsPath + ".kept"));
        QVERIFY(QDir().mkpath(prefsPath));
        // All three saves report failure.
        QVERIFY(!test::await(f.store.savePreset(QStringLiteral("bamboo"))));
        QVERIFY(!test::await(f.store.saveImage(std::nullopt)));
        QVERIFY(!test::await(f.store.saveImage(f.inFolder("chat_bg_2.png"))));

        // The old image is not deleted, load still returns it, and no change is signalled.
        QVERIFY(QFile::exists(image));
        QCOMPARE(test::await(f.store.load()), imageBackdrop(image));
        QCOMPARE(spy.count(), 0);
    }

    void extensionOfTheCopy_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("extension");
        // The copy keeps the source's extension, lower-cased, when it has at most six characters
        // counting the point. Otherwise, or when the file name has no point, it becomes .jpg; a
        // point in a folder name does not count.
        QTest::newRow("plain") << "/p/photo.png"
                               << ".png";
        QTest::newRow("capitals") << "/p/PHOTO.JPEG"
                                  << ".jpeg";
        QTest::newRow("six with the point") << "/p/a.heics"
                                            << ".heics";
        QTest::newRow("seven with the point") << "/p/a.tiffxx"
                                              << ".jpg";
        QTest::newRow("no point") << "/p/photo"
                                  << ".jpg";
        QTest::newRow("point only in a folder") << "/p/x.y/pic"
                                                << ".jpg";
        QTest::newRow("point in folder and name") << "/p/x.y/pic.webp"
                                                  << ".webp";
    }

    void extensionOfTheCopy()
    {
        QFETCH(QString, source);
        QFETCH(QString, extension);
        QCOMPARE(ChatBackdropStore::extensionOf(source), extension);
    }

    void importCopiesIntoTheOwnFolder()
    {
        Fixture f;
        // The folder name has a point and the extension is in capitals, so only the file name's
        // extension is used, lower-cased.
        const QString source = f.outside("Pictures.2024/Beach.PNG");
        QVERIFY(writeFile(source, QByteArray(300'000, 'x')));
        const QString copy = test::await(f.store.importImage(source));
        // The copy is named chat_bg_ plus the clock's milliseconds plus the extension, and the
        // path comes back with native separators. It holds the same 300,000 bytes, and the source
        // stays.
        QCOMPARE(copy, QDir::toNativeSeparators(f.inFolder("chat_bg_1700000000123.png")));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(300'000, 'x'));
        QVERIFY(QFile::exists(source));
        QVERIFY(f.prefs.keys().isEmpty()); // stores nothing

        const QString dotted = f.outside("x.y/pic");
        QVERIFY(writeFile(dotted));
        // 5 ms later the name ends in ...128; pic has no extension of its own, so the copy gets
        // .jpg.
        f.clock.advance(std::chrono::milliseconds(5));
        QCOMPARE(test::await(f.store.importImage(dotted)),
            QDir::toNativeSeparators(f.inFolder("chat_bg_1700000000128.jpg")));
    }

    void importFailures_data()
    {
        QTest::addColumn<bool>("sourceExists");
        QTest::addColumn<QString>("blockedPath"); // a regular file placed here first
        QTest::addColumn<QString>("expectedText");
        // Each row sets up one failure: a missing source, or a regular file where the store's
        // folder, or the support folder above it, must be made.
        QTest::newRow("missing file") << false << QString() << "does not exist";
        QTest::newRow("folder is a file") << true << "support/chat_background"
                                          << "Cannot create the folder";
        QTest::newRow("support folder is a file") << true << "support"
                                                  << "Cannot create the folder";
    }

    void importFailures()
    {
        QFETCH(bool, sourceExists);
        QFETCH(QString, blockedPath);
        QFETCH(QString, expectedText);
        Fixture f;
        const QString old = f.outside("old.png");
        QVERIFY(writeFile(old));
        QVERIFY(f.prefs.setString(ChatBackdropStore::kImageKey, old));
        if (!blockedPath.isEmpty())
            QVERIFY(writeFile(f.dir.filePath(blockedPath), "not a folder"));
        const QString source = f.outside("pick.jpg");
        if (sourceExists)
            QVERIFY(writeFile(source));

        QString failure;
        // The failure arrives as a ChatBackdropImportError thrown through await. If nothing is
        // thrown, failure stays empty and the check below fails.
        try {
            test::await(f.store.importImage(source));
        } catch (const ChatBackdropImportError &error) {
            failure = error.message();
        }
        QVERIFY2(failure.contains(expectedText), qPrintable(failure));
        // A failed import leaves no file in the store's folder, and the stored image and its file
        // stay as they were.
        QCOMPARE(QDir(f.store.folder()).entryList(QDir::Files), QStringList());
        QCOMPARE(test::await(f.store.load()), imageBackdrop(old));
        QVERIFY(QFile::exists(old));
    }
};

VEYRA_TEST_MAIN(TestChatAppearance)
#include "tst_chat_appearance.moc"
