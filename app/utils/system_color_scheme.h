#pragma once
// Whether the desktop prefers a dark appearance, and a signal when that changes. Qt 6.4 has no
// colour-scheme query of its own: the freedesktop settings portal answers where the desktop runs
// one; otherwise a dark application palette (as a platform theme sets it) stands for a dark desktop.
#include <QDBusVariant>
#include <QObject>
#include <optional>

namespace app {

class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    static SystemColorScheme* instance();

    bool prefersDark() const;
    // Tests stand in for the desktop; nothing restores the real answer.
    void setPrefersDarkForTest(bool dark);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    SystemColorScheme();
    // The portal's "color-scheme": 1 prefers dark, 2 prefers light, 0 (or none) no preference.
    static std::optional<uint> readPortalScheme();

    std::optional<uint> portalScheme_;
    std::optional<bool> testOverride_;
};

}  // namespace app
