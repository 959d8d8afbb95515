#include "BoundedTask.h"

namespace cv {

namespace {
std::atomic<int> gAbandoned{0}; // process-wide by nature: the process ends under them
} // namespace

int RunningAbandonedTasks() {
    return gAbandoned.load();
}

namespace detail {
void CountAbandoned(int delta) {
    gAbandoned.fetch_add(delta);
}
} // namespace detail

} // namespace cv
