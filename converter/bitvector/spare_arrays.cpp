#include "converter/bitvector/spare_arrays.h"

#include <utility>

#include "converter/bitvector/bit_vector_store.h"

namespace converter::bitvector {

SpareArrays::SpareArrays() { spares_.reserve(kMaxSpares); }

SpareArrays::~SpareArrays() = default;

std::shared_ptr<BitVectorStore> SpareArrays::take(std::uint32_t words) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Newest first: it is the most likely to be of the size asked for again.
  for (auto it = spares_.end(); it != spares_.begin();) {
    --it;
    if ((*it)->reuse(words)) {
      std::shared_ptr<BitVectorStore> spare = std::move(*it);
      spares_.erase(it);
      return spare;
    }
  }
  return nullptr;
}

void SpareArrays::give(std::shared_ptr<BitVectorStore>&& store) {
  std::shared_ptr<BitVectorStore> dropped;  // freed outside the lock
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spares_.size() == kMaxSpares) {
      dropped = std::move(spares_.front());
      spares_.erase(spares_.begin());
    }
    spares_.push_back(std::move(store));
  }
}

std::size_t SpareArrays::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return spares_.size();
}

}  // namespace converter::bitvector
