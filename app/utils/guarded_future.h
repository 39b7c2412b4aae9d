#pragma once
// Continuations on the event loop that run only while their owner lives.
//
// QFuture::then(context, f) needs `context` alive when the future finishes: a context destroyed
// first aborts a debug build in Qt and, in a release build, drops `f` and cancels the future it
// returned. thenWhileAlive runs `f` on the event loop (the application object is the context,
// which outlives every owner) and, once `owner` is gone, skips it and gives a default value
// instead (false, an empty text, nothing), so the future it returns always finishes.
#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <type_traits>
#include <utility>

namespace app {

template <typename T, typename F> auto thenWhileAlive(QFuture<T> future, QObject* owner, F f) {
    QPointer<QObject> guard(owner);
    if constexpr (std::is_void_v<T>) {
        using R = std::invoke_result_t<F&>;
        return future.then(QCoreApplication::instance(), [guard, f = std::move(f)]() mutable -> R {
            if (!guard) return R();
            return f();
        });
    } else {
        using R = std::invoke_result_t<F&, const T&>;
        return future.then(QCoreApplication::instance(), [guard, f = std::move(f)](const T& value) mutable -> R {
            if (!guard) return R();
            return f(value);
        });
    }
}

}  // namespace app
