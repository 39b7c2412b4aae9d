// The QML sources take their colours from the theme: every getColor key exists in the palette and
// no file writes a colour literal of its own.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "utils/theme_util.h"

namespace {

// One QML source as read from disk: its path, used in failure messages, and its whole text decoded
// as UTF-8.
struct QmlFile {
    QString path;
    QString text;
};

QList<QmlFile> qmlSources() {
    QList<QmlFile> files;
    for (const char* root : {"/app", "/host"}) {
        QDirIterator it(QStringLiteral(TALLIVOX_SOURCE_DIR) + root, {"*.qml"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly)) files.append({f.fileName(), QString::fromUtf8(f.readAll())});
        }
    }
    return files;
}

TEST(QmlColours, EveryKeyIsInThePaletteAndNoFileWritesAColour) {
    // The palette must be built first. Before that, every key reads as transparent and each lookup
    // below would fail.
    app::ThemeUtil::buildTheme();
    const QList<QmlFile> files = qmlSources();
    ASSERT_GT(files.size(), 20);
    const QRegularExpression key(R"re(getColor\("([^"]*)"\))re");
    // Matches quoted six- or eight-digit hex colours, any Qt.rgba call, and a color property set
    // to a lowercase named colour. Only the first match in each file is reported.
    const QRegularExpression literal(R"re("#[0-9A-Fa-f]{6}([0-9A-Fa-f]{2})?"|Qt\.rgba\(|color:\s*"[a-z]+")re");
    int keys = 0;
    for (const QmlFile& file : files) {
        for (auto m = key.globalMatch(file.text); m.hasNext(); ++keys) {
            const QString name = m.next().captured(1);
            // A missing key reads as fully transparent, so alpha zero marks a key that is absent
            // from the palette.
            EXPECT_NE(app::ThemeUtil::getColor(name).alpha(), 0)
                << qPrintable(file.path) << ": no colour \"" << qPrintable(name) << "\"";
        }
        const auto found = literal.match(file.text);
        EXPECT_FALSE(found.hasMatch()) << qPrintable(file.path) << ": " << qPrintable(found.captured(0));
    }
    // This check and the file count above stop the test from passing with nothing scanned.
    EXPECT_GT(keys, 10);
}

}  // namespace
