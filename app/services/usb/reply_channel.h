#pragma once
// A one-shot answer from the event loop to a waiting worker (the worker's reply port for a
// question). The first text sent is kept; the worker waits in slices so that a stop request
// ends the wait.
#include <QMetaType>
#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace app {

class ReplyChannel {
public:
    ReplyChannel() : state_(std::make_shared<State>()) {}
    // Event loop side. Later answers are ignored.
    void send(const QString& answer) const {
        std::lock_guard g(state_->lock);
        if (state_->answer) return;
        state_->answer = answer;
        state_->ready.notify_all();
    }
    // Worker side: the answer, or nothing when `stopped` turned true first.
    template <typename Stopped> std::optional<QString> wait(Stopped stopped) const {
        std::unique_lock g(state_->lock);
        while (!state_->answer) {
            if (stopped()) return std::nullopt;
            state_->ready.wait_for(g, std::chrono::milliseconds(20));
        }
        return state_->answer;
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable ready;
        std::optional<QString> answer;
    };
    std::shared_ptr<State> state_;
};

}  // namespace app

Q_DECLARE_METATYPE(app::ReplyChannel)
