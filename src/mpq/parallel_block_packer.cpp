#include "mpq/parallel_block_packer.h"

#include <algorithm>
#include <new>
#include <string>
#include <system_error>

namespace gf::mpq_pack_detail {
namespace {

// Units are grouped into tasks of about this many input bytes, so that small sectors do
// not each pay for a trip through the queue.
constexpr std::uint64_t kTaskBytes = 256 * 1024;

}  // namespace

struct ParallelBlockPacker::BlockState {
  BlockLayout layout;
  StoredBlock stored;
  std::uint64_t supplied_bytes = 0;
  std::size_t tasks_left = 0;  // guarded by mutex_
  bool out_of_memory = false;  // guarded by mutex_
};

Result<std::unique_ptr<ParallelBlockPacker>> ParallelBlockPacker::start(const MpqCryptTable& table, unsigned threads) {
  // Made whole before any worker starts, so that its destructor stops and joins whichever
  // workers run when a later one cannot be started.
  std::unique_ptr<ParallelBlockPacker> packer(new ParallelBlockPacker(table));
  packer->workers_.reserve(threads > 1 ? threads - 1 : 0);
  for (unsigned i = 1; i < threads; ++i) {
    try {
      packer->workers_.emplace_back([worker_of = packer.get()] { worker_of->run_workers(); });
    } catch (const std::system_error& e) {
      return fail(std::string("could not start a packing thread: ") + e.what());
    }
  }
  return packer;
}

ParallelBlockPacker::~ParallelBlockPacker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  work_ready_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void ParallelBlockPacker::push(std::vector<std::uint8_t> bytes, const BlockLayout& layout) {
  auto block = std::make_shared<BlockState>();
  block->layout = layout;
  block->supplied_bytes = bytes.size();
  block->stored = start_block(std::move(bytes), layout);
  const std::size_t units = work_unit_count(block->stored, layout);
  order_.push_back(block);
  bytes_in_flight_ += block->supplied_bytes;
  if (units == 0) return;

  const std::uint64_t unit_size = std::max<std::uint64_t>(1, block->supplied_bytes / units);
  const std::size_t units_per_task = static_cast<std::size_t>(std::max<std::uint64_t>(1, kTaskBytes / unit_size));
  {
    std::lock_guard lock(mutex_);
    for (std::size_t first = 0; first < units; first += units_per_task) {
      tasks_.push_back(Task{block, first, std::min(units, first + units_per_task)});
      ++block->tasks_left;
    }
  }
  work_ready_.notify_all();
}

ParallelBlockPacker::Block ParallelBlockPacker::take_oldest() {
  std::shared_ptr<BlockState> block = std::move(order_.front());
  order_.pop_front();
  {
    std::unique_lock lock(mutex_);
    while (block->tasks_left > 0) {
      if (tasks_.empty()) {
        task_done_.wait(lock);
        continue;
      }
      // Rather than sit idle, pack the next queued task (the oldest blocks' come first).
      run_next_task(lock);
    }
  }
  bytes_in_flight_ -= block->supplied_bytes;
  return Block{std::move(block->stored), block->out_of_memory};
}

void ParallelBlockPacker::run_workers() {
  std::unique_lock lock(mutex_);
  while (true) {
    work_ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (stopping_) return;
    run_next_task(lock);
  }
}

void ParallelBlockPacker::run_next_task(std::unique_lock<std::mutex>& lock) {
  Task task = std::move(tasks_.front());
  tasks_.pop_front();
  lock.unlock();
  // A worker has nobody to throw to: the block carries the failure to the caller's thread.
  bool out_of_memory = false;
  try {
    run(task);
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  lock.lock();
  if (out_of_memory) task.block->out_of_memory = true;
  if (--task.block->tasks_left == 0) task_done_.notify_all();
}

void ParallelBlockPacker::run(const Task& task) const {
  BlockState& block = *task.block;
  for (std::size_t unit = task.first_unit; unit < task.end_unit; ++unit)
    pack_work_unit(table_, block.layout, block.stored, unit);
}

}  // namespace gf::mpq_pack_detail
