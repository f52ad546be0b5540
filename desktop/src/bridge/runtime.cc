/*
 * Serves one io_context from a small thread pool, which a work guard keeps running while idle.
 */
#include "bridge/runtime.h"

#include <algorithm>
#include <boost/asio/post.hpp>

namespace halvane::shell {

Runtime::Runtime(unsigned threads) : guard_(boost::asio::make_work_guard(io_)) {
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() {
  guard_.reset();
  // Makes run() return without draining the queue, so the joins below need not wait for queued
  // tasks.
  io_.stop();
  for (auto& t : threads_) t.join();
}

void Runtime::spawn(std::function<void()> task) { boost::asio::post(io_, std::move(task)); }

}  // namespace halvane::shell
