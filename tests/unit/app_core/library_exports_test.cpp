// The names libApp.so exports: the host's entry, and otherwise only this program's own namespaces.
// Template code of Qt and the standard library made in the library, and the ahead-of-time compiled
// QML, stay inside it: each exported name is one more lookup and relocation when the host loads the
// library at start.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <string>
#include <vector>

namespace {

struct Symbol {
    QString type;
    QString name;
};

// `nm -D -C --defined-only` of the library: its dynamic names, demangled.
std::vector<Symbol> exportedSymbols(QString* error) {
    const QString library = QDir(qEnvironmentVariable("TALLIVOX_BIN_DIR")).filePath(QStringLiteral("libApp.so"));
    QProcess nm;
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"), QStringLiteral("-C"), QStringLiteral("--defined-only"), library});
    if (!nm.waitForFinished(60000) || nm.exitCode() != 0) {
        *error = QString::fromLocal8Bit(nm.readAllStandardError());
        return {};
    }
    std::vector<Symbol> symbols;
    static const QRegularExpression line(QStringLiteral(R"(^\S*\s+(\S)\s+(.+)$)"));
    for (const QString& text : QString::fromLocal8Bit(nm.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const auto m = line.match(text.trimmed());
        if (m.hasMatch()) symbols.push_back({m.captured(1), m.captured(2)});
    }
    return symbols;
}

// A C++ name of this program: in one of its namespaces, or the vtable, type information, thunk or
// guard of something that is.
bool isOurName(const QString& name) {
    static const QStringList spaces = {"app::", "account::", "channel::", "build_settings::", "nlohmann::"};
    for (const QString& space : spaces) {
        if (name.startsWith(space) || name.contains(QStringLiteral(" for ") + space) ||
            name.contains(QStringLiteral(" thunk to ") + space))
            return true;
    }
    return false;
}

}  // namespace

TEST(LibraryExports, OnlyTheEntryAndOurNamespacesAreExported) {
    QString error;
    const std::vector<Symbol> symbols = exportedSymbols(&error);
    ASSERT_FALSE(symbols.empty()) << error.toStdString();
    std::vector<std::string> foreign;
    int ours = 0;
    bool entry = false;
    for (const Symbol& s : symbols) {
        // Lower case: a local name the table lists but no other program binds to ('u' is global).
        if (s.type != QLatin1String("u") && s.type == s.type.toLower()) continue;
        if (s.name == QLatin1String("tallivox_app_main"))
            entry = true;
        else if (isOurName(s.name))
            ++ours;
        else
            foreign.push_back(s.name.toStdString());
    }
    EXPECT_TRUE(entry);
    // Classes the tests and the host use stay reachable.
    EXPECT_GT(ours, 100);
    EXPECT_TRUE(foreign.empty()) << foreign.size() << " foreign names, the first: " << foreign.front();
}
