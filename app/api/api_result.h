#pragma once
// What a service call completes with: the value, or the reason it failed.
#include <QString>
#include <optional>

namespace app {

template <typename T> struct ApiResult {
    std::optional<T> value;
    QString error;
    bool ok() const { return value.has_value(); }
    static ApiResult success(T v) { return {std::move(v), {}}; }
    static ApiResult failure(QString reason) { return {std::nullopt, std::move(reason)}; }
};

}  // namespace app
