// What the program needs of the system it runs on: one form per system, so
// the answer to the request and its failure handling are written once.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "logs/collection_ahead.h"
#include "service/service.h"

namespace brannock::host {

class Host {
 public:
  virtual ~Host() = default;
  virtual Services& services() = 0;
  // Reads the request line from standard input. A log scan's folder is
  // walked while the rest of its request arrives and is decoded, and the
  // walk is handed to the services.
  halvane::Result<Request> read_request();
  // Writes the pieces to standard output, in order, as one write where the
  // system has one; a failed write ends it and is ignored.
  virtual void write_output(const std::vector<std::string_view>& pieces) = 0;

 protected:
  // Standard input.
  virtual ByteSource& input() = 0;
  // Told when the request turns out large, before room for it is taken.
  virtual void expect_large_request() {}
  // Told when the request turns out to be a log scan, while the rest of it arrives.
  virtual void expect_log_scan() {}
  // Where the walk begun ahead is kept until the reply is written: each
  // system's host holds it after the file system it walks, so it ends first.
  virtual std::optional<logs::CollectionAhead>& walk_ahead() = 0;
};

// Readies the process (standard streams, signals, error boxes, memory) and
// then the system's services; called before anything else.
std::unique_ptr<Host> open_host();

}  // namespace brannock::host
