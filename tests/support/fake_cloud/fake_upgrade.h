#pragma once
// The upgrade service and the package server of the local stand-in, attached to a FakeCloud. The
// check request's signature, Content-MD5, Date and body are verified as the client must build
// them; the reply offers one package (with decoys of other suffixes and an equal version code
// earlier in the list). The package server injects faults; a package request that asks for a
// byte range is a violation (every download starts from the first byte), though it is answered.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "fake_cloud.h"

namespace fake_cloud {

class FakeUpgrade {
public:
    enum class PackageFault {
        None,
        Md5Mismatch,   // the right length, one byte changed
        Truncated,     // half the announced length, then the connection closes
        Slow,          // 1 KiB every 20 ms
        RedirectHttp,  // 302 to an http address
        Oversized,     // 4 KiB more than the package
        Short,         // a whole reply, 1 KiB shorter than the announced package
    };

    // Attaches to `cloud`; the package holds `packageBytes` bytes of a fixed pattern.
    explicit FakeUpgrade(FakeCloud& cloud, int packageBytes = 64 * 1024);

    // Offers `versionCode` with the package name "<pkgName><suffix>" (saved by the client with the
    // suffix once more); `force` sets installStrategy.force "2".
    void offer(const QString& versionCode, const QString& pkgName, bool force = false);
    // No entries: the service's "300012".
    void offerNothing() { setReply(json{{"code", "300012"}, {"message", "no update"}}); }
    // Any reply the test writes, with the status the check answers with.
    void setReply(const json& reply, int status = 200) {
        reply_ = reply;
        rawReply_.reset();
        replyStatus_ = status;
    }
    // Any bytes as the check's reply, JSON or not.
    void setRawReply(const QByteArray& reply, int status = 200) {
        rawReply_ = reply;
        replyStatus_ = status;
    }
    // The check's own faults (the stand-in's per-path faults do not reach attached services).
    enum class CheckFault { None, Status500, Close };
    void setCheckFault(CheckFault fault) { checkFault_ = fault; }
    // The next `times` package requests get `fault` (-1: every one).
    void setPackageFault(PackageFault fault, int times = -1) {
        fault_ = fault;
        faultTimes_ = times;
    }

    const QByteArray& package() const { return package_; }
    QString md5Hex() const;
    QString packageUrl(const QString& fileName) const;

    int checks() const { return checks_; }
    int packageRequests() const { return packageRequests_; }
    // The Range header of every package request ("" when none).
    const QStringList& ranges() const { return ranges_; }
    // Every check that the client failed; empty when all passed.
    const QStringList& violations() const { return violations_; }
    const json& lastCheckBody() const { return lastBody_; }

private:
    bool handle(const QHttpServerRequest& request, QTcpSocket* socket);
    void check(const QHttpServerRequest& request, QTcpSocket* socket);
    void servePackage(const QHttpServerRequest& request, QTcpSocket* socket);

    FakeCloud& cloud_;
    QByteArray package_;
    json reply_;
    std::optional<QByteArray> rawReply_;
    int replyStatus_ = 200;
    CheckFault checkFault_ = CheckFault::None;
    PackageFault fault_ = PackageFault::None;
    int faultTimes_ = 0;
    int checks_ = 0, packageRequests_ = 0;
    QStringList ranges_, violations_;
    json lastBody_;
};

}  // namespace fake_cloud
