#include "bridge/page_replies.h"

#include <utility>

namespace halvane::shell {

PageReplies::PageReplies(MainThreadPost post) : open_(std::make_shared<Open>()), post_(std::move(post)) {}

PageReplies::~PageReplies() { clear(); }

Responder PageReplies::hold(std::unique_ptr<PageReply> reply) {
  const std::uint64_t id = ++open_->next;
  open_->replies.emplace(id, std::move(reply));
  std::weak_ptr<Open> weak = open_;
  return [weak, id, post = post_](Reply answer) {
    post([weak, id, answer = std::move(answer)] {
      // On the main thread: the only place the set is locked and changed.
      std::shared_ptr<Open> open = weak.lock();
      if (!open) return;
      auto it = open->replies.find(id);
      if (it == open->replies.end()) return;
      std::unique_ptr<PageReply> held = std::move(it->second);
      open->replies.erase(it);
      held->answer(answer);
    });
  };
}

void PageReplies::clear() {
  // Moved out first: a reply's destructor may run engine code that re-enters.
  auto replies = std::move(open_->replies);
  open_->replies.clear();
}

std::size_t PageReplies::open() const { return open_->replies.size(); }

}  // namespace halvane::shell
