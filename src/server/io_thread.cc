#include "server/io_thread.h"

#include "log/report_exception.h"

namespace grevik {

void RunIoContext(boost::asio::io_context& io) {
  for (;;) {
    try {
      io.run();
      return;
    } catch (const std::exception& e) {
      ReportException("io_context", &e);
    }
  }
}

// A hint of one thread lets the io_context skip the hand-over meant for several.
IoThread::IoThread()
    : io_(1), work_(boost::asio::make_work_guard(io_)), thread_([this] { RunIoContext(io_); }) {}

IoThread::~IoThread() {
  io_.stop();
  thread_.join();
}

}  // namespace grevik
