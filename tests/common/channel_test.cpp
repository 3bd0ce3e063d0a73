/*
 * Tests the channel made by make_channel: a copyable Sender and a Receiver with in-order delivery,
 * a channel that closes only once every Sender is gone, and a send that fails once the Receiver is
 * gone.
 */
#include "common/channel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace gf {
namespace {

TEST(Channel, DeliversInOrderAndClosesWhenLastSenderGoes) {
  auto [tx, rx] = make_channel<int>();
  {
    Sender<int> second = tx;
    EXPECT_TRUE(tx.send(1));
    EXPECT_TRUE(second.send(2));
  }
  // try_recv reports through status whether it gave a value, found the queue empty, or found the
  // channel closed.
  TryRecv status;
  EXPECT_EQ(rx.try_recv(&status), 1);
  EXPECT_EQ(status, TryRecv::Value);
  EXPECT_EQ(rx.recv(), 2);
  EXPECT_FALSE(rx.try_recv(&status).has_value());
  EXPECT_EQ(status, TryRecv::Empty);  // `tx` still lives
  { Sender<int> gone = std::move(tx); }
  EXPECT_FALSE(rx.try_recv(&status).has_value());
  EXPECT_EQ(status, TryRecv::Closed);
  EXPECT_FALSE(rx.recv().has_value());
}

TEST(Channel, SendToDroppedReceiverFailsHarmlessly) {
  auto pair = make_channel<std::string>();
  Sender<std::string> tx = std::move(pair.first);
  { Receiver<std::string> rx = std::move(pair.second); }
  EXPECT_FALSE(tx.send("nobody listens"));
}

TEST(Channel, ReceiverWaitsAcrossThreads) {
  auto [tx, rx] = make_channel<int>();
  std::thread producer([tx = std::move(tx)]() mutable {
    for (int i = 0; i < 1000; ++i) tx.send(i);
  });
  std::vector<int> got;
  while (auto v = rx.recv()) got.push_back(*v);
  producer.join();
  ASSERT_EQ(got.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], i);
}

}  // namespace
}  // namespace gf
