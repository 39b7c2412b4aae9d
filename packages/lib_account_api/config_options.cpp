/*
 * Text forms of the request base and configuration for the log, and a configuration built from
 * compiled-in build settings.
 */
#include "config_options.h"

#include "build_settings.h"
#include "crypto_primitives.h"
#include "log_mask.h"
#include "service_urls.h"

namespace account {

QString RequestBase::traceId() const { return crypto::uuidWithoutDashes(); }

QString RequestBase::toString() const {
    // traceId() makes a new UUID at each call, so two prints of the same RequestBase show
    // different trace ids.
    return "RequestBase{appId: " + appId + ", osId: " + osId + ", versionName: " + versionName + ", devId: " + devId +
           ", ua: " + ua + ", traceId: " + traceId() + "}";
}

QString ConfigOptions::toString() const {
    return "ConfigOptions{url: " + url + ", accessKeyId: " + LogMask::maskValue(accessKeyId) +
           ", accessKeySecret: " + LogMask::maskValue(accessKeySecret) + ", encrypt: " + (encrypt ? "true" : "false") +
           "}";
}

ConfigOptions ConfigOptions::fromBuildSettings() {
    ConfigOptions options;
    options.url = ServiceUrls::account();
    options.accessKeyId = build_settings::kAccessKeyId;
    options.accessKeySecret = build_settings::kAccessKeySecret;
    options.requestBase.appId = build_settings::kAccountAppId;
    // Fields not set here keep their defaults, such as osId and encrypt.
    return options;
}

}  // namespace account
