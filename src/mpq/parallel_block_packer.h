#pragma once
// Packs the work units of MPQ blocks (compression, sector checksums, encryption) on a pool of
// worker threads while the caller keeps supplying blocks; packed blocks are handed back
// strictly in the order they went in.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/result.h"
#include "mpq/mpq_crypt.h"
#include "mpq/mpq_pack_file.h"

namespace gf::mpq_pack_detail {

class ParallelBlockPacker {
 public:
  // `threads` counts the caller too: threads - 1 workers are started, and the caller packs
  // while it waits for a block. With 1 everything runs on the caller's thread. A worker that
  // the system will not start fails the whole start with its reason, and the workers already
  // running are stopped and joined first.
  static Result<std::unique_ptr<ParallelBlockPacker>> start(const MpqCryptTable& table, unsigned threads);
  ~ParallelBlockPacker();
  ParallelBlockPacker(const ParallelBlockPacker&) = delete;
  ParallelBlockPacker& operator=(const ParallelBlockPacker&) = delete;

  struct Block {
    StoredBlock stored;          // every work unit packed; the offset table still to be added
    bool out_of_memory = false;  // a unit could not be packed for want of memory
  };

  void push(std::vector<std::uint8_t> bytes, const BlockLayout& layout);
  // Waits until the oldest pushed block is packed and takes it out. Requires pending() > 0.
  Block take_oldest();

  std::size_t pending() const { return order_.size(); }
  // Supplied bytes of the blocks not yet taken out.
  std::uint64_t bytes_in_flight() const { return bytes_in_flight_; }

 private:
  explicit ParallelBlockPacker(const MpqCryptTable& table) : table_(table) {}

  struct BlockState;
  struct Task {
    std::shared_ptr<BlockState> block;
    std::size_t first_unit;
    std::size_t end_unit;
  };

  void run_workers();
  // Takes the first queued task and packs it with the lock released; called and returns
  // with `lock` (on mutex_) held.
  void run_next_task(std::unique_lock<std::mutex>& lock);
  void run(const Task& task) const;

  const MpqCryptTable& table_;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable task_done_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;

  // Touched by the caller's thread only.
  std::deque<std::shared_ptr<BlockState>> order_;
  std::uint64_t bytes_in_flight_ = 0;
};

}  // namespace gf::mpq_pack_detail
