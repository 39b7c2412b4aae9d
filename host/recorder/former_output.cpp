/*
 * Keeps one record of the former output device and its volume as compact JSON in the application
 * data folder. save() writes through QSaveFile, so the file on disk is either the old one or the
 * complete new one. load() reads the record back, and clear() deletes it. restoreIfLeft() combines
 * them: it loads the record, restores only while the loopback is the default, and clears the
 * record in every case.
 */
#include "former_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include "logger/logger.h"
#include "platform/audio_device_util.h"

namespace host {
namespace {
constexpr const char* kFormerOutputTag = "speaker_capture";
}

std::string FormerOutput::filePath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(folder).filePath(QStringLiteral("former_audio_output.json")).toStdString();
}

void FormerOutput::save(const FormerOutputRecord& record) {
    QString path = QString::fromStdString(filePath());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    // Only the owner may read or write the record.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QJsonObject object{{"device", QString::fromStdString(record.device)}, {"volume", double(record.volume)}};
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    if (!file.commit()) Logger::shared().errorWithTag(kFormerOutputTag, "Cannot record the former output device");
}

std::optional<FormerOutputRecord> FormerOutput::load() {
    QFile file(QString::fromStdString(filePath()));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // At most 4096 bytes are read. Malformed JSON gives an empty object and so no device, which
    // counts as no record.
    QJsonObject object = QJsonDocument::fromJson(file.read(4096)).object();
    QString device = object.value("device").toString();
    if (device.isEmpty()) return std::nullopt;
    // A missing volume reads as -1, which restoreIfLeft() treats as unknown and skips.
    return FormerOutputRecord{device.toStdString(), float(object.value("volume").toDouble(-1.0))};
}

void FormerOutput::clear() { QFile::remove(QString::fromStdString(filePath())); }

void FormerOutput::restoreIfLeft() {
    auto record = load();
    if (!record) {
        clear();
        return;
    }
    auto current = AudioDeviceUtil::getCurrentOutputDeviceID();
    // Only the loopback as default is undone; a default that has since been changed to another
    // device is left alone.
    if (current && *current == AudioDeviceUtil::kLoopbackDeviceName && *current != record->device) {
        if (record->volume >= 0.0f) AudioDeviceUtil::setDeviceVolume(record->device, record->volume);
        bool ok = AudioDeviceUtil::setOutputDevice(record->device);
        Logger::shared().info(kFormerOutputTag, "Restored output device left by an earlier run (%s): %s",
                              record->device.c_str(), ok ? "success" : "fail");
    }
    clear();
}

}  // namespace host
