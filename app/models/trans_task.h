#pragma once
// One entry of the cloud transcription queue.
#include <QString>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

#include "record_id.h"
#include "timestamp.h"

namespace app {

class TransTask {
public:
    int64_t id = kAutoIncrementId;
    Timestamp createTime;
    int64_t order = 0;      // queue position: the smallest pending order goes first
    int64_t projectId = 0;  // the ProjectInfo to transcribe
    QString status;         // "pending", "processing", "completed" or "failed"
    QString userId;

    nlohmann::ordered_json toJson() const;

private:
    template <typename> friend class RecordTable;
    std::shared_ptr<const TransTask> stored_;
};

}  // namespace app
