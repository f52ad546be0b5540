// The answers a window's page awaits. A reply object of the web engine may
// only be made, answered and released on the thread that runs the window
// (the main thread): its reference counts are not atomic. Here the main
// thread alone owns them; everyone else holds a responder, which names its
// reply by number and answers it through a task posted to the main thread.
// Whoever drops a responder last, and in whatever order the answer, the
// window's end and the main loop's clean-up come, no engine object is
// touched off the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "bridge/dispatcher.h"

namespace halvane::shell {

// One engine reply, made on the main thread; answered and destroyed there.
class PageReply {
 public:
  virtual ~PageReply() = default;
  virtual void answer(const Reply& reply) = 0;
};

// Runs a task on the main thread: at once when called there, else later.
// The task may also be dropped unrun (the loop ended); it holds no engine
// object, so it may be destroyed on any thread.
using MainThreadPost = std::function<void(std::function<void()>)>;

class PageReplies {
 public:
  explicit PageReplies(MainThreadPost post);
  // Main thread; releases what is still unanswered.
  ~PageReplies();
  PageReplies(const PageReplies&) = delete;
  PageReplies& operator=(const PageReplies&) = delete;

  // Main thread. Keeps `reply` until answered; the responder may be copied,
  // called (once) and dropped on any thread.
  Responder hold(std::unique_ptr<PageReply> reply);
  // Main thread: releases every reply not yet answered (the page is gone).
  // Answers that arrive afterwards answer nothing.
  void clear();
  std::size_t open() const;

 private:
  struct Open {
    std::map<std::uint64_t, std::unique_ptr<PageReply>> replies;
    std::uint64_t next = 0;
  };
  std::shared_ptr<Open> open_;  // main thread only; others see it weakly
  MainThreadPost post_;
};

}  // namespace halvane::shell
