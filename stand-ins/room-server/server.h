// Network edge of the Room server: accepts HTTP and WebSocket connections with Boost.Beast and
// moves bytes between them and the Hub. One thread; all Room logic lives in the Hub.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "http_api.h"
#include "room_hub.h"

namespace room {

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  HttpOptions http;
  HubOptions hub;
};

class Server {
 public:
  Server(boost::asio::io_context& io, ServerOptions options);
  ~Server();
  // Binds and starts accepting; returns an error text, or empty on success.
  std::string start();
  std::uint16_t port() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

Now current_time();

}  // namespace room
