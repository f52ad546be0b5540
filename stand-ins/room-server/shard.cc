/*
 * Carries out the hub's decisions on one shard's sockets and drives its clock. Actions name a
 * connection by number, which is looked up in sockets and locked for use. No mutex guards sockets
 * or the write list, so the posted handlers run on the executor. They capture a bare this, so the
 * Shard must outlive them.
 */
#include "shard.h"

#include <chrono>
#include <vector>

#include <boost/asio/post.hpp>

#include "server.h"
#include "socket_session.h"

namespace room {

void Shard::execute(const Actions& actions) {
  for (const Action& action : actions) {
    auto it = sockets.find(action.connection);
    if (it == sockets.end()) continue;
    auto session = it->second.lock();
    if (!session) continue;
    switch (action.kind) {
      case Action::Kind::kSend:
        session->send(action.text, action.delay_ms, action.state_keys);
        break;
      case Action::Kind::kClose:
        session->close(action.code, action.reason);
        break;
      case Action::Kind::kDrop:
        session->drop();
        break;
    }
  }
}

void Shard::start_ticking() {
  ticker.expires_after(std::chrono::seconds(1));
  ticker.async_wait([this](boost::system::error_code error) {
    if (error) return;
    Now now = current_time();
    execute(hub.tick(now));
    bool alive_round = ++ticks % 10 == 0;
    // Strong references are gathered first, so a check that removes a session from sockets can't
    // break the iteration.
    std::vector<std::shared_ptr<SocketSession>> live;
    live.reserve(sockets.size());
    for (auto& [id, weak] : sockets) {
      if (auto session = weak.lock()) live.push_back(std::move(session));
    }
    for (auto& session : live) {
      // A reader that stopped while nothing new comes for it is found here.
      session->check_reading();
      if (alive_round) session->check_alive(now.ms);
    }
    // Rearmed after the work, and not after an error, so cancelling the ticker ends the chain.
    start_ticking();
  });
}

void Shard::write_soon(std::shared_ptr<SocketSession> session) {
  to_write.push_back(std::move(session));
  if (write_posted) return;
  write_posted = true;
  boost::asio::post(executor, [this] {
    // Cleared before writing, so a session queued during this round posts another.
    write_posted = false;
    std::vector<std::shared_ptr<SocketSession>> due;
    due.swap(to_write);
    for (auto& waiting : due) waiting->write_queued();
    // Keeps the list's room for the next round.
    due.clear();
    // Swapping over a filled list would discard sessions queued meanwhile.
    if (to_write.empty()) to_write.swap(due);
  });
}

void Shard::close_socket(std::uint64_t connection, std::uint16_t code, std::string reason) {
  boost::asio::post(executor, [this, connection, code, reason = std::move(reason)] {
    auto it = sockets.find(connection);
    if (it == sockets.end()) return;
    if (auto session = it->second.lock()) session->close_now(code, reason);
  });
}

}  // namespace room
