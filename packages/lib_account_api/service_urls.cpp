/*
 * Resolves each service's base address and judges the addresses that replies supply. In a
 * development build a non-empty environment base, trimmed and stripped of trailing slashes,
 * replaces every configured address; otherwise the build's configured text is returned as is.
 */
#include "service_urls.h"

#include <QHostAddress>

#include "build_settings.h"

namespace account {
namespace {
QString resolve(const char* configured) {
    if (build_settings::kDevelopmentBuild) {
        QString base = qEnvironmentVariable(ServiceUrls::kBaseVariable).trimmed();
        while (base.endsWith('/')) base.chop(1);
        if (!base.isEmpty()) return base;
    }
    return QString::fromUtf8(configured);
}
}  // namespace

QString ServiceUrls::account() { return resolve(build_settings::kAccountUrl); }
QString ServiceUrls::business() { return resolve(build_settings::kBusinessUrl); }
QString ServiceUrls::upgrade() { return resolve(build_settings::kUpgradeUrl); }
QString ServiceUrls::telemetry() { return resolve(build_settings::kTelemetryUrl); }

bool ServiceUrls::isAcceptableReplyUrl(const QUrl& url) {
    return isAcceptableReplyUrl(url, build_settings::kDevelopmentBuild);
}

bool ServiceUrls::isAcceptableReplyUrl(const QUrl& url, bool developmentBuild) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https" || scheme == "wss") return true;
    if (!developmentBuild || (scheme != "http" && scheme != "ws")) return false;
    if (url.host() == "localhost") return true;
    // A host name that is not an IP literal gives a null address and is refused; only the literal
    // "localhost" name is accepted.
    QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

}  // namespace account
