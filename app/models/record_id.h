#pragma once
#include <cstdint>
#include <limits>

namespace app {

// The id of a record that has not been stored yet; storing it assigns the next id.
inline constexpr int64_t kAutoIncrementId = std::numeric_limits<int64_t>::min();

template <typename> class RecordTable;

}  // namespace app
