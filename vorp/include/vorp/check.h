// Findings of Tx::Check arrive through this unbuffered queue; the checker closes it.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "vorp/errors.h"

namespace vorp {

class CheckQueue {
 public:
  CheckQueue() = default;
  CheckQueue(const CheckQueue&) = delete;
  CheckQueue& operator=(const CheckQueue&) = delete;
  // Stops a checker that is still sending and waits for it.
  ~CheckQueue();

  // Blocks for the next finding; nullopt once the checker has closed the queue. A fatal
  // stop that unwound the checker (a clean-up hook that throws) is rethrown here.
  [[nodiscard]] std::optional<Error> next();

  // --- checker side (tx_check.cpp)
  // Hands one finding over, waiting until the reader takes it. False when the reader has
  // gone and the checker should stop.
  bool send(Error e);
  void close();
  // Closes the queue with the exception that ended the checker.
  void fail(std::exception_ptr e);

  std::thread worker;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Error> slot_;
  bool closed_ = false;
  bool abandoned_ = false;
  std::exception_ptr failure_;
};

}  // namespace vorp
